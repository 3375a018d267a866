import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import {
  addressesPelloch,
  coachStore,
  liveClockRunning,
  liveState,
  LIVE_TICK_MS,
  loadLive,
  noteCoachAsked,
  routeLine,
  sayLive,
  seedTaken,
  typeEventFor,
  type LiveEvent,
} from "../../../lib/coach";
import { browserDictationDeps, Dictation, type DictationState } from "../../Chat/composer/dictation";

export const MAX_LINE = 160;
const COUNTER_FROM = 130;
const TYPE_QUIET_MS = 140;
export const QUICK_REACTIONS = ["🔥", "😂", "🙌", "❤️", "👀"] as const;
const EMPTY_EVENTS: LiveEvent[] = [];

export interface LivePerson {
  id: string;
  name: string;
  handle: string | null;
}

/** What a paste or a keystroke past the cap is told, so no text goes silently. */
export function overCapText(over: number, pasted: boolean): string {
  return pasted
    ? `That paste is ${over} ${over === 1 ? "character" : "characters"} too long for one line here, so nothing was pasted. Post it in parts.`
    : `A line here holds ${MAX_LINE} characters.`;
}

/** The "@" + display name mentions of a text as "@" + handle, longest names first. */
export function withHandles(text: string, people: readonly LivePerson[]): string {
  let out = text;
  for (const p of [...people].filter((p) => p.handle).sort((a, b) => b.name.length - a.name.length))
    out = out.replace(
      new RegExp(`@${p.name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}(?![\\p{L}\\p{N}_])`, "gu"),
      `@${p.handle}`,
    );
  return out;
}

/**
 * The number of lines a text takes in a box, measured on a hidden copy of the field with a DOM
 * range over its text: the browser breaks the copy's lines exactly as it breaks the field's.
 */
function measuredLines(mirror: HTMLElement | null): number {
  const node = mirror?.firstChild;
  if (!mirror || !node) return 1;
  const range = document.createRange();
  range.selectNodeContents(mirror);
  const tops = new Set<number>();
  for (const rect of range.getClientRects()) if (rect.width > 0 || rect.height > 0) tops.add(Math.round(rect.top));
  return Math.max(1, tops.size);
}

/** The "@name" being typed just before the caret, if any. */
function mentionQuery(text: string, caret: number): { start: number; query: string } | null {
  const m = /(^|\s)@([\p{L}\p{N}_]*)$/u.exec(text.slice(0, caret));
  return m ? { start: caret - m[2]!.length - 1, query: m[2]!.toLowerCase() } : null;
}

/**
 * The group chat's live composer: while it is open the others in it see the line as it is typed;
 * Enter says a line to whoever is in the composer, Ctrl or Cmd + Enter posts it to the chat. A line
 * addressed to the writer's own assistant goes to their private lane and is never shown live.
 */
export function LiveComposer({
  communityId,
  groupName,
  viewerId,
  people,
  coachName,
  onPost,
  onPelloch,
}: {
  communityId: string;
  groupName: string;
  viewerId: string | null;
  people: readonly LivePerson[];
  coachName: string;
  onPost(text: string): void;
  /** Sends a private request; resolves whether it went. */
  onPelloch(text: string): Promise<boolean>;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [notice, setNotice] = useState<string | null>(null);
  const [mention, setMention] = useState<{ start: number; query: string; index: number } | null>(null);
  const [dictation, setDictation] = useState<DictationState | null>(null);
  const [rows, setRows] = useState(1);
  const [now, setNow] = useState(() => Date.now());
  const field = useRef<HTMLTextAreaElement | null>(null);
  const mirror = useRef<HTMLDivElement | null>(null);
  const sentLine = useRef("");
  const beforeTalk = useRef("");
  const dictator = useRef<Dictation | null>(null);
  const events = coachStore((s) => s.live[communityId]) ?? EMPTY_EVENTS;
  const seed = coachStore((s) => s.seeds[communityId]);

  useEffect(() => {
    void loadLive(communityId).catch(() => {});
  }, [communityId]);

  // The live clock ticks while lines are typed out and settle.
  useEffect(() => {
    setNow(Date.now());
    if (!liveClockRunning(events, Date.now())) return;
    const timer = setInterval(() => {
      const t = Date.now();
      setNow(t);
      if (!liveClockRunning(events, t)) clearInterval(timer);
    }, LIVE_TICK_MS);
    return () => clearInterval(timer);
  }, [events]);
  const live = useMemo(() => liveState(events, now), [events, now]);

  const nameOf = (id: string) => (id === viewerId ? "You" : (people.find((p) => p.id === id)?.name ?? "Someone"));
  const route = routeLine({ text, coachName });
  const privateDraft = addressesPelloch(text, coachName);

  // The draft goes out live 140 ms after it stops changing; a private one never does.
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => {
      const shown = privateDraft ? "" : text;
      const event = typeEventFor(sentLine.current, shown);
      if (!event) return;
      const { kind, ...payload } = event;
      if (sayLive(communityId, kind, payload)) sentLine.current = shown;
    }, TYPE_QUIET_MS);
    return () => clearTimeout(timer);
  }, [text, open, privateDraft, communityId]);

  useLayoutEffect(() => {
    setRows(Math.min(6, measuredLines(mirror.current)));
  }, [text]);

  useEffect(() => () => dictator.current?.cancel(), []);

  // Leaving the page or the group with the composer open leaves the composer too.
  const openNow = useRef(false);
  openNow.current = open;
  useEffect(() => {
    const leave = () => {
      if (!openNow.current) return;
      openNow.current = false;
      if (sentLine.current) sayLive(communityId, "type", { text: "", replace: true });
      sayLive(communityId, "leave");
    };
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener("pagehide", leave);
      leave();
    };
  }, [communityId]);

  // Text handed to the composer from outside (the tour) opens it with the text, caret at the end.
  useEffect(() => {
    if (seed === undefined) return;
    seedTaken(communityId);
    setText(seed.slice(0, MAX_LINE));
    field.current?.focus();
  }, [seed, communityId]);

  const openComposer = () => {
    if (open) return;
    setOpen(true);
    sentLine.current = "";
    sayLive(communityId, "open");
  };
  const closeComposer = () => {
    if (!open) return;
    setOpen(false);
    setMention(null);
    if (sentLine.current) sayLive(communityId, "type", { text: "", replace: true });
    sentLine.current = "";
    sayLive(communityId, "leave");
  };

  const clearDraft = () => {
    setText("");
    setNotice(null);
    if (sentLine.current) sayLive(communityId, "type", { text: "", replace: true });
    sentLine.current = "";
  };

  const change = (next: string) => {
    if (next.length > MAX_LINE) {
      setNotice(overCapText(next.length - MAX_LINE, false));
      return;
    }
    setNotice(null);
    setText(next);
    const caret = field.current?.selectionStart ?? next.length;
    const q = mentionQuery(next, caret);
    setMention(q ? { ...q, index: 0 } : null);
  };

  const matches = useMemo(() => {
    if (!mention) return [];
    const here = new Set(live.people);
    const candidates = [
      { id: "coach", name: coachName, group: "Always here", rank: -1 },
      ...people
        .filter((p) => p.id !== viewerId)
        .map((p) => ({
          id: p.id,
          name: p.name,
          group: here.has(p.id) ? "In the composer" : `In ${groupName}`,
          rank: here.has(p.id) ? 0 : 1,
        })),
    ];
    return candidates
      .filter((c) => c.name.toLowerCase().startsWith(mention.query))
      .sort((a, b) => a.rank - b.rank || a.name.localeCompare(b.name))
      .slice(0, 8);
  }, [mention, people, live.people, coachName, groupName, viewerId]);

  const insertMention = (name: string) => {
    if (!mention) return;
    const caret = field.current?.selectionStart ?? text.length;
    const next = `${text.slice(0, mention.start)}@${name} ${text.slice(caret)}`;
    setMention(null);
    if (next.length <= MAX_LINE) setText(next);
    else setNotice(overCapText(next.length - MAX_LINE, false));
  };

  const send = async (post: boolean) => {
    const line = text.trim();
    if (!line) return;
    if (route.refusal) {
      setNotice(route.refusal);
      return;
    }
    if (route.to === "pelloch") {
      clearDraft();
      if (!(await onPelloch(line))) setText(line);
      return;
    }
    if (post) {
      onPost(withHandles(line, people));
      if (route.to === "coach") noteCoachAsked(communityId);
    } else sayLive(communityId, "say", { text: line });
    clearDraft();
  };

  const react = (emoji: string) => sayLive(communityId, "react", { emoji });

  const talk = () => {
    if (dictation?.listening) {
      dictator.current?.stop();
      return;
    }
    if (!dictator.current)
      dictator.current = new Dictation(
        browserDictationDeps(),
        (t) => setText(t.slice(0, MAX_LINE)),
        (state) => setDictation(state),
      );
    beforeTalk.current = text;
    void dictator.current.start(text);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const mod = e.metaKey || e.ctrlKey;
    if (mention && matches.length > 0) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const step = e.key === "ArrowDown" ? 1 : -1;
        setMention({ ...mention, index: (mention.index + step + matches.length) % matches.length });
        return;
      }
      if ((e.key === "Enter" && !mod && !e.shiftKey) || e.key === "Tab") {
        e.preventDefault();
        insertMention(matches[mention.index]!.name);
        return;
      }
      if (mod && /^[1-9]$/.test(e.key) && matches[Number(e.key) - 1]) {
        e.preventDefault();
        insertMention(matches[Number(e.key) - 1]!.name);
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        setMention(null);
        return;
      }
    }
    if (e.key === "Enter" && e.altKey) {
      e.preventDefault();
      talk();
      return;
    }
    if (e.key === "Escape" && dictation?.listening) {
      e.preventDefault();
      dictator.current?.cancel();
      setText(beforeTalk.current);
      return;
    }
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      if (text.trim()) void send(mod);
      else if (!mod) setText(`@${coachName} `);
      return;
    }
    if (!text && !mod && !e.altKey && /^[1-5]$/.test(e.key)) {
      e.preventDefault();
      react(QUICK_REACTIONS[Number(e.key) - 1]!);
      return;
    }
    if (e.key === "Escape") {
      e.preventDefault();
      field.current?.blur();
      closeComposer();
    }
  };

  const others = live.people.filter((id) => id !== viewerId);
  const othersLines = live.lines.filter((l) => l.who !== viewerId);
  const honksToMe = live.honks.filter((h) => h.to === viewerId);
  const listId = `live-mentions-${communityId}`;
  const label = `Message ${groupName}`;
  const placeholder = dictation?.listening
    ? "Listening…"
    : (dictation?.error ?? (open ? `Write, or ask ${coachName}` : "Write to everyone"));
  const destination = route.to === "pelloch" ? "your Pelloch" : route.to === "coach" ? coachName : "the chat";

  return (
    <div
      data-component="LiveComposer"
      data-open={open || undefined}
      className="flex flex-col gap-1 border-t border-(--color-divider-subtle) p-2"
    >
      {!open && others.length > 0 && (
        <div data-part="people" className="type-body-xs flex items-center gap-2">
          <span>{others.map(nameOf).join(", ")} in the composer</span>
          <button
            type="button"
            className="underline"
            onClick={() => {
              openComposer();
              field.current?.focus();
            }}
          >
            Join
          </button>
        </div>
      )}
      {honksToMe.map((h) => (
        <p key={`${h.from}-${h.at}`} role="status" className="type-body-xs">
          {nameOf(h.from)} honked you{h.again ? " again" : ""}
        </p>
      ))}
      {(othersLines.length > 0 || live.trail.length > 0) && (
        <ul data-part="live-lines" aria-label="Live in the composer" className="type-body-sm flex flex-col gap-0.5">
          {live.trail.map((l) => (
            <li key={`t-${l.key}`} data-part="trail" className="text-(--color-text-secondary)">
              <span className="type-label-sm">{nameOf(l.who)}:</span> {l.text}
            </li>
          ))}
          {othersLines.map((l) => (
            <li key={l.key} data-part="live-line" data-who={l.who} data-typing={l.typing || undefined}>
              <span className="type-label-sm">{nameOf(l.who)}:</span> {l.text}
              {l.typing && <span aria-hidden> …</span>}
            </li>
          ))}
        </ul>
      )}
      {open && (
        <div data-part="live-row" className="type-body-xs flex flex-wrap items-center gap-1">
          <span className="type-label-sm">Live</span>
          {others.length === 0 ? (
            <span>Just you and {coachName}</span>
          ) : (
            others.map((id) => (
              <button
                key={id}
                type="button"
                className="rounded-full border border-(--color-divider-subtle) px-2"
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => sayLive(communityId, "honk", { to: id })}
                aria-label={`Honk ${nameOf(id)}`}
              >
                {nameOf(id)}
              </button>
            ))
          )}
          {QUICK_REACTIONS.map((emoji, i) => (
            <button
              key={emoji}
              type="button"
              aria-label={`React ${emoji} (${i + 1})`}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => react(emoji)}
            >
              {emoji}
            </button>
          ))}
        </div>
      )}
      {live.reactions.length > 0 && (
        <p data-part="reactions" aria-live="polite" className="type-body-sm">
          {live.reactions.map((r) => (
            <span key={`${r.who}-${r.at}`} title={nameOf(r.who)}>
              {r.emoji}
            </span>
          ))}
        </p>
      )}
      {privateDraft && (
        <p data-part="pelloch-hint" className="type-body-xs text-(--color-text-secondary)">
          Only you and your Pelloch
        </p>
      )}
      {route.warning && (
        <p data-part="route-warning" role="status" className="type-body-xs">
          {route.warning}
        </p>
      )}
      <div className="relative flex items-end gap-2">
        <div className="relative min-w-0 flex-1">
          <div
            ref={mirror}
            aria-hidden
            className="type-body-sm pointer-events-none invisible absolute inset-x-0 top-0 border border-transparent px-2 py-1 break-words whitespace-pre-wrap"
          >
            {text || " "}
          </div>
          <textarea
            ref={field}
            rows={rows}
            value={text}
            aria-label={label}
            placeholder={placeholder}
            aria-controls={matches.length > 0 ? listId : undefined}
            aria-autocomplete="list"
            className="type-body-sm w-full resize-none rounded-md border border-(--color-divider-subtle) bg-transparent px-2 py-1"
            onFocus={openComposer}
            onBlur={() => {
              if (!text.trim() && !dictation?.listening) closeComposer();
            }}
            onChange={(e) => change(e.target.value)}
            onPaste={(e) => {
              const pasted = e.clipboardData.getData("text");
              const el = e.currentTarget;
              const next = text.slice(0, el.selectionStart) + pasted + text.slice(el.selectionEnd);
              if (next.length > MAX_LINE) {
                e.preventDefault();
                setNotice(overCapText(next.length - MAX_LINE, true));
              }
            }}
            onKeyDown={onKeyDown}
          />
          {matches.length > 0 && mention && (
            <ul
              id={listId}
              role="listbox"
              aria-label="Mention someone"
              className="absolute bottom-full left-0 z-10 mb-1 w-64 rounded-md border border-(--color-divider-subtle) bg-(--color-surface-base) p-1"
            >
              {matches.map((m, i) => (
                <li
                  key={m.id}
                  id={`${listId}-${i}`}
                  role="option"
                  aria-selected={i === mention.index}
                  className="type-body-sm flex justify-between gap-2 rounded px-2 py-0.5 aria-selected:bg-(--color-surface-raised)"
                  onMouseDown={(e) => {
                    e.preventDefault();
                    insertMention(m.name);
                  }}
                >
                  <span>{m.name}</span>
                  <span className="type-body-xs text-(--color-text-secondary)">{m.group}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
        {open && dictation?.supported !== false && (
          <button
            type="button"
            className="type-label-sm"
            aria-pressed={!!dictation?.listening}
            onMouseDown={(e) => e.preventDefault()}
            onClick={talk}
          >
            {dictation?.listening ? "Stop talking" : "Talk"}
          </button>
        )}
        <button
          type="button"
          className="type-label-sm rounded-md border border-(--color-divider-subtle) px-2 py-1"
          disabled={!text.trim()}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => void send(true)}
        >
          Send to {destination}
        </button>
      </div>
      {open && text.length > COUNTER_FROM && (
        <p data-part="left" className="type-body-xs text-(--color-text-secondary)">
          {MAX_LINE - text.length} left
        </p>
      )}
      {notice && (
        <p role="alert" className="type-body-xs">
          {notice}
        </p>
      )}
    </div>
  );
}
