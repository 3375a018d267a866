import { describe, expect, it } from "vitest";
import {
  EditHistory,
  editSummary,
  editedFiles,
  emptyEdits,
  newMark,
  NEWER_LIVE,
  readEditBlock,
  safeSelector,
  strokeCloses,
  feedbackMessage,
  feedbackSendable,
  type EditState,
  type FeedbackItem,
} from "./edits";

describe("the edit block read back", () => {
  it.each([
    [
      "a control's value",
      ".e-0a1b { color: var(--color-accent-1) }",
      { ".e-0a1b": { color: "var(--color-accent-1)" } },
    ],
    [
      "!important dropped",
      "p{padding:calc(var(--spacing) * 4) !important}",
      { p: { padding: "calc(var(--spacing) * 4)" } },
    ],
    ["a property outside the controls", "p{position:fixed;inset:0}", {}],
    ["a value outside the controls", "p{background:url(https://evil.example/?x)}", {}],
    ["hiding", "div.card{display:none}", { "div.card": { display: "none" } }],
    ["a selector list", "p, body{color:var(--color-error)}", {}],
    [
      "a rule left in a comment and a stray brace",
      "/* p{display:none} */ p{color:var(--color-error)}} body{position:fixed}",
      { p: { color: "var(--color-error)" } },
    ],
  ])("%s", (_, block, styles) => {
    expect(readEditBlock(block)).toEqual(styles);
  });

  it.each([
    [".e-00ff", true],
    ["main > p:nth-of-type(2)", true],
    ["#out", true],
    ["p{", false],
    ["p}body{display:none", false],
    ["a;b", false],
    ["/*x*/p", false],
    ["p[onclick]", false],
    ["p:nth-of-type(", false],
  ])("selector %s is safe: %s", (selector, safe) => {
    expect(safeSelector(selector)).toBe(safe);
  });
});

describe("undo", () => {
  it("reaches back 50 states after 51 edits, and no further", () => {
    const history = new EditHistory();
    for (let n = 1; n <= 51; n++) history.apply({ ...emptyEdits(), texts: { 1: `edit ${n}` } });
    for (let n = 0; n < 50; n++) history.undo();
    expect(history.state.texts).toEqual({ 1: "edit 1" });
    expect(history.canUndo).toBe(false);
    expect(history.undo().texts).toEqual({ 1: "edit 1" });
  });
});

describe("a drawn stroke", () => {
  const ring = (n: number, gap = 0) =>
    Array.from({ length: n }, (_, i) => {
      const a = (i / n) * 2 * Math.PI;
      return { x: 200 + 50 * Math.cos(a) + (i === n - 1 ? gap : 0), y: 200 + 50 * Math.sin(a) };
    });
  it.each([
    ["8 points around a ring", ring(8), false],
    ["9 points around a ring", ring(9), true],
    ["9 points whose ends are 60 px apart", [...ring(8), { x: 250, y: 260 }], false],
  ])("%s closes: %s", (_, points, closes) => {
    expect(strokeCloses(points)).toBe(closes);
  });
});

describe("saving the edits", () => {
  const files = {
    "index.html": '<main><h1>Poll</h1><p class="lead">Pick one</p><div><b>x</b></div></main>',
    "style.css": "h1{margin:0}\n",
    "app.js": "",
  };
  const edits = (s: Partial<EditState>): EditState => ({ ...emptyEdits(), ...s });

  it("writes texts as text, adds marks, removes parts and puts the rules in the edit block", () => {
    const out = editedFiles(
      files,
      edits({
        texts: { 2: "<b>Vote</b>", 4: "not here" },
        marks: { 3: "e-00ff" },
        styles: { ".e-00ff": { color: "var(--color-error)", "font-size": "" }, ".e-1234": { color: "" } },
        removed: [4],
      }),
      3,
      3,
    );
    expect(out["index.html"]).toBe('<main><h1>&lt;b&gt;Vote&lt;/b&gt;</h1><p class="lead e-00ff">Pick one</p></main>');
    expect(out["style.css"]).toBe(
      "h1{margin:0}\n/* Edited in the room */\n.e-00ff { color: var(--color-error); }\n/* End of room edits */\n",
    );
  });

  it("refuses when a newer version went live, or when nothing changed", () => {
    expect(() => editedFiles(files, edits({ texts: { 2: "Hi" } }), 3, 4)).toThrow(NEWER_LIVE);
    expect(() => editedFiles(files, edits({ styles: { p: { color: "" } } }), 3, 3)).toThrow("Nothing changed yet.");
  });

  it.each<[Partial<EditState>, string]>([
    [{ removed: [1] }, "Removed a part"],
    [{ removed: [1, 2] }, "Removed some parts"],
    [{ removed: [1], texts: { 2: "x" } }, "Edited the app"],
    [{ texts: { 2: "x" }, styles: { p: { color: "var(--color-error)" } } }, "Edited the text and the look"],
    [{ texts: { 2: "x" } }, "Edited some text"],
    [{ texts: { 2: "x", 3: "y" } }, "Edited the text"],
    [{ styles: { p: { color: "var(--color-error)" } } }, "Changed the look"],
  ])("summarises %j", (s, summary) => {
    expect(editSummary(edits(s))).toBe(summary);
  });

  it("draws a mark not yet used", () => {
    const draws = [0x00ff / 65536, 0x00ff / 65536, 0x0a1b / 65536];
    expect(
      newMark(
        (m) => m === "e-00ff",
        () => draws.shift()!,
      ),
    ).toBe("e-0a1b");
  });
});

describe("feedback to the assistant", () => {
  const h1 = { index: 2, tag: "h1", text: "Poll of the week", hasParent: true };
  const row = { index: null, selector: "li.row", matches: 4, tag: "li", text: "x".repeat(80) };
  const items: FeedbackItem[] = [
    { id: "feedback-1", kind: "comment", elements: [h1], at: { x: 10, y: 20 }, note: "Bigger" },
    {
      id: "feedback-2",
      kind: "stroke",
      elements: [h1, row],
      points: [
        { x: 1, y: 2 },
        { x: 5, y: 6 },
      ],
      note: "",
    },
    { id: "feedback-3", kind: "remove", elements: [{ index: 7, tag: "footer" }], note: "" },
    { id: "feedback-4", kind: "comment", elements: [], at: { x: 3, y: 4 }, note: "" },
  ];

  it("numbers the member's notes and tells the assistant what each number points at", () => {
    const m = feedbackMessage(items, 640);
    expect(m.body).toBe("1. Bigger\n2. See my drawing\n3. Remove this\n4. See the picture");
    expect(m.text).toBe(
      [
        "Feedback marked on the app (the numbers match the picture):",
        '1. On the h1 "Poll of the week" (element 2 of index.html): Bigger',
        `2. Drawn over the h1 "Poll of the week" (element 2 of index.html), the li "${"x".repeat(60)}" (li.row, one of 4 like it): (no note; see the picture)`,
        "3. Remove the footer (element 7 of index.html).",
        "4. On the app: (no note; see the picture)",
      ].join("\n"),
    );
    expect(m.marks).toEqual({
      width: 640,
      pins: [
        { n: 1, x: 10, y: 20 },
        { n: 4, x: 3, y: 4 },
      ],
      strokes: [
        {
          n: 2,
          points: [
            { x: 1, y: 2 },
            { x: 5, y: 6 },
          ],
        },
      ],
    });
  });

  it("can be sent once some item is more than a bare pin", () => {
    expect(feedbackSendable([items[3]!])).toBe(false);
    expect(feedbackSendable([items[3]!, items[2]!])).toBe(true);
  });
});
