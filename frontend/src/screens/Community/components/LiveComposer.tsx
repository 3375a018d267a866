import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import {
  addressesPelloch,
  mentionsCoach,
  coachStore,
  createRecall,
  createSoundCues,
  guessTopic,
  jumpCommands,
  jumpRows,
  motionOn,
  MOTION_KEY,
  readComposerSettings,
  type JumpCommandId,
  type JumpMessage,
  type Topic,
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
import { pageModifierHeld } from "../../../lib/core/platform-keys";
import { browserDictationDeps, Dictation, type DictationState } from "../../Chat/composer/dictation";

export const MAX_LINE = 160;
const COUNTER_FROM = 130;
const TYPE_QUIET_MS = 140;
export const QUICK_REACTIONS = ["🔥", "😂", "🙌", "❤️", "👀"] as const;
const EMPTY_EVENTS: LiveEvent[] = [];
const NO_MESSAGES: JumpMessage[] = [];
const NO_TOPICS: Topic[] = [];
const NO_APPS: readonly LiveApp[] = [];

/** The lines this page's user sent or said, for Alt + Arrow recall. */
const recall = createRecall(20);

let settingsOnce: ReturnType<typeof readComposerSettings> | null = null;
const composerSettings = () => {
  if (!settingsOnce) {
    let raw: string | null;
    try {
      raw = localStorage.getItem(MOTION_KEY);
    } catch {
      raw = null;
    }
    settingsOnce = readComposerSettings(raw);
  }
  return settingsOnce;
};
const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

export interface LiveApp {
  id: string;
  name: string;
}

/** A poll or an app put with the line; posted as "Attached: " and their labels. */
interface Attachment {
  key: string;
  label: string;
}

export const SHORTCUTS: ReadonlyArray<[string, string]> = [
  ["Enter", "Say it to whoever is in the composer"],
  ["Ctrl or ⌘ + Enter", "Post to where the send button says"],
  ["Shift + Enter", "New line"],
  ["Alt + Enter", "Start or stop talking"],
  ["Tab", "Jump to, searching what you wrote"],
  ["Ctrl or ⌘ + K", "Jump to"],
  ["@", "Mention someone"],
  ["Alt + ↑ / ↓", "Your last lines"],
  ["1 to 5", "React 🔥 😂 🙌 ❤️ 👀 in an empty field"],
  ["?", "This list, in an empty field"],
  ["Esc", "Close a menu, else the composer"],
];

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
  messages = NO_MESSAGES,
  topics = NO_TOPICS,
  apps = NO_APPS,
  onOpenMessage,
}: {
  communityId: string;
  groupName: string;
  viewerId: string | null;
  people: readonly LivePerson[];
  coachName: string;
  onPost(text: string): void;
  /** Sends a private request; resolves whether it went. */
  onPelloch(text: string): Promise<boolean>;
  /** The chat's messages, for "Jump to". */
  messages?: readonly JumpMessage[];
  /** Where a line may belong: the group's text channels. */
  topics?: readonly Topic[];
  /** The group's apps, for the "+" menu. */
  apps?: readonly LiveApp[];
  onOpenMessage?(id: string): void;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [notice, setNotice] = useState<string | null>(null);
  const [mention, setMention] = useState<{ start: number; query: string; index: number } | null>(null);
  const [dictation, setDictation] = useState<DictationState | null>(null);
  const [fieldRows, setFieldRows] = useState(1);
  const [now, setNow] = useState(() => Date.now());
  const field = useRef<HTMLTextAreaElement | null>(null);
  const mirror = useRef<HTMLDivElement | null>(null);
  const sentLine = useRef("");
  const beforeTalk = useRef("");
  const dictator = useRef<Dictation | null>(null);
  const events = coachStore((s) => s.live[communityId]) ?? EMPTY_EVENTS;
  const seed = coachStore((s) => s.seeds[communityId]);
  const [jump, setJump] = useState<{ query: string; index: number } | null>(null);
  const [sheet, setSheet] = useState(false);
  const [plus, setPlus] = useState(false);
  const [attached, setAttached] = useState<Attachment[]>([]);
  const [visit, setVisit] = useState<{ at: number; people: string[] } | null>(null);
  const recallStep = useRef(0);
  const settings = composerSettings();
  const cues = useRef<ReturnType<typeof createSoundCues> | null>(null);
  if (!cues.current)
    cues.current = createSoundCues(settings, {
      makeContext: () => {
        const Ctor = window.AudioContext ?? (window as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
        return Ctor ? new Ctor() : null;
      },
      random: Math.random,
      now: () => performance.now(),
    });
  const sound = cues.current;
  const motion = (cue: string) => motionOn(settings, cue, reducedMotion());
  useEffect(() => {
    const gesture = () => sound.gesture();
    window.addEventListener("keydown", gesture, true);
    window.addEventListener("pointerdown", gesture, true);
    return () => {
      window.removeEventListener("keydown", gesture, true);
      window.removeEventListener("pointerdown", gesture, true);
      sound.dispose();
    };
  }, [sound]);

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

  // A visit of more than one person ends: its record shows once, with its cue.
  const recordAt = live.record?.at;
  useEffect(() => {
    if (recordAt === undefined || !live.record) return;
    setVisit((v) => (v?.at === recordAt ? v : { at: recordAt, people: live.record!.people }));
    sound.play("saved");
    // Only a new record's time matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [recordAt]);

  const nameOf = (id: string) => (id === viewerId ? "You" : (people.find((p) => p.id === id)?.name ?? "Someone"));
  const route = routeLine({ text, coachName, attachments: attached.length });
  const memberNames = useMemo(() => people.map((p) => p.name), [people]);
  const guess = useMemo(() => guessTopic(text, topics, { names: memberNames }), [text, topics, memberNames]);
  const pinged = useMemo(
    () =>
      people
        .filter((p) => p.id !== viewerId)
        .filter((p) =>
          new RegExp(
            `(^|[^\\p{L}\\p{N}])${p.name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}(?![\\p{L}\\p{N}])`,
            "iu",
          ).test(text),
        )
        .map((p) => p.name),
    [people, viewerId, text],
  );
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
    setFieldRows(Math.min(6, measuredLines(mirror.current)));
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
    sound.play("open");
  };
  const closeComposer = () => {
    if (!open) return;
    setOpen(false);
    setMention(null);
    setJump(null);
    setSheet(false);
    setPlus(false);
    sound.play("close");
    if (sentLine.current) sayLive(communityId, "type", { text: "", replace: true });
    sentLine.current = "";
    sayLive(communityId, "leave");
  };

  const clearDraft = () => {
    setText("");
    setNotice(null);
    setAttached([]);
    recallStep.current = 0;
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
    recallStep.current = 0;
    if (jump) setJump({ query: next, index: 0 });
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

  const send = async (post: boolean, line = text.trim()) => {
    if (!line && !(post && attached.length > 0)) return;
    const routed = line === text.trim() ? route : routeLine({ text: line, coachName, attachments: attached.length });
    if (routed.refusal) {
      setNotice(routed.refusal);
      return;
    }
    if (routed.to === "pelloch") {
      clearDraft();
      recall.note(line);
      if (!(await onPelloch(line))) setText(line);
      return;
    }
    if (post) {
      const extra = attached.length > 0 ? `\n\nAttached: ${attached.map((a) => a.label).join(", ")}` : "";
      onPost(withHandles(line, people) + extra);
      if (routed.to === "coach") noteCoachAsked(communityId);
      sound.play("whoosh");
    } else {
      sayLive(communityId, "say", { text: line });
      sound.play("shatter");
    }
    recall.note(line);
    clearDraft();
  };

  /** "Ask Coach": the line goes to the coach, named first unless it already is. */
  const askCoach = () => {
    const line = text.trim();
    if (!line) {
      setText(`@${coachName} `);
      return;
    }
    void send(true, mentionsCoach(line, coachName) ? line : `@${coachName} ${line}`);
  };

  const insert = (piece: string) => {
    const el = field.current;
    const start = el?.selectionStart ?? text.length;
    const end = el?.selectionEnd ?? text.length;
    const next = text.slice(0, start) + piece + text.slice(end);
    if (next.length > MAX_LINE) {
      setNotice(overCapText(next.length - MAX_LINE, false));
      return;
    }
    setText(next);
    requestAnimationFrame(() => {
      el?.focus();
      el?.setSelectionRange(start + piece.length, start + piece.length);
    });
  };

  const attach = (label: string, cue: "poll" | "app") => {
    setAttached((list) => [...list, { key: `${label}-${list.length}`, label }]);
    sound.play(cue);
    setPlus(false);
    field.current?.focus();
  };

  const stepRecall = (direction: 1 | -1) => {
    const next = recallStep.current + direction;
    const line = recall.back(next);
    if (next === 0) {
      recallStep.current = 0;
      setText("");
      return;
    }
    if (line === null) return;
    recallStep.current = next;
    setText(line.slice(0, MAX_LINE));
  };

  const runCommand = (id: JumpCommandId) => {
    setJump(null);
    if (id === "say") void send(false);
    else if (id === "send") void send(true);
    else if (id === "ask") askCoach();
    else if (id === "talk") talk();
    else if (id === "mention") insert("@");
    else if (id === "topic") insert("#");
    else if (id === "poll" || id === "app" || id === "photo") setPlus(true);
    else if (id === "recall") stepRecall(1);
    else if (id === "shortcuts") setSheet(true);
    else if (id === "close") {
      field.current?.blur();
      closeComposer();
    }
  };

  const runRow = (index: number) => {
    const row = rows[index];
    if (!row) return;
    if (row.kind === "command") runCommand(row.command.id);
    else {
      setJump(null);
      sound.play("flap");
      onOpenMessage?.(row.message.id);
    }
  };

  // Outside any field, Enter opens the composer, Alt + Enter talks and Escape closes it.
  const keysOutside = useRef<(e: globalThis.KeyboardEvent) => void>(() => {});
  keysOutside.current = (e) => {
    const target = e.target as HTMLElement | null;
    if (
      e.defaultPrevented ||
      !target ||
      target.closest("input, textarea, select, button, a, [contenteditable], [role='dialog']")
    )
      return;
    if (e.key === "Enter" && !e.metaKey && !e.ctrlKey && !e.shiftKey) {
      e.preventDefault();
      field.current?.focus();
      if (e.altKey) talk();
    } else if (e.key === "Escape" && open) {
      closeComposer();
    }
  };
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => keysOutside.current(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const react = (emoji: string) => {
    sayLive(communityId, "react", { emoji });
    sound.play("pop");
  };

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
    if (!mod && !e.altKey && (e.key.length === 1 || e.key === "Backspace" || e.key === "Delete")) sound.tick(e.key);
    // In the composer, Ctrl or Cmd + K is "Jump to" (elsewhere on the page it stays the app's switcher).
    if (pageModifierHeld(e) && e.key.toLowerCase() === "k" && !e.altKey && !e.shiftKey) {
      e.preventDefault();
      e.stopPropagation();
      if (jump) setJump(null);
      else {
        setJump({ query: "", index: 0 });
        sound.play("sonar");
      }
      return;
    }
    if (jump) {
      const count = rows.length;
      const down = e.key === "ArrowDown" || (e.ctrlKey && e.key === "n");
      const up = e.key === "ArrowUp" || (e.ctrlKey && e.key === "p");
      if ((down || up) && count > 0) {
        e.preventDefault();
        setJump({ ...jump, index: (jump.index + (down ? 1 : -1) + count) % count });
        return;
      }
      if (e.key === "Enter" && !e.shiftKey && !mod) {
        e.preventDefault();
        runRow(jump.index);
        return;
      }
      if (mod && /^[1-9]$/.test(e.key)) {
        e.preventDefault();
        const found = rows.filter((r) => r.kind === "message")[Number(e.key) - 1];
        if (found) runRow(rows.indexOf(found));
        return;
      }
      if (e.key === "Escape" || ((e.key === "Tab" || e.key === "Backspace") && !text)) {
        e.preventDefault();
        setJump(null);
        return;
      }
    }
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
    if (e.altKey && (e.key === "ArrowUp" || e.key === "ArrowDown") && (!text || recallStep.current > 0)) {
      e.preventDefault();
      stepRecall(e.key === "ArrowUp" ? 1 : -1);
      return;
    }
    if (e.key === "Tab" && !mod && !e.altKey && !e.shiftKey && text.trim() && !jump) {
      e.preventDefault();
      setJump({ query: text, index: 0 });
      sound.play("sonar");
      return;
    }
    if (e.key === "?" && !text) {
      e.preventDefault();
      setSheet((v) => !v);
      return;
    }
    if (e.key === "Escape" && (sheet || plus)) {
      e.preventDefault();
      setSheet(false);
      setPlus(false);
      return;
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
      else if (attached.length > 0) void send(true);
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
    : (dictation?.error ?? (jump ? "Search messages" : open ? `Write, or ask ${coachName}` : "Write to everyone"));
  const topicName = topics.find((t) => t.id === guess.topic)?.name;
  const place =
    route.to === "pelloch"
      ? "your Pelloch"
      : route.to === "coach"
        ? coachName
        : topicName && (guess.sure || guess.tagged)
          ? `#${topicName}`
          : "the chat";
  const destination = pinged.length > 0 && route.to !== "pelloch" ? `${place}, pinging ${pinged.join(", ")}` : place;
  const commands = jumpCommands(destination, coachName);
  const rows = jump ? jumpRows({ query: jump.query, hasText: !!text.trim(), commands, messages }) : [];

  return (
    <div
      data-component="LiveComposer"
      data-open={open || undefined}
      className="flex flex-col gap-1 border-t border-(--color-divider-subtle) p-2"
      onBlur={(e) => {
        // Focus moving to the composer's own buttons and menus keeps it open.
        if (e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) return;
        if (!text.trim() && attached.length === 0 && !dictation?.listening) closeComposer();
      }}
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
        <p key={`${h.from}-${h.at}`} role="status" className="type-body-xs flex items-center gap-2">
          {motion("honk") && (
            <span aria-hidden data-motion="honk" className="type-label-sm animate-bounce">
              HONK
            </span>
          )}
          {nameOf(h.from)} honked you{h.again ? " again" : ""}
        </p>
      ))}
      {visit && !open && (
        <p data-part="visit" role="status" className="type-body-xs text-(--color-text-secondary)">
          Visit saved: {visit.people.map(nameOf).join(", ")}
        </p>
      )}
      {(othersLines.length > 0 || live.trail.length > 0) && (
        <ul data-part="live-lines" aria-label="Live in the composer" className="type-body-sm flex flex-col gap-0.5">
          {live.trail.map((l) => (
            <li
              key={`t-${l.key}`}
              data-part="trail"
              className={`text-(--color-text-secondary) ${motion("explode") ? "animate-[pulse_0.6s_ease-out_1]" : ""}`}
            >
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
            <span
              key={`${r.who}-${r.at}`}
              title={nameOf(r.who)}
              data-motion={motion("react") ? "react" : undefined}
              className={motion("react") ? "inline-block animate-[bounce_0.9s_ease-out_1]" : undefined}
            >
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
      {attached.length > 0 && (
        <ul aria-label="Attached" className="type-body-xs flex flex-wrap gap-1">
          {attached.map((a) => (
            <li
              key={a.key}
              data-part="attached"
              className="flex items-center gap-1 rounded-full border border-(--color-divider-subtle) px-2"
            >
              {a.label}
              <button
                type="button"
                aria-label={`Remove ${a.label}`}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => setAttached((list) => list.filter((x) => x.key !== a.key))}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      {sheet && (
        <section
          data-part="shortcuts"
          aria-label="All shortcuts"
          className="type-body-xs rounded-md border border-(--color-divider-subtle) p-2"
        >
          <dl className="grid grid-cols-[max-content_1fr] gap-x-3 gap-y-0.5">
            {SHORTCUTS.map(([keys, what]) => (
              <div key={keys} className="contents">
                <dt className="type-label-sm">{keys}</dt>
                <dd>{what}</dd>
              </div>
            ))}
          </dl>
        </section>
      )}
      {jump && (
        <div data-part="jump" className="rounded-md border border-(--color-divider-subtle) p-1">
          <p id={`${listId}-jump-label`} className="type-label-sm px-2">
            Jump to
          </p>
          {rows.length === 0 ? (
            <p role="status" className="type-body-xs px-2">
              Nothing matches “{jump.query.trim()}”.
            </p>
          ) : (
            <ul id={`${listId}-jump`} role="listbox" aria-labelledby={`${listId}-jump-label`} className="type-body-sm">
              {rows.map((row, i) => (
                <li
                  key={row.kind === "command" ? row.command.id : row.message.id}
                  id={`${listId}-jump-${i}`}
                  role="option"
                  aria-selected={i === jump.index}
                  data-kind={row.kind}
                  className="flex justify-between gap-2 rounded px-2 py-0.5 aria-selected:bg-(--color-surface-raised)"
                  onMouseDown={(e) => {
                    e.preventDefault();
                    runRow(i);
                  }}
                >
                  {row.kind === "command" ? (
                    <>
                      <span>{row.command.label}</span>
                      <span className="type-body-xs text-(--color-text-secondary)">{row.command.keys}</span>
                    </>
                  ) : (
                    <span className="truncate">{row.message.body}</span>
                  )}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {plus && (
        <div
          data-part="plus-menu"
          role="group"
          aria-label="Add to the line"
          className="type-body-xs flex flex-wrap gap-2 rounded-md border border-(--color-divider-subtle) p-2"
        >
          {(
            [
              ["Link", () => insert("https://")],
              ["Poll", () => attach("Poll", "poll")],
              ["Mention", () => insert("@")],
              ["Topic", () => insert("#")],
              [`Ask ${coachName}`, () => insert(`@${coachName} `)],
            ] as const
          ).map(([label, act]) => (
            <button
              key={label}
              type="button"
              className="underline"
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => {
                setPlus(false);
                act();
              }}
            >
              {label}
            </button>
          ))}
          <span className="type-label-sm">Apps</span>
          {apps.map((a) => (
            <button
              key={a.id}
              type="button"
              className="underline"
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => attach(a.name, "app")}
            >
              {a.name}
            </button>
          ))}
          <button
            type="button"
            className="underline"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              setPlus(false);
              sound.play("build");
              insert(`@${coachName} make an app that `);
            }}
          >
            New app
          </button>
        </div>
      )}
      <div className="relative flex items-end gap-2">
        {open && (
          <button
            type="button"
            className="type-label-sm rounded-md border border-(--color-divider-subtle) px-2 py-1"
            aria-label="Add"
            aria-expanded={plus}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => setPlus((v) => !v)}
          >
            +
          </button>
        )}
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
            rows={fieldRows}
            value={text}
            aria-label={label}
            placeholder={placeholder}
            aria-controls={matches.length > 0 ? listId : jump && rows.length > 0 ? `${listId}-jump` : undefined}
            aria-activedescendant={
              mention && matches.length > 0
                ? `${listId}-${mention.index}`
                : jump && rows.length > 0
                  ? `${listId}-jump-${jump.index}`
                  : undefined
            }
            aria-autocomplete="list"
            className="type-body-sm w-full resize-none rounded-md border border-(--color-divider-subtle) bg-transparent px-2 py-1"
            onFocus={openComposer}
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
          disabled={!text.trim() && attached.length === 0}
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
