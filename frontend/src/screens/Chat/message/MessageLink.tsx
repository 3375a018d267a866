import { createContext, useContext, type ComponentProps, type ReactNode } from "react";
import type { ExtraProps } from "react-markdown";
import { Link, useLocation } from "react-router-dom";
import { inAppPath } from "../../../lib/core/links";
import { overPage } from "../../../lib/layout/query-overlays";
import { MarkdownLink, parseReferenceLink, referenceLabel, referenceRoute } from "../../../ui/markdown";
import { ChatArtifact } from "./cards/ChatArtifact";
import { HandsOn } from "./cards/HandsOn";
import { VoiceSession } from "./cards/VoiceSession";

/** What the links of one message need to know about where they show. */
export interface MessageLinkContext {
  /** The viewer owns the conversation, so its private widgets and files open; null while not known yet. */
  privateReferences: boolean | null;
  pursuitId?: string | null;
  /** The conversation the message belongs to: a voice call in it pauses and resumes the chat. */
  conversationId?: string | null;
}

export const MessageLinkScope = createContext<MessageLinkContext>({ privateReferences: true });

const WIDGET_TYPES = new Set(["artifact", "voice_session", "hands_on"]);
const RESEARCH_NOTES = /^sources\/browser-research-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.md$/i;
const OVERLAY_KEYS = ["watch", "browser"] as const;

function textOf(children: ReactNode): string {
  if (typeof children === "string" || typeof children === "number") return String(children);
  if (Array.isArray(children)) return children.map(textOf).join("");
  return "";
}

/** A link inside the application to "/chat" or "/chat/<id>", read as a URL; null otherwise. */
function chatLink(href: string): URL | null {
  if (inAppPath(href) === null) return null;
  let url: URL;
  try {
    url = new URL(href, "https://app.invalid");
  } catch {
    return null;
  }
  return /^\/chat(\/[^/]+)?\/?$/.test(url.pathname) ? url : null;
}

/** The label of a workspace file link: "Saved sources" for research notes, else its own text. */
export function workspaceLabel(path: string, text: string): string {
  return RESEARCH_NOTES.test(path) ? "Saved sources" : text;
}

function Chip({ children, reference }: { children: ReactNode; reference?: string }) {
  return (
    <span
      data-component="ReferenceChip"
      data-reference-type={reference}
      className="inline-flex items-center rounded-full border px-2 text-[0.9em]"
    >
      {children}
    </span>
  );
}

type AnchorProps = ComponentProps<"a"> & ExtraProps;

/**
 * A link in an assistant message: widgets (artifacts, voice sessions, on-screen guidance) in
 * place of their reference, chips for other references, workspace files and overlays opened over
 * the current page; everything else as an ordinary Markdown link.
 */
export function MessageLink(props: AnchorProps) {
  const { href, children } = props;
  const scope = useContext(MessageLinkScope);
  const location = useLocation();
  const target = href ?? "";
  const label = textOf(children);

  const reference = parseReferenceLink(target);
  if (reference) {
    const name = label || referenceLabel(reference.type);
    if (WIDGET_TYPES.has(reference.type)) {
      if (scope.privateReferences === null) return <Chip reference={reference.type}>{name}</Chip>;
      if (!scope.privateReferences) return <Chip reference={reference.type}>{`${name} (private)`}</Chip>;
      if (reference.type === "artifact") return <ChatArtifact artifactId={reference.id} label={name} />;
      if (reference.type === "hands_on")
        return <HandsOn step={label || "this step"} app={reference.id} pursuitId={scope.pursuitId} />;
      return (
        <VoiceSession
          sessionId={reference.id}
          label={label || "Voice session"}
          conversationId={scope.conversationId ?? null}
        />
      );
    }
    const route = referenceRoute(reference.type, reference.id);
    if (!route) return <Chip reference={reference.type}>{name}</Chip>;
    return (
      <Link to={route} data-component="MarkdownReference" data-reference-type={reference.type}>
        <Chip reference={reference.type}>{children}</Chip>
      </Link>
    );
  }

  const chat = chatLink(target);
  if (chat?.pathname === "/chat" && chat.searchParams.has("workspace")) {
    const path = chat.searchParams.get("workspace") ?? "";
    const text = workspaceLabel(path, label);
    if (scope.privateReferences === null) return <span data-component="WorkspaceFileLink">{text}</span>;
    if (!scope.privateReferences) return <span data-component="WorkspaceFileLink">{`${text} (private file)`}</span>;
    const to = overPage(location.pathname, location.search, {
      workspace: path,
      owner: chat.searchParams.get("owner"),
    });
    return (
      <Link to={to} data-component="WorkspaceFileLink" className="underline underline-offset-2">
        {text}
      </Link>
    );
  }
  const overlay = chat ? OVERLAY_KEYS.find((key) => chat.searchParams.has(key)) : undefined;
  if (chat && overlay) {
    const other = overlay === "watch" ? "browser" : "watch";
    const to = overPage(location.pathname, location.search, {
      [overlay]: chat.searchParams.get(overlay) ?? "",
      [other]: null,
    });
    return (
      <Link to={to} data-component="OverlayLink" data-overlay={overlay} className="underline underline-offset-2">
        {children}
      </Link>
    );
  }
  return <MarkdownLink {...props} />;
}

/** The Markdown element overrides of an assistant message. */
export const MESSAGE_COMPONENTS = { a: MessageLink };
