/**
 * What the main window of the desktop shell does with the realtime socket's frames: a service
 * notice becomes a native banner unless the user is looking at its surface, and read events
 * withdraw the banners about what was read. Decisions only; `useDesktopNotices` carries them out.
 */
import type { DesktopBanner } from "../core/commands";
import { inAppPath } from "../core/links";
import type { RealtimeFrame } from "../core/realtime-source";

export type NoticeAction =
  | { kind: "show"; banner: DesktopBanner }
  | { kind: "withdrawAbout"; surface: string; nested: boolean; before?: number }
  | { kind: "withdrawGroup"; group: string };

export interface NoticeContext {
  userId: string;
  /** The page is visible and has the focus. */
  attentive: boolean;
  isActive(surface: string): boolean;
}

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const id = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : typeof value === "number" ? String(value) : null;

function noticeBanner(notice: Record<string, unknown>, context: NoticeContext): DesktopBanner | null {
  const body = text(notice.body);
  if (!body) return null;
  if (notice.kind === "people.match.proposed") return null;
  const surface = text(notice.surface);
  if (context.attentive && surface !== null && context.isActive(surface)) return null;
  return {
    title: text(notice.title) ?? "Orrivale",
    subtitle: text(notice.subtitle),
    body,
    group: text(notice.stack),
    id: text(notice.replaces),
    path: text(notice.path),
    surface,
  };
}

export function noticeActions(frame: RealtimeFrame, context: NoticeContext): NoticeAction[] {
  if (frame.type === "notice") {
    const notice = frame.notice;
    if (!notice || typeof notice !== "object") return [];
    const banner = noticeBanner(notice as Record<string, unknown>, context);
    return banner ? [{ kind: "show", banner }] : [];
  }
  const community = id(frame.community_id);
  if (frame.type === "community.read") {
    if (!community) return [];
    return [
      { kind: "withdrawAbout", surface: `community:${community}`, nested: true },
      { kind: "withdrawGroup", group: `community:${community}` },
    ];
  }
  if (id(frame.reader_id) !== context.userId) return [];
  switch (frame.type) {
    case "dm.thread.read": {
      const conversation = id(frame.conversation_id);
      return conversation ? [{ kind: "withdrawAbout", surface: `dm:${conversation}`, nested: true }] : [];
    }
    case "community.chat.read":
      if (!community) return [];
      return [
        { kind: "withdrawAbout", surface: `community:${community}:chat`, nested: false },
        { kind: "withdrawGroup", group: `community:${community}` },
      ];
    case "community.channel.read": {
      const channel = id(frame.channel_id);
      if (!community || !channel) return [];
      return [
        { kind: "withdrawAbout", surface: `community:${community}:channel:${channel}`, nested: false },
        { kind: "withdrawGroup", group: `community:${community}` },
      ];
    }
    case "notice.seen": {
      const surface = text(frame.surface);
      if (!surface) return [];
      const readAt = typeof frame.read_at === "string" ? Date.parse(frame.read_at) : NaN;
      return [
        Number.isFinite(readAt)
          ? { kind: "withdrawAbout", surface, nested: false, before: readAt }
          : { kind: "withdrawAbout", surface, nested: false },
      ];
    }
    default:
      return [];
  }
}

/** An opened banner's path, when it may be navigated to: a path of this application only. */
export const openablePath = inAppPath;
