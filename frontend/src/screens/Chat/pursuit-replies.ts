/**
 * The e-mail replies a pursuit received, shown in the pursuit's assistant dock among the
 * conversation's messages: paged backwards, merged by id, kept in time order, and reloaded when
 * the service says new ones arrived.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import type { TranscriptMessage } from "../../lib/conversations";
import { apiJson, apiPath } from "../../lib/core/api";
import { isRecord } from "../../lib/shared/json-record";

export interface EmailReply {
  id: string;
  created_at: string;
  sender: string;
  subject: string;
  text: string;
}

const str = (value: unknown) => (typeof value === "string" ? value : "");

function senderOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (isRecord(value)) return str(value.name) || str(value.email);
  return "";
}

/** A reply read from the service's answer; null without an id. */
export function replyOf(value: unknown): EmailReply | null {
  if (!isRecord(value) || (typeof value.id !== "string" && typeof value.id !== "number")) return null;
  return {
    id: String(value.id),
    created_at: str(value.created_at) || str(value.timestamp),
    sender: senderOf(value.from ?? value.sender ?? value.from_name),
    subject: str(value.subject),
    text: str(value.text),
  };
}

/** Two lists as one, each reply once (the newer copy wins), by time then id. */
export function mergeReplies(a: readonly EmailReply[], b: readonly EmailReply[]): EmailReply[] {
  const byId = new Map<string, EmailReply>();
  for (const reply of [...a, ...b]) byId.set(reply.id, reply);
  return [...byId.values()].sort((x, y) =>
    x.created_at === y.created_at ? x.id.localeCompare(y.id) : x.created_at.localeCompare(y.created_at),
  );
}

export type TranscriptItem =
  { kind: "message"; message: TranscriptMessage; index: number } | { kind: "email"; reply: EmailReply };

/** The messages in their order, each reply placed before the first message written after it. */
export function interleave(messages: readonly TranscriptMessage[], replies: readonly EmailReply[]): TranscriptItem[] {
  const out: TranscriptItem[] = [];
  let r = 0;
  messages.forEach((message, index) => {
    const at = message.createdAt ?? "";
    while (r < replies.length && at && replies[r]!.created_at < at) out.push({ kind: "email", reply: replies[r++]! });
    out.push({ kind: "message", message, index });
  });
  while (r < replies.length) out.push({ kind: "email", reply: replies[r++]! });
  return out;
}

export const EARLIER_FAILED = "Earlier emails couldn't load. Try again.";

/** The words the "draft a reply" action sends for a reply. */
export const draftReplyRequest = (id: string) =>
  `Help me draft a reply to [this email](#email-${id}). Read it first and save a draft for me to review.`;

interface Page {
  replies: EmailReply[];
  next: string | null;
}

async function fetchPage(pursuitId: string, before?: string): Promise<Page> {
  const path = apiPath`/api/personal-mail/pursuits/${pursuitId}/replies`;
  const answer = await apiJson<unknown>(before ? `${path}?before=${encodeURIComponent(before)}` : path, {
    redirectOn401: false,
  });
  const list = Array.isArray(answer)
    ? answer
    : isRecord(answer) && Array.isArray(answer.replies)
      ? answer.replies
      : isRecord(answer) && Array.isArray(answer.items)
        ? answer.items
        : [];
  const next =
    isRecord(answer) && typeof answer.next_cursor === "string" && answer.next_cursor ? answer.next_cursor : null;
  return { replies: list.map(replyOf).filter((x): x is EmailReply => x !== null), next };
}

export function usePursuitEmailReplies(pursuitId: string | null | undefined) {
  const [replies, setReplies] = useState<EmailReply[]>([]);
  const [next, setNext] = useState<string | null>(null);
  const [olderFailed, setOlderFailed] = useState(false);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const current = useRef(pursuitId);
  current.current = pursuitId;

  const reload = useCallback(async () => {
    const id = current.current;
    if (!id) return;
    try {
      const page = await fetchPage(id);
      if (current.current !== id) return;
      setReplies((known) => mergeReplies(known, page.replies));
      setNext((kept) => kept ?? page.next);
    } catch {
      /* the dock shows what it has */
    }
  }, []);

  useEffect(() => {
    setReplies([]);
    setNext(null);
    setOlderFailed(false);
    if (!pursuitId) return;
    void reload();
    const onReplies = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      const about = isRecord(detail) ? detail.pursuit_id : undefined;
      if (about === undefined || about === pursuitId) void reload();
    };
    const onConnected = () => void reload();
    const onVisible = () => {
      if (document.visibilityState === "visible") void reload();
    };
    window.addEventListener("sse:personal_mail:replies", onReplies);
    window.addEventListener("sse:connected", onConnected);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      window.removeEventListener("sse:personal_mail:replies", onReplies);
      window.removeEventListener("sse:connected", onConnected);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [pursuitId, reload]);

  const loadOlder = useCallback(async () => {
    const id = current.current;
    if (!id || !next || loadingOlder) return;
    setLoadingOlder(true);
    setOlderFailed(false);
    try {
      const page = await fetchPage(id, next);
      if (current.current !== id) return;
      setReplies((known) => mergeReplies(known, page.replies));
      setNext(page.next);
    } catch {
      if (current.current === id) setOlderFailed(true);
    } finally {
      setLoadingOlder(false);
    }
  }, [next, loadingOlder]);

  return { replies, hasOlder: next !== null, loadOlder, loadingOlder, olderFailed };
}
