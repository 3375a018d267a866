/**
 * The room's edits of an app version: new texts of numbered elements, mark classes that let a
 * style rule reach exactly one element, style rules from a fixed vocabulary and removed elements,
 * with an undo of 50 steps. Saving writes them into `index.html` and the edit block of
 * `style.css`; reading the block back keeps only the vocabulary, so nothing an app or an editor
 * message put there can reach further than the controls allow.
 */
export const EDITS_START = "/* Edited in the room */";
export const EDITS_END = "/* End of room edits */";

/** `style.css` split into the app's own rules and the room's edit block. */
export function splitEdits(css: string): { base: string; edits: string } {
  const start = css.indexOf(EDITS_START);
  if (start < 0) return { base: css, edits: "" };
  const end = css.indexOf(EDITS_END, start);
  const stop = end < 0 ? css.length : end + EDITS_END.length;
  return {
    base: css.slice(0, start) + css.slice(stop),
    edits: css.slice(start + EDITS_START.length, end < 0 ? css.length : end),
  };
}

export interface StyleOption {
  label: string;
  value: string;
}
export interface StyleControl {
  property: string;
  label: string;
  options: StyleOption[];
}

const vars = (prefix: string, names: Array<[string, string]>) =>
  names.map(([label, name]) => ({ label, value: `var(--${prefix}${name})` }));
const accents = [1, 2, 3, 4, 5, 6].map((n) => [`Accent ${n}`, `accent-${n}`] as [string, string]);

export const STYLE_CONTROLS: StyleControl[] = [
  {
    property: "font-family",
    label: "Font",
    options: vars("font-", [
      ["Body", "body"],
      ["Heading", "heading"],
      ["Serif", "editorial"],
      ["Mono", "mono"],
    ]),
  },
  {
    property: "font-size",
    label: "Size",
    options: ["xs", "sm", "base", "lg", "xl", "2xl", "3xl", "4xl", "5xl"].map((n) => ({
      label: n === "base" ? "Base" : n.toUpperCase(),
      value: `var(--text-${n})`,
    })),
  },
  {
    property: "font-weight",
    label: "Weight",
    options: vars("font-weight-", [
      ["Normal", "normal"],
      ["Medium", "medium"],
      ["Semibold", "semibold"],
      ["Bold", "bold"],
    ]),
  },
  {
    property: "color",
    label: "Text color",
    options: vars("color-", [
      ["Primary", "text-primary"],
      ["Secondary", "text-secondary"],
      ["Tertiary", "text-tertiary"],
      ["Link", "text-link"],
      ["Inverse", "text-inverse"],
      ...accents,
      ["Success", "success"],
      ["Warning", "warning"],
      ["Error", "error"],
    ]),
  },
  {
    property: "background",
    label: "Background",
    options: [
      { label: "None", value: "transparent" },
      ...vars("color-", [
        ["Page", "page"],
        ["Raised", "raised"],
        ["Sunken", "sunken"],
        ["White", "white"],
        ["Dark", "dark"],
        ["Info", "info-subtle"],
        ["Success", "success-subtle"],
        ["Warning", "warning-subtle"],
        ["Error", "error-subtle"],
        ...accents,
      ]),
    ],
  },
  {
    property: "text-align",
    label: "Align",
    options: ["left", "center", "right"].map((v) => ({ label: v[0]!.toUpperCase() + v.slice(1), value: v })),
  },
  {
    property: "padding",
    label: "Padding",
    options: [0, 1, 2, 3, 4, 6, 8, 12].map((step) => ({
      label: `${step * 4} px`,
      value: `calc(var(--spacing) * ${step})`,
    })),
  },
  {
    property: "border",
    label: "Border",
    options: [
      { label: "None", value: "none" },
      ...(["subtle", "default", "strong"] as const).map((n) => ({
        label: n[0]!.toUpperCase() + n.slice(1),
        value: `1px solid var(--color-border-${n})`,
      })),
    ],
  },
  {
    property: "border-radius",
    label: "Corners",
    options: vars("radius-", [
      ["Square", "none"],
      ["SM", "sm"],
      ["MD", "md"],
      ["LG", "lg"],
      ["XL", "xl"],
      ["Round", "full"],
    ]),
  },
];

const ALLOWED = new Map<string, Set<string>>([
  ...STYLE_CONTROLS.map((c) => [c.property, new Set(c.options.map((o) => o.value))] as [string, Set<string>]),
  ["display", new Set(["none"])],
]);

/** Whether a property and value are among the room's controls ("As built" is no value at all). */
export const allowedStyle = (property: string, value: string) => ALLOWED.get(property)?.has(value) ?? false;

// Selectors the editor writes: tags, classes, ids, child and descendant steps, nth-of-type.
const SELECTOR = /^[A-Za-z0-9_\-.#>: ()]{1,300}$/;

/** A selector an edit may style: nothing that could close its rule or open another. */
export function safeSelector(selector: string): boolean {
  const s = selector.trim();
  if (!SELECTOR.test(s) || /\/\*|[{};]/.test(s)) return false;
  try {
    document.createDocumentFragment().querySelector(s);
    return true;
  } catch {
    return false;
  }
}

export type Styles = Record<string, Record<string, string>>;

/** The rules of an edit block, keeping only safe selectors and the controls' values. */
export function readEditBlock(block: string): Styles {
  const styles: Styles = {};
  const withoutComments = block.replace(/\/\*[\s\S]*?\*\//g, "");
  for (const [, selector, body] of withoutComments.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const sel = selector!.trim();
    if (!safeSelector(sel)) continue;
    for (const declaration of body!.split(";")) {
      const at = declaration.indexOf(":");
      if (at < 0) continue;
      const property = declaration.slice(0, at).trim().toLowerCase();
      const value = declaration
        .slice(at + 1)
        .replace(/!\s*important/gi, "")
        .trim();
      if (allowedStyle(property, value)) (styles[sel] ??= {})[property] = value;
    }
  }
  return styles;
}

/** The rules of the edits, one a line; rules whose values are all empty are left out. */
export function editRules(styles: Styles): string {
  return Object.entries(styles)
    .flatMap(([selector, values]) => {
      const kept = Object.entries(values).filter(([p, v]) => v && allowedStyle(p, v));
      if (!kept.length || !safeSelector(selector)) return [];
      return [`${selector} { ${kept.map(([p, v]) => `${p}: ${v};`).join(" ")} }`];
    })
    .join("\n");
}

/** The edit block for `style.css`, or nothing when no rule is left. */
export function writeEditBlock(styles: Styles): string {
  const rules = editRules(styles);
  return rules ? `${EDITS_START}\n${rules}\n${EDITS_END}\n` : "";
}

export interface EditState {
  texts: Record<number, string>;
  marks: Record<number, string>;
  styles: Styles;
  removed: number[];
}

export const emptyEdits = (): EditState => ({ texts: {}, marks: {}, styles: {}, removed: [] });
export const UNDO_LIMIT = 50;

/** The edits with an undo of at most 50 earlier states. */
export class EditHistory {
  private readonly past: EditState[] = [];
  constructor(public state: EditState = emptyEdits()) {}

  apply(next: EditState) {
    this.past.push(this.state);
    if (this.past.length > UNDO_LIMIT) this.past.shift();
    this.state = next;
  }

  get canUndo() {
    return this.past.length > 0;
  }

  undo(): EditState {
    this.state = this.past.pop() ?? this.state;
    return this.state;
  }
}

/** A new mark class "e-" and four hex digits, not yet used in the document or the edits. */
export function newMark(used: (mark: string) => boolean, random = Math.random): string {
  for (;;) {
    const mark = `e-${Math.floor(random() * 65536)
      .toString(16)
      .padStart(4, "0")}`;
    if (!used(mark)) return mark;
  }
}

export interface Point {
  x: number;
  y: number;
}

/** A drawn stroke closes on itself with more than 8 points and its ends under 60 px apart. */
export const strokeCloses = (points: readonly Point[]) =>
  points.length > 8 && Math.hypot(points[0]!.x - points.at(-1)!.x, points[0]!.y - points.at(-1)!.y) < 60;

/** What a saved edit says it did. */
export function editSummary(s: EditState): string {
  const texts = Object.keys(s.texts).length;
  const looks = Object.values(s.styles).some((v) => Object.values(v).some(Boolean));
  if (s.removed.length) {
    if (!texts && !looks) return s.removed.length === 1 ? "Removed a part" : "Removed some parts";
    return "Edited the app";
  }
  if (texts && looks) return "Edited the text and the look";
  if (texts) return texts === 1 ? "Edited some text" : "Edited the text";
  return "Changed the look";
}

export const NEWER_LIVE = "A newer version went live while you were editing. Discard your edits to see it.";
export const SAVE_FAILED = "Couldn't save. Try again.";

export class EditRefused extends Error {}

/**
 * The files of the edited version: texts set as text (never markup), mark classes added and
 * removed elements taken out of `index.html`, and the edit block put in `style.css`. Refused when
 * nothing changed, or when the version edited is no longer the live one.
 */
export function editedFiles(
  files: Record<string, string>,
  s: EditState,
  editing: number,
  live: number,
): Record<string, string> {
  if (live !== editing) throw new EditRefused(NEWER_LIVE);
  const unchanged =
    !Object.keys(s.texts).length &&
    !s.removed.length &&
    !Object.values(s.styles).some((v) => Object.values(v).some(Boolean));
  if (unchanged) throw new EditRefused("Nothing changed yet.");
  const doc = new DOMParser().parseFromString(
    `<!doctype html><html><head></head><body>${files["index.html"] ?? ""}`,
    "text/html",
  );
  const elements = [...doc.body.querySelectorAll("*")];
  const at = (index: number) => elements[index - 1];
  for (const [index, text] of Object.entries(s.texts)) {
    const el = at(Number(index));
    if (el && el.children.length === 0) el.textContent = text;
  }
  for (const [index, mark] of Object.entries(s.marks)) at(Number(index))?.classList.add(mark);
  for (const index of s.removed) at(index)?.remove();
  const { base } = splitEdits(files["style.css"] ?? "");
  const block = writeEditBlock(s.styles);
  return {
    ...files,
    "index.html": doc.body.innerHTML,
    "style.css": block ? `${base.replace(/\s*$/, "\n")}${block}` : base,
  };
}

// --- feedback to the assistant -------------------------------------------------------------------

/** An element as the frame describes it. */
export interface ElementDescription {
  index: number | null;
  selector?: string;
  matches?: number;
  tag: string;
  text?: string;
  hasParent?: boolean;
}

export interface FeedbackItem {
  id: string;
  kind: "comment" | "stroke" | "remove";
  elements: ElementDescription[];
  at?: Point;
  points?: Point[];
  note: string;
}

/** How the assistant reads an element: its tag, its text, and where it stands. */
export function describeElement(e: ElementDescription): string {
  const text = e.text?.trim() ? ` "${e.text.trim().slice(0, 60)}"` : "";
  const where =
    e.index === null && e.selector
      ? e.selector + ((e.matches ?? 1) > 1 ? `, one of ${e.matches} like it` : "")
      : `element ${e.index} of index.html`;
  return `the ${e.tag}${text} (${where})`;
}

const EMPTY_NOTE = { comment: "See the picture", stroke: "See my drawing", remove: "Remove this" } as const;

/**
 * What goes to the assistant for the feedback items: the numbered list the member wrote, the
 * marks as drawn on a frame `width` px wide, and the text that tells the assistant what each
 * number points at. The member sees this text before it is sent.
 */
export function feedbackMessage(items: readonly FeedbackItem[], width: number) {
  const body = items.map((item, i) => `${i + 1}. ${item.note.trim() || EMPTY_NOTE[item.kind]}`).join("\n");
  const lines = items.map((item, i) => {
    const n = i + 1;
    const elements = item.elements.length ? item.elements.map(describeElement).join(", ") : "the app";
    const note = item.note.trim();
    if (item.kind === "remove") return `${n}. Remove ${elements}.${note ? ` ${note}` : ""}`;
    return `${n}. ${item.kind === "stroke" ? "Drawn over" : "On"} ${elements}: ${note || "(no note; see the picture)"}`;
  });
  return {
    body,
    marks: {
      width,
      pins: items.flatMap((item, i) => (item.kind === "comment" && item.at ? [{ n: i + 1, ...item.at }] : [])),
      strokes: items.flatMap((item, i) =>
        item.kind === "stroke" && item.points ? [{ n: i + 1, points: item.points }] : [],
      ),
    },
    text: ["Feedback marked on the app (the numbers match the picture):", ...lines].join("\n"),
  };
}

/** Send is possible when some item is not a bare comment. */
export const feedbackSendable = (items: readonly FeedbackItem[]) =>
  items.some((item) => item.kind !== "comment" || item.note.trim() !== "");
