import { describe, expect, it } from "vitest";
import { captureFields, formatFileSize, normalizeLinkUrl, voiceFileName } from "./compose";
import { captureHref, captureKind, captureTitle, decodeEntities, referenceLabel } from "./display";
import {
  fallbackPlate,
  mergeCollections,
  overlapCount,
  sharedTagCount,
  shownCollections,
  stringHash,
} from "./collections";
import { parseCapture, parseList } from "./records";
import { searchRows, singularForms, textMatches } from "./search";
import { addTag, normalizeTag, parseLessonTag } from "./tags";

let made = 0;
/** A bookmark with the given fields, saved a minute after the previous one. */
function capture(fields: Record<string, unknown> = {}) {
  made += 1;
  return parseCapture({ id: `c${made}`, created_at: new Date(Date.UTC(2026, 0, 1, 0, made)).toISOString(), ...fields });
}

describe("tag normalisation", () => {
  it.each([
    ["  Machine  Learning ", "machine learning"],
    ["machine\tlearning", "machine learning"],
    ["ML", "ml"],
    ["   ", ""],
  ])("%j reads as %j", (raw, normal) => {
    expect(normalizeTag(raw)).toBe(normal);
  });

  it("adds a tag once, whatever its case and spacing", () => {
    const tags = ["machine learning"];
    expect(addTag(tags, " Machine   LEARNING ")).toBe(tags);
    expect(addTag(tags, "  Deep Learning ")).toEqual(["machine learning", "deep learning"]);
    expect(addTag(tags, "   ")).toBe(tags);
  });

  it.each([
    ["lesson:v1:s9:cp3:intro-to-rust", { href: "/learn/s9/checkpoint/3", label: "Lesson: Intro To Rust" }],
    ["LESSON:v3:path-1:c-77:", { href: "/learn/path-1", label: "Lesson: Checkpoint c-77" }],
    ["lesson:s2:4:checkpoint-c-12", { href: "/learn/s2/checkpoint/4", label: "Lesson: Checkpoint c-12" }],
    ["lesson:v1:a/b:2:x", { href: "/learn/a%2Fb/checkpoint/2", label: "Lesson: X" }],
    ["lesson:v1:s9:cp0:x", null],
    ["lesson:v1:s9:intro:x", null],
    ["lesson:s9", null],
    ["rust", null],
  ])("lesson tag %j", (tag, expected) => {
    const lesson = parseLessonTag(tag);
    expect(lesson && { href: lesson.href, label: lesson.label }).toEqual(expected);
  });
});

describe("link normalisation", () => {
  it.each([
    ["example.org/x", "https://example.org/x"],
    ["  https://example.org ", "https://example.org/"],
    ["http://news.example.com/a?b=1", "http://news.example.com/a?b=1"],
    ["example", null],
    ["localhost", null],
    ["example.", null],
    ["javascript:alert(1)", null],
    ["javascript://example.org/%0aalert(1)", null],
    ["ftp://example.org/file", null],
    ["example.org/a b", null],
    ["", null],
  ])("%j → %j", (typed, saved) => {
    expect(normalizeLinkUrl(typed)).toBe(saved);
  });
});

describe("the type of a new bookmark", () => {
  it.each([
    [{ text: "https://example.org/post" }, { content_type: "link", url: "https://example.org/post", content: null }],
    [{ text: "read https://example.org/post later" }, { content_type: "mixed", url: "https://example.org/post" }],
    [
      { text: "", url: "https://example.org" },
      { content_type: "link", content: null },
    ],
    [{ text: "just a thought" }, { content_type: "text", url: null, content: "just a thought" }],
    [{ text: "", imageUrl: "https://cdn.example.org/p.png" }, { content_type: "image" }],
    [{ text: "caption", imageUrl: "https://cdn.example.org/p.png" }, { content_type: "mixed" }],
  ])("%j", (input, expected) => {
    expect(captureFields(input)).toMatchObject(expected);
  });

  it.each([
    ["audio/webm;codecs=opus", "voice-note.webm"],
    ["audio/mp4", "voice-note.m4a"],
    ["audio/x-wav", "voice-note.wav"],
    ["audio/ogg", "voice-note.webm"],
  ])("a %s recording is %s", (type, name) => {
    expect(voiceFileName(type)).toBe(name);
  });

  it.each([
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1_048_575, "1024 KB"],
    [1_572_864, "1.5 MB"],
  ])("%i bytes read %s", (n, text) => {
    expect(formatFileSize(n)).toBe(text);
  });
});

describe("how a bookmark reads", () => {
  it.each([
    [{ content_type: "image/png" }, "image"],
    [{ content_type: "voice" }, "voice"],
    [{ content_type: "application/pdf" }, "upload"],
    [{ content_type: "text", url: "https://x.supabase.co/storage/v1/object/public/captures/u/a.m4a?t=1" }, "voice"],
    [{ content_type: "text", url: "https://x.supabase.co/storage/v1/object/public/captures/u/a.pdf" }, "upload"],
    [{ content_type: "mixed", url: "https://example.org" }, "link"],
    [{ content_type: "text", url: "https://example.org" }, "note"],
  ])("%j is a %s", (fields, kind) => {
    expect(captureKind(capture(fields))).toBe(kind);
  });

  it("decodes character references as text, leaving markup inert", () => {
    expect(decodeEntities("&lt;img src=x onerror=alert(1)&gt; &amp;&#39;&#x1F600;&bogus;")).toBe(
      "<img src=x onerror=alert(1)> &'\u{1F600}&bogus;",
    );
    expect(captureTitle(capture({ content: " Fish &amp; chips " }))).toBe("Fish & chips");
    expect(captureTitle(capture({ url: "https://www.news.example.org/a" }))).toBe("news.example.org");
    expect(captureTitle(capture({ url: "https://intranet/a" }))).toBe("Untitled bookmark");
  });

  it.each([
    ["https://example.org/a", "https://example.org/a"],
    ["http://example.org/a", null],
    ["http://127.0.0.1:8080/a", "http://127.0.0.1:8080/a"],
    ["javascript:alert(1)", null],
    ["data:text/html,<script>1</script>", null],
  ])("the link %j opens %j", (url, href) => {
    expect(captureHref({ url })).toBe(href);
  });

  it("labels the assistant's reference without brackets or bars, at most 72 characters", () => {
    expect(referenceLabel("a [b] | c\n d")).toBe("a b c d");
    expect(referenceLabel("x".repeat(73))).toBe(`${"x".repeat(69)}...`);
    expect(referenceLabel("x".repeat(72))).toBe("x".repeat(72));
  });

  it("keeps the readable entries of a list and drops the others", () => {
    const list = parseList(
      [{ id: "a" }, { content: "no id" }, 7, { id: 9, waypoints: ["x", 3] }],
      parseCapture,
      "bookmarks",
    );
    expect(list.map((c) => [c.id, c.waypoints])).toEqual([
      ["a", []],
      ["9", ["x"]],
    ]);
    expect(() => parseList({ id: "a" }, parseCapture, "bookmarks")).toThrow("not a list");
  });
});

describe("collections", () => {
  it("folds spellings of one tag into one automatic collection, titled by its first capitalised spelling", () => {
    const items = [
      capture({ waypoints: ["machine learning"] }),
      capture({ waypoints: ["Machine  Learning", "solo"] }),
      capture({ waypoints: ["rag", "lesson:v3:p:c:x"] }),
      capture({ waypoints: ["RAG ", "lesson:v3:p:c:x"] }),
      capture({ waypoints: ["llm apis"] }),
      capture({ waypoints: ["LLM apis"] }),
      capture({ waypoints: ["machine learning"] }),
    ];
    const shown = shownCollections([], items);
    expect(shown.map((c) => [c.key, c.title, c.members.length])).toEqual([
      ["wp:machine learning", "Machine Learning", 3],
      ["wp:llm apis", "LLM apis", 2],
      ["wp:rag", "RAG", 2],
    ]);
    expect(sharedTagCount(items)).toBe(3);
    expect(overlapCount(items)).toBe(7);
    expect(overlapCount([capture({ waypoints: ["a"] }), capture({ waypoints: ["b"] })])).toBe(0);
  });

  it("capitalises all-lower tags with the acronym table", () => {
    const items = [capture({ waypoints: ["gpus for ml"] }), capture({ waypoints: ["gpus for ml"] })];
    expect(shownCollections([], items)[0]?.title).toBe("GPUs For ML");
  });

  it("never makes an automatic collection of a tag a user collection uses, and skips empty ones", () => {
    const items = [capture({ waypoints: ["Papers"] }), capture({ waypoints: ["papers"] })];
    const mine = [
      { id: "g1", title: "My papers", waypoint: "PAPERS", plate_url: null, accent: null },
      { id: "g2", title: "Nothing yet", waypoint: "empty", plate_url: null, accent: null },
    ];
    expect(shownCollections(mine, items).map((c) => [c.key, c.madeBy, c.members.length])).toEqual([["g1", "you", 2]]);
  });

  it("keeps local collections only while the service lacks their tag", () => {
    const server = [{ id: "g1", title: "A", waypoint: "Alpha", plate_url: null, accent: null }];
    const local = [
      { id: "waypoint:alpha", title: "A", waypoint: "alpha ", plate_url: null, accent: null },
      { id: "waypoint:beta", title: "B", waypoint: "beta", plate_url: null, accent: null },
    ];
    const { merged, keptLocal } = mergeCollections(server, local);
    expect(merged.map((c) => c.id)).toEqual(["g1", "waypoint:beta"]);
    expect(keptLocal.map((c) => c.id)).toEqual(["waypoint:beta"]);
  });

  it("picks a plate by the 31-multiplier hash of the key", () => {
    expect(stringHash("")).toBe(0);
    expect(stringHash("ab")).toBe(97 * 31 + 98);
    // Past 2^32 the hash wraps, unsigned.
    expect(stringHash("wp:machine learning")).toBeLessThan(2 ** 32);
    expect(stringHash("wp:machine learning")).toBeGreaterThanOrEqual(0);
    expect(fallbackPlate("ab").url).toBe(`/avatars/plates/plate-${((97 * 31 + 98) % 6) + 1}.webp`);
  });
});

describe("search stemming", () => {
  it.each([
    ["boxes", ["boxe", "box"]],
    ["churches", ["churche", "church"]],
    ["papers", ["paper"]],
    ["glass", []],
    ["bus", []],
    ["cats", ["cat"]],
  ])("%s → %j", (word, forms) => {
    expect(singularForms(word)).toEqual(forms);
  });

  it("ranks title hits, then other hits, then word-by-word matches", () => {
    const box = capture({ content: "A box of old letters" });
    const titled = capture({ title: "Letters of note", content: "x" });
    const inBody = capture({ title: "Archive", content: "her letters of love" });
    const other = capture({ content: "nothing here" });
    const items = [box, titled, inBody, other];
    expect(textMatches(items, "boxes").map((c) => c.id)).toEqual([box.id]);
    expect(textMatches(items, "letters of").map((c) => c.id)).toEqual([titled.id, inBody.id, box.id]);
    expect(textMatches(items, "boxes letters").map((c) => c.id)).toEqual([box.id]);
    expect(textMatches(items, "  ")).toEqual([]);
  });

  it("does not search lesson tags", () => {
    const tagged = capture({ content: "x", waypoints: ["lesson:v3:secretpath:c:x"] });
    expect(textMatches([tagged], "secretpath")).toEqual([]);
  });

  it("lists service results first, the stored bookmark when there is one", () => {
    const stored = capture({ content: "stored copy" });
    const fromService = capture({ content: "service copy", image_url: "https://cdn.example.org/p.png", stale: true });
    const rows = searchRows([{ ...stored, content: "older" }, fromService], [stored, capture()], [stored]);
    expect(rows.map((r) => [r.capture.content, r.capture.image_url, r.outdated])).toEqual([
      ["stored copy", null, false],
      ["service copy", null, true],
      [null, null, false],
    ]);
  });
});

describe("the cover-art poll", () => {
  it("allows ten fetches for one set of collections without art, and starts again for a new set", async () => {
    const { PlatePollBudget } = await import("./useCollections");
    const budget = new PlatePollBudget();
    const taken = Array.from({ length: 12 }, () => budget.take("g1"));
    expect(taken.filter(Boolean)).toHaveLength(10);
    expect(taken.slice(10)).toEqual([false, false]);
    expect(budget.take("g1|g2")).toBe(true);
    expect(budget.take("")).toBe(false);
  });
});

describe("the voice recorder's choices", () => {
  it("asks for the first supported format", async () => {
    const { recordingType } = await import("./recorder");
    expect(recordingType((t) => t === "audio/mp4" || t === "audio/aac")).toBe("audio/mp4");
    expect(recordingType(() => false)).toBeUndefined();
  });

  it.each([
    [{ name: "NotAllowedError" }, "Microphone access is off. Allow it for this app, then try again."],
    [{ name: "SecurityError" }, "Microphone access is off. Allow it for this app, then try again."],
    [{ name: "NotFoundError" }, "Couldn't reach a microphone. Check your input device and try again."],
    [null, "Couldn't reach a microphone. Check your input device and try again."],
  ])("a %j failure reads %j", async (error, text) => {
    const { microphoneError } = await import("./recorder");
    expect(microphoneError(error)).toBe(text);
  });

  it.each([
    [
      { secure: false, hasMediaDevices: false, hasRecorder: false },
      "Recording needs a secure connection (https or localhost).",
    ],
    [{ secure: true, hasMediaDevices: true, hasRecorder: false }, "This browser can't record audio."],
    [{ secure: true, hasMediaDevices: true, hasRecorder: true }, null],
  ])("%j", async (env, text) => {
    const { recordingUnavailable } = await import("./recorder");
    expect(recordingUnavailable(env)).toBe(text);
  });
});

describe("the collections canvas", () => {
  it("lays a collection the same way every time, and another key another way", async () => {
    const { layPiles, scatter } = await import("./piles");
    const members = [
      capture({ content: "a" }),
      capture({ url: "https://example.org", content_type: "link" }),
      capture({ content: "c" }),
    ];
    const once = scatter("wp:ml", members);
    expect(scatter("wp:ml", members)).toEqual(once);
    expect(scatter("wp:rag", members).cards.map((c) => c.rotate)).not.toEqual(once.cards.map((c) => c.rotate));
    expect(layPiles([{ key: "wp:ml", members }]).piles[0]!.outline).toBe(
      layPiles([{ key: "wp:ml", members }]).piles[0]!.outline,
    );
  });

  it.each([
    [1, 1],
    [2, 2],
    [3, 2],
    [6, 2],
    [7, 3],
  ])("%i cards lie in %i columns, each card in the shortest", async (n, columns) => {
    const { columnCount, scatter } = await import("./piles");
    expect(columnCount(n)).toBe(columns);
    const cards = scatter(
      "k",
      Array.from({ length: n }, () => capture({ content: "x" })),
    ).cards;
    const cols = new Set(cards.map((c) => Math.round(c.x / 250)));
    expect(cols.size).toBe(columns);
  });

  it("puts two piles to a row and fits the whole plane within the zoom range", async () => {
    const { fitZoom, layPiles } = await import("./piles");
    const one = [capture({ content: "x" })];
    const { piles, w, h } = layPiles([
      { key: "a", members: one },
      { key: "b", members: one },
      { key: "c", members: one },
    ]);
    expect(piles.map((p) => [p.x > 0, p.y > 0])).toEqual([
      [false, false],
      [true, false],
      [false, true],
    ]);
    expect(fitZoom({ w: 10_000, h: 10_000 }, { w, h })).toBe(1);
    expect(fitZoom({ w: 100, h: 100 }, { w, h })).toBe(0.2);
  });
});
