import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import {
  apiOrigin,
  AppHost,
  buildAppDocument,
  firstReadsDue,
  listedFirstReads,
  postFirstReads,
  RECENT_READS,
  keepCode,
  keptCode,
  loadKit,
  mayChangeApp,
  openAppVersion,
  pageOrigin,
  readQuestion,
  showPresence,
  storageOrigins,
  type AppCode,
  type AppMember,
  type OpenTarget,
  type RoomConfirmRequest,
} from "../../../lib/apps";
import type { Channel } from "../../../lib/channels";
import {
  communityRequest,
  CommunityRequestError,
  GROUP_REQUEST_FAILED,
  uploadCommunityFile,
  useCommunityRecords,
} from "../../../lib/communities";
import { encodePathSegment } from "../../../lib/core/api-path";
import { openOutside } from "../../../lib/core/links";
import { realtimeSocket } from "../../../lib/realtime";
import { readCached, writeCached } from "../../../lib/stores/local-cache";
import { useSession } from "../../../lib/session";
import { AppCodeDialog } from "./AppCodeDialog";
import { AppQuestionCard } from "./AppQuestionCard";
import { AppRoomBar } from "./AppRoomBar";
import { AppRoomConfirm } from "./AppRoomConfirm";
import { AppVersionsDialog } from "./AppVersionsDialog";

const BUILDING_MS = 900_000;
const BAR_BUTTON = "type-label-sm rounded-full px-3 py-1 hover:bg-(--color-background-secondary)";
// Each app's recent reads are kept for the next open: 24 apps, 32,000 characters each.
const READS_KIND = "reads";
const READS_APPS = 24;
const READS_CHARS = 32_000;
const FIRST_READS_QUIET_MS = 250;
const FIRST_READS_WAIT_MS = 5000;
const SWAP_QUIET_MS = 32;
const SWAP_CHECK_MS = 16;
const SWAP_LIMIT_MS = 2500;

interface FrameEntry {
  version: number;
  doc: string;
  /** How many times this version's frame was built again after it navigated away. */
  gen: number;
  live: boolean;
}

interface Props {
  communityId: string;
  channel: Channel;
  channels: readonly Channel[];
  /** A chat-placed app: the frame's height follows the height the app reports. */
  inChat?: boolean;
  /** Kept mounted while another place of the group is open. */
  hidden?: boolean;
}

export const CHAT_FRAME_MIN = 120;
export const CHAT_FRAME_MAX = 560;
export const CHAT_FRAME_START = 320;

const contentOf = (channel: Channel) =>
  (channel.content && typeof channel.content === "object" ? channel.content : {}) as {
    active_version?: unknown;
    building?: { since?: unknown } | null;
    question?: unknown;
  };

function isBuilding(channel: Channel): boolean {
  const since = contentOf(channel).building?.since;
  const at = typeof since === "string" ? Date.parse(since) : NaN;
  return Number.isFinite(at) && Date.now() - at < BUILDING_MS;
}

/**
 * An app channel's room: the app's current version in a frame that may only run scripts, with
 * the host answering its bridge. A frame that navigates itself away is taken down and built again
 * from its own document.
 */
export function AppRoom({ communityId, channel, channels, inChat = false, hidden = false }: Props) {
  const navigate = useNavigate();
  const [search, setSearch] = useSearchParams();
  const session = useSession();
  const viewerId = session.user?.id ?? "";
  const version = Number(contentOf(channel).active_version) || 0;
  // The shown version's frame, and while a newer version loads, its hidden frame beside it.
  const [frames, setFrames] = useState<FrameEntry[]>([]);
  const [failed, setFailed] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [height, setHeight] = useState(CHAT_FRAME_START);
  const [asking, setAsking] = useState<{ request: RoomConfirmRequest; resolve: (ok: boolean) => void } | null>(null);
  const members = useCommunityRecords((s) => s.byId[communityId]?.members);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [codeOpen, setCodeOpen] = useState(false);
  // Bumped whenever the service says this channel changed, so the bar over the app reads again.
  const [revision, setRevision] = useState(0);
  const [needs, setNeeds] = useState<Record<string, "connect" | "consent">>({});
  const viewerRole = String(members?.find((m) => m.user_id === viewerId)?.role ?? "member");
  const manages = viewerRole === "owner" || viewerRole === "admin" || channel.created_by === viewerId;
  const mayChange = mayChangeApp(channel, viewerId, viewerRole);
  const hostRef = useRef<AppHost | null>(null);
  const latest = useRef({ members, search, session });
  latest.current = { members, search, session };

  useEffect(() => {
    if (!version || !viewerId) return;
    let live = true;
    setFailed(false);
    void (async (): Promise<AppCode> => {
      const kept = await keptCode(viewerId, channel.id, version);
      if (kept) return kept;
      const listed = listedFirstReads(channel, version);
      const recent = readCached<unknown[]>(viewerId, READS_KIND, channel.id);
      const reads = [...(listed ?? []), ...(Array.isArray(recent) ? recent : [])].slice(0, RECENT_READS);
      const opened = await openAppVersion(communityId, { channelId: channel.id, version, reads });
      hostOf().seed(opened.answers);
      void keepCode(viewerId, channel.id, opened.code);
      return opened.code;
    })().then(
      async (next) => {
        const kit = await loadKit();
        if (!live) return;
        const doc = buildAppDocument({
          code: next,
          dark: document.documentElement.classList.contains("dark-mode"),
          pageOrigin: pageOrigin(),
          apiOrigin: apiOrigin(),
          storageOrigins: storageOrigins(),
          kit,
        });
        setFrames((now) => {
          const shown = now.find((f) => f.live);
          if (shown?.version === next.version) return now;
          const entry = { version: next.version, doc, gen: 0, live: !shown };
          return [...now.filter((f) => f.live), entry];
        });
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
    // The channel's other fields change with every list update; the version decides a new open.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [communityId, channel.id, version, viewerId]);

  // The reads of the open frame are kept for the next open of this app.
  useEffect(
    () => () => {
      const reads = hostRef.current?.recentReads() ?? [];
      if (reads.length) writeCached(viewerId, READS_KIND, channel.id, reads, READS_APPS, READS_CHARS);
    },
    [viewerId, channel.id],
  );

  // With no first reads listed for this version, the reads the app made while it opened are told
  // to the service once in the page's life, so the next member's first open is answered at once.
  const opened = useCallback(
    (shown: number) => {
      if (listedFirstReads(channel, shown) || !firstReadsDue(channel.id, shown)) return;
      const started = Date.now();
      const check = () => {
        const host = hostRef.current;
        if (!host) return;
        if (host.quietSince(shown) < FIRST_READS_QUIET_MS && Date.now() - started < FIRST_READS_WAIT_MS)
          return void setTimeout(check, 50);
        const reads = host.recentReads();
        if (reads.length) {
          writeCached(viewerId, READS_KIND, channel.id, reads, READS_APPS, READS_CHARS);
          void postFirstReads(communityId, channel.id, shown, reads).catch(() => {});
        }
      };
      setTimeout(check, 50);
    },
    [channel, communityId, viewerId],
  );

  // One host per app room, answering every frame the room shows of it; made when the first frame
  // mounts, so the frame's own first load is already counted.
  const hostOf = useCallback(() => {
    if (hostRef.current) return hostRef.current;
    const asMember = (id: string): AppMember | null => {
      const m = latest.current.members?.find((x) => x.user_id === id);
      return m
        ? {
            id,
            name: m.user?.display_name || m.user?.username || "Member",
            avatar_url: m.user?.avatar_url ?? null,
            role: String(m.role ?? "member"),
          }
        : null;
    };
    const base = `/social/${encodePathSegment(communityId)}`;
    const host = new AppHost({
      communityId,
      channelId: channel.id,
      pageOrigin: pageOrigin(),
      request: (path, init) => communityRequest(path, init ?? {}),
      viewer: async () => {
        const user = latest.current.session.user;
        const id = user?.id ?? "";
        return (
          asMember(id) ?? {
            id,
            name: String(user?.display_name || user?.name || "You"),
            avatar_url: null,
            role: "member",
          }
        );
      },
      members: async () =>
        (latest.current.members ?? []).filter((m) => m.status === "active").flatMap((m) => asMember(m.user_id) ?? []),
      focused: (frame) => document.activeElement === frame,
      confirm: (request) => new Promise<boolean>((resolve) => setAsking({ request, resolve })),
      open: (target: OpenTarget) => {
        if (target.kind === "channel") navigate(`${base}?channel=${encodeURIComponent(target.channel)}`);
        else if (target.kind === "page") navigate(target.path);
        else openOutside(target.url);
      },
      route: {
        get: () => latest.current.search.get("at") ?? "/",
        set: (path, replace) =>
          setSearch(
            (prev) => {
              const next = new URLSearchParams(prev);
              next.set("at", path);
              return next;
            },
            { replace },
          ),
      },
      navigated: (frame) => {
        const version = Number(frame.dataset.version);
        setFrames((now) => now.map((f) => (f.version === version ? { ...f, gen: f.gen + 1 } : f)));
      },
      storageOrigins: storageOrigins(),
      download: (blob, name) => {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(blob);
        link.download = name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
      },
      problem: (message) => setProblem(message),
      pickFile: (accept) =>
        new Promise<File | null>((resolve) => {
          const input = document.createElement("input");
          input.type = "file";
          if (accept) input.accept = accept;
          input.addEventListener("change", () => resolve(input.files?.[0] ?? null), { once: true });
          input.addEventListener("cancel", () => resolve(null), { once: true });
          input.click();
        }),
      upload: async (file) => {
        try {
          return await uploadCommunityFile(communityId, file, file.name, channel.id);
        } catch (error) {
          // The service's own words reach the app; the groups' generic failure does not.
          const detail =
            error instanceof CommunityRequestError && error.message !== GROUP_REQUEST_FAILED ? error.message : null;
          throw Object.assign(new Error("upload failed"), { detail });
        }
      },
      connectionNeeded: (name, need) => setNeeds((now) => ({ ...now, [name]: need })),
      size: (frame, reported) => {
        if (frame.dataset.live === "1")
          setHeight(Math.min(CHAT_FRAME_MAX, Math.max(CHAT_FRAME_MIN, Math.ceil(reported))));
      },
    });
    hostRef.current = host;
    return host;
  }, [communityId, channel.id, navigate, setSearch]);
  useEffect(
    () => () => {
      hostRef.current?.dispose();
      hostRef.current = null;
    },
    [hostOf],
  );

  // The member has the app open while its frame shows.
  const showing = !hidden && frames.some((f) => f.live);
  useEffect(() => (showing ? showPresence(communityId, channel.id) : undefined), [showing, communityId, channel.id]);

  // What the service tells the room's members: presence, broadcasts, and records that changed.
  useEffect(
    () =>
      realtimeSocket.subscribe((frame) => {
        const f = frame as Record<string, unknown>;
        if (f.community_id !== communityId || f.channel_id !== channel.id) return;
        if (f.type === "community.channels.updated") setRevision((n) => n + 1);
        const host = hostRef.current;
        if (!host) return;
        if (f.type === "community.app.broadcast") host.broadcast({ event: "broadcast", from: f.from, data: f.event });
        else if (f.type === "community.app.presence")
          host.broadcast({ event: "presence", present: Array.isArray(f.present) ? f.present : [] });
        else if (f.type === "community.channels.updated" && f.scope === "items")
          host.recordsChanged(
            Array.isArray(f.collections) ? f.collections.filter((c): c is string => typeof c === "string") : null,
          );
      }),
    [communityId, channel.id],
  );

  const at = search.get("at") ?? "/";
  useEffect(() => {
    hostRef.current?.broadcast({ event: "route", route: at });
  }, [at]);

  // A newer version replaces the shown one once its frame loaded and went quiet, so the member
  // never sees an empty room; the place in the app (the `at` route) is the page's and stays.
  const promote = useCallback((version: number) => {
    const started = Date.now();
    const check = () => {
      const host = hostRef.current;
      const quiet = !host || host.quietSince(version) >= SWAP_QUIET_MS;
      if (!quiet && Date.now() - started < SWAP_LIMIT_MS) return void setTimeout(check, SWAP_CHECK_MS);
      setFrames((now) => {
        const incoming = now.find((f) => f.version === version && !f.live);
        return incoming ? [{ ...incoming, live: true }] : now;
      });
    };
    setTimeout(check, SWAP_CHECK_MS);
  }, []);

  const attach = useCallback(
    (frame: HTMLIFrameElement | null) => {
      if (frame) hostOf().attach(frame);
    },
    [hostOf],
  );

  let body;
  if (frames.length > 0) {
    body = frames.map((f) => (
      <iframe
        key={`${f.version}-${f.gen}`}
        ref={attach}
        title={`App ${channel.name}`}
        sandbox="allow-scripts"
        srcDoc={f.doc}
        data-version={f.version}
        data-rebuilds={f.gen}
        data-live={f.live ? "1" : "0"}
        style={f.live && inChat ? { height } : undefined}
        aria-hidden={f.live ? undefined : true}
        tabIndex={f.live ? undefined : -1}
        onLoad={f.live ? () => opened(f.version) : () => promote(f.version)}
        className={
          f.live
            ? inChat
              ? "w-full border-0 bg-(--color-background-primary)"
              : "min-h-0 w-full flex-1 border-0 bg-(--color-background-primary)"
            : "pointer-events-none absolute h-px w-px opacity-0"
        }
      />
    ));
  } else if (failed) {
    body = <p className="type-body-sm p-6">This app didn't load.</p>;
  } else if (!version) {
    body = (
      <p className="type-body-sm p-6">
        {isBuilding(channel) ? "Coach is building it" : "Coach couldn't build this app."}
      </p>
    );
  } else {
    body = (
      <p role="status" className="type-body-sm p-6">
        Opening {channel.name}
      </p>
    );
  }

  const question = frames.length === 0 ? readQuestion(contentOf(channel).question) : null;
  const nameOf = (id: string) => {
    const m = members?.find((x) => x.user_id === id);
    return m?.user?.display_name || m?.user?.username || "someone";
  };
  return (
    <section
      data-component="AppRoom"
      data-channel={channel.id}
      hidden={hidden}
      aria-label={inChat ? undefined : `#${channel.name}`}
      className={inChat ? "relative flex min-w-0 flex-col" : "relative flex min-h-[60vh] min-w-0 flex-1 flex-col"}
    >
      {!inChat && version > 0 && (
        <div className="flex items-center justify-end gap-2 border-b border-(--color-divider-subtle) px-3 py-1">
          <button type="button" className={BAR_BUTTON} onClick={() => setHistoryOpen(true)}>
            History
          </button>
          {mayChange && (
            <button type="button" className={BAR_BUTTON} onClick={() => setCodeOpen(true)}>
              Code
            </button>
          )}
        </div>
      )}
      {!hidden && viewerId && (
        <AppRoomBar
          communityId={communityId}
          channelId={channel.id}
          appName={channel.name}
          viewerId={viewerId}
          manages={manages}
          revision={revision}
          needs={needs}
          nameOf={nameOf}
        />
      )}
      {codeOpen && (
        <AppCodeDialog
          communityId={communityId}
          channelId={channel.id}
          appName={channel.name}
          assistant="Coach"
          onClose={() => setCodeOpen(false)}
        />
      )}
      {historyOpen && (
        <AppVersionsDialog
          communityId={communityId}
          channelId={channel.id}
          appName={channel.name}
          activeVersion={version}
          mayChange={mayChange}
          manages={manages}
          editors={{
            communityId,
            channelId: channel.id,
            access:
              channel.edit_access === "people" || channel.edit_access === "anyone" ? channel.edit_access : "maker",
            editorIds: Array.isArray(channel.editor_ids) ? channel.editor_ids.map(String) : [],
            isMaker: channel.created_by === viewerId,
            people: (members ?? [])
              .filter((m) => m.status === "active" && m.user_id !== viewerId)
              .map((m) => ({ id: m.user_id, name: nameOf(m.user_id) })),
          }}
          nameOf={nameOf}
          onClose={() => setHistoryOpen(false)}
        />
      )}
      {problem && (
        <p role="alert" className="type-body-xs border-b border-(--color-divider-subtle) px-3 py-1">
          Something in this app isn't working.
        </p>
      )}
      {question && (
        <AppQuestionCard
          communityId={communityId}
          channelId={channel.id}
          question={question}
          viewerId={viewerId}
          assistant="Coach"
          nameOf={nameOf}
        />
      )}
      {body}
      {asking && (
        <AppRoomConfirm
          appName={channel.name}
          request={asking.request}
          channelName={(id) => channels.find((c) => c.id === id)?.name ?? null}
          memberName={(id) => (members?.some((x) => x.user_id === id) ? nameOf(id) : null)}
          answer={(ok) => {
            asking.resolve(ok);
            setAsking(null);
          }}
        />
      )}
    </section>
  );
}
