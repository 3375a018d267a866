// The document reader in Chromium against the fake service's reading model: a selection saved
// as a private note and painted again after a reload, notes reloaded while painted, annotation
// polling that stops once the service is ready, the original web page in its sandboxed frame
// (painted by /reader-frame.js, deaf to other windows), and the original PDF's text layer.
import type { Frame, Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installReading } from "../../tests/fake-service/reading.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { makePdf } from "../../tests/fake-service/pdf-fixture.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "reader", "81c2d0e9aa"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

interface Anchor {
  exact: string;
  prefix: string | null;
  suffix: string | null;
}
interface Model {
  addDoc(fields: Record<string, unknown>): unknown;
  annotate(id: string, list: Array<Record<string, unknown>>, options?: Record<string, unknown>): unknown;
  keepWorking(id: string): void;
  addPeerNote(id: string, fields: Record<string, unknown>): unknown;
  addMyNote(id: string, fields: Record<string, unknown>): unknown;
  notes(id: string): {
    mine: Array<{
      id: string;
      anchor: Anchor;
      body: string;
      visibility: string;
      community_id: string | null;
      replies: unknown[];
    }>;
  };
  annotationReads: Map<string, number>;
  events: Array<{ id: string; body: unknown }>;
}

const TEXT =
  "The moon pulls the sea twice a day, and every harbour feels it. " +
  "Sailors who watch the moon learn the tide tables by heart.";

let page: Page;
let reading: Model;
let events: { push(event: unknown): void; streams: unknown[] };

beforeEach(async () => {
  fake.signIn({ token: TOKEN, user: USER });
  events = fake.eventStream("/api/events");
  reading = installReading(fake, { user: USER }) as Model;
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
});

async function open(path: string, width = 1280) {
  await page.setViewportSize({ width, height: 800 });
  await page.goto(`${fake.origin}${path}`);
  await page.locator('[data-component="Reader"]').waitFor();
}

/** Selects the first occurrence of `words` inside `root` (after `after` when given). */
async function select(where: Page | Frame, root: string, words: string, after = "") {
  await where.evaluate(
    ({ root, words, after }) => {
      const container = document.querySelector(root)!;
      const walker = document.createTreeWalker(container, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
        const from = after ? node.data.indexOf(after) : 0;
        if (from < 0) continue;
        const at = node.data.indexOf(words, from);
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + words.length);
        const selection = document.getSelection()!;
        selection.removeAllRanges();
        selection.addRange(range);
        document.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
        document.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }));
        return;
      }
      throw new Error(`"${words}" not found`);
    },
    { root, words, after },
  );
}

const marks = (where: Page | Frame, selector = "mark.reader-mark") =>
  where
    .locator(selector)
    .evaluateAll((list) => list.map((m) => [m.getAttribute("data-reader-id"), m.textContent, m.className]));

describe("the reading view", () => {
  it("saves a selection privately with its context, paints it after a reload, and repaints when notes change", async () => {
    reading.addDoc({ id: "d1", title: "Tides", url: "https://example.test/tides", markdown: `# Tides\n\n${TEXT}` });
    await open("/read/d1");
    const article = page.locator('[data-part="reader-text"]');
    await article.getByText("Sailors who watch").waitFor();
    // The title's repeat at the top of the text is dropped; the header carries the title.
    expect(await article.locator("h1").count()).toBe(0);
    expect(await page.locator("header h1").textContent()).toBe("Tides");

    await select(page, '[data-part="reader-text"]', "watch the moon");
    await page.locator('[data-component="ReaderSelectionToolbar"]').getByRole("button", { name: "Add note" }).click();
    const compose = page.locator('[data-component="ReaderComposeCard"]');
    await compose.getByText("Private until you publish it").waitFor();
    expect(await compose.locator("blockquote").textContent()).toBe("watch the moon");
    await compose.getByRole("button", { name: "Save privately" }).click();
    await expect.poll(() => compose.count()).toBe(0);

    const [saved] = reading.notes("d1").mine;
    const start = TEXT.indexOf("watch the moon");
    expect(saved).toMatchObject({
      anchor: {
        exact: "watch the moon",
        prefix: TEXT.slice(start - 32, start),
        suffix: TEXT.slice(start + 14, start + 14 + 32),
      },
      body: "",
      visibility: "private",
      community_id: null,
    });
    await expect.poll(() => marks(page)).toEqual([[saved!.id, "watch the moon", "reader-mark reader-mark-mine"]]);

    await page.reload();
    await page.locator('[data-component="Reader"]').waitFor();
    await expect.poll(() => marks(page)).toEqual([[saved!.id, "watch the moon", "reader-mark reader-mark-mine"]]);

    // Notes reloaded by the event stream while the text is painted: no error, both painted.
    await expect.poll(() => events.streams.length).toBeGreaterThan(0);
    const peer = reading.addPeerNote("d1", { anchor: { exact: "every harbour" }, author: "Grace" }) as { id: string };
    events.push({ type: "reading.notes.updated", doc_id: "d1" });
    await expect
      .poll(() => marks(page))
      .toEqual([
        [peer.id, "every harbour", "reader-mark reader-mark-public"],
        [saved!.id, "watch the moon", "reader-mark reader-mark-mine"],
      ]);
    expect(await page.getByText("Couldn't open this one.").count()).toBe(0);
    expect(await article.textContent()).toContain(TEXT);
  });

  it("paints a repeated quote where its context agrees and opens a note's card on a click", async () => {
    reading.addDoc({ id: "d2", title: "Moon", markdown: TEXT });
    reading.addMyNote("d2", { id: "n9", anchor: { exact: "the moon", prefix: "Sailors who watch " }, body: "Both!" });
    await open("/read/d2");
    await expect.poll(() => marks(page)).toEqual([["n9", "the moon", "reader-mark reader-mark-mine"]]);
    const mark = page.locator('mark[data-reader-id="n9"]');
    // The second "the moon", after "watch".
    expect(await mark.evaluate((m) => m.previousSibling?.textContent?.endsWith("watch "))).toBe(true);
    await mark.click();
    const card = page.locator('[data-component="ReaderNoteCard"]');
    await card.getByText("Both!").waitFor();
    expect(await card.textContent()).toContain("Only you");
    expect(await mark.getAttribute("class")).toContain("active");
    await page.keyboard.press("Escape");
    await expect.poll(() => card.count()).toBe(0);
  });

  it("polls annotations until the service is ready, then stops and paints them", async () => {
    reading.addDoc({ id: "d3", title: "Slow", markdown: TEXT });
    reading.annotate("d3", [{ id: "a1", anchor: { exact: "tide tables" }, body_md: "Print them." }], {
      workingReads: 2,
    });
    await page.clock.install();
    await open("/read/d3");
    await page.getByText("Sailors who watch").waitFor();
    await expect.poll(() => reading.annotationReads.get("d3")).toBe(1);
    await page.clock.runFor(5_000);
    await expect.poll(() => reading.annotationReads.get("d3")).toBe(2);
    await page.clock.runFor(5_000);
    await expect.poll(() => marks(page)).toEqual([["a1", "tide tables", "reader-mark reader-mark-pelloch"]]);
    await page.clock.runFor(60_000);
    expect(reading.annotationReads.get("d3")).toBe(3);

    // Opening an offered annotation tells the service once and shows it opened at once.
    await page.clock.resume();
    await page.locator('mark[data-reader-id="a1"]').click();
    await page.locator('[data-component="ReaderPellochCard"]').getByText("Print them.").waitFor();
    await expect.poll(() => reading.events).toEqual([{ id: "a1", body: { action: "opened" } }]);
    expect(await page.locator('mark[data-reader-id="a1"]').getAttribute("class")).toContain("opened");
  });

  it("lists the text's headings as contents, leaving out a repeat of the title, and jumps to one", async () => {
    const filler = Array.from({ length: 30 }, (_, i) => `Line ${i} of the passage.`).join("\n\n");
    reading.addDoc({
      id: "d4",
      title: "Tides",
      markdown: `## Tides\n\nWater is H<sub>2</sub>O<br>and E = mc<sup>2</sup>.\n\n${filler}\n\n## Why\n\n${filler}\n\n### Moon\n\n${filler}\n\n## How\n\n${filler}`,
    });
    await open("/read/d4");
    // The conversion's raw line breaks, superscripts and subscripts keep their meaning.
    const text = page.locator('[data-part="reader-text"]');
    await expect.poll(() => text.locator("sub, sup").allTextContents()).toEqual(["2", "2"]);
    expect(await text.textContent()).toContain("H2O and E = mc2.");
    const contents = page.locator('[data-component="ReaderTableOfContents"]');
    await expect.poll(() => contents.locator("li").allTextContents()).toEqual(["Why", "Moon", "How"]);
    await contents.getByRole("button", { name: "How" }).click();
    const how = page.locator('[data-part="reader-text"] :is(h2, h3, h4)', { hasText: /^How$/ });
    await expect.poll(() => how.evaluate((h) => Math.round(h.getBoundingClientRect().top))).toBeLessThan(120);
    await expect.poll(() => contents.locator('[aria-current="location"]').textContent()).toBe("How");
  });

  it("replies to a reader's note, shows the reply at once and keeps the service's one", async () => {
    reading.addDoc({ id: "d8", title: "Moon", markdown: TEXT });
    reading.addMyNote("d8", { id: "n8", anchor: { exact: "tide tables" }, body: "Old ones", visibility: "public" });
    await open("/read/d8");
    await page.locator('mark[data-reader-id="n8"]').click();
    const card = page.locator('[data-component="ReaderNoteCard"]');
    await card.getByRole("textbox", { name: "Reply" }).fill("Still good");
    await card.getByRole("button", { name: "Send" }).click();
    await card.getByText("Still good").waitFor();
    await expect.poll(() => reading.notes("d8").mine[0]!.replies).toMatchObject([{ body: "Still good", mine: true }]);
    await expect.poll(() => card.locator("[data-draft]").count()).toBe(0);
  });

  it("opens the note named in the address on arrival", async () => {
    reading.addDoc({ id: "d5", title: "Moon", markdown: TEXT });
    reading.addPeerNote("d5", { id: "p7", anchor: { exact: "tide tables" }, author: "Grace", body: "Mine are old" });
    await open("/read/d5?note=p7", 600);
    const card = page.locator('[data-component="ReaderNoteCard"]');
    await card.getByText("Mine are old").waitFor();
    expect(await card.textContent()).toContain("Grace");
  });

  it.each([
    ["an in-app return path with its label", "/settings", "Settings", "Settings", "/settings"],
    ["a return path to another host refused", "//evil.test/x", "Evil", "Back", "/social"],
    ["a backslash return path refused", "/\\evil.test/x", "Evil", "Back", "/social"],
  ])("goes back by %s", async (_name, returnTo, label, shown, landing) => {
    reading.addDoc({ id: "d6", title: "Moon", markdown: TEXT });
    await open("/read/d6");
    // Navigation state as a caller leaves it, on the session's first page.
    await page.evaluate(
      ({ returnTo, label }) =>
        history.replaceState({ usr: { readerReturnTo: returnTo, readerReturnLabel: label }, key: "k0", idx: 0 }, ""),
      { returnTo, label },
    );
    await page.reload();
    const back = page.getByRole("button", { name: shown, exact: true }).first();
    await back.click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe(landing);
  });

  it("on a very wide screen shows the notes in the margin, beside their passages, and opens no card", async () => {
    reading.addDoc({ id: "d7", title: "Moon", markdown: TEXT });
    reading.addMyNote("d7", { id: "n1", anchor: { exact: "The moon pulls" }, body: "Gravity" });
    reading.annotate("d7", [{ id: "a1", anchor: { exact: "tide tables" }, body_md: "Print **them**." }]);
    await open("/read/d7", 1920);
    const margin = page.locator('[data-component="ReaderMarginNotes"]');
    await margin.getByText("Gravity").waitFor();
    const expand = margin.getByRole("button", { name: "Expand Pelloch's note" });
    await expand.waitFor();
    expect(await margin.getByText("Print").count()).toBe(0);

    await expand.focus();
    await page.keyboard.press("Enter");
    await margin.locator("strong").getByText("them").waitFor();
    await expect.poll(() => reading.events.map((e) => e.id)).toEqual(["a1"]);
    expect(await page.locator('[data-component="ReaderPellochCard"], [data-component="ReaderNoteCard"]').count()).toBe(
      0,
    );

    // Each entry sits at or below its passage, in the passages' order.
    const placed = await page.evaluate(() => {
      const column = document.querySelector('[data-part="reader-text"]')!.getBoundingClientRect().top;
      return ["n1", "a1"].map((id) => {
        const mark = document.querySelector(`mark[data-reader-id="${id}"]`)!.getBoundingClientRect().top - column;
        const entry = document.querySelector(`[data-entry="${id}"]`)!.getBoundingClientRect().top - column;
        return entry >= mark - 1;
      });
    });
    expect(placed).toEqual([true, true]);
    await page.locator('mark[data-reader-id="n1"]').click();
    await expect.poll(() => margin.locator('[data-entry="n1"]').getAttribute("data-active")).toBe("");
    expect(await page.locator('[data-component="ReaderNoteCard"]').count()).toBe(0);
  });

  it("runs one action of a margin entry at a time, however fast it is pressed", async () => {
    reading.addDoc({ id: "d9", title: "Moon", markdown: TEXT });
    reading.addMyNote("d9", { id: "n1", anchor: { exact: "The moon pulls" }, body: "Gravity" });
    fake.on("PATCH", "/api/reading/notes/n1", {
      delayMs: 400,
      json: {
        id: "n1",
        anchor: { exact: "The moon pulls", prefix: null, suffix: null },
        body: "Gravity",
        visibility: "public",
        community_id: null,
        replies: [],
      },
    });
    await open("/read/d9", 1920);
    const publish = page.locator('[data-component="ReaderMarginNotes"]').getByRole("button", { name: "Publish" });
    await publish.waitFor();
    const answered = page.waitForResponse((r) => r.url().endsWith("/api/reading/notes/n1"));
    await publish.evaluate((button: HTMLElement) => {
      button.click();
      button.click();
    });
    // Two presses in one go would both be on their way before the first answer.
    await answered;
    expect(fake.requests("PATCH", "/api/reading/notes/n1")).toHaveLength(1);
  });

  it("offers the group's other members while a note is typed, and keeps the chosen mention", async () => {
    reading.addDoc({ id: "d10", title: "Tides", markdown: TEXT });
    fake.on("GET", "/api/communities", { json: [{ id: "g1", name: "Tango", membership_status: "active" }] });
    fake.on("GET", "/api/communities/g1/members", {
      json: [
        { user_id: "u1", user: { id: "u1", username: "ada", display_name: "Ada" }, status: "active" },
        { user_id: "u2", user: { id: "u2", username: "grace", display_name: "Grace" }, status: "active" },
        { user_id: "u3", user: { id: "u3", username: "gregor", display_name: "Gregor" }, status: "removed" },
      ],
    });
    await open("/read/d10?community=g1");
    await page.locator('[data-part="reader-text"]').getByText("Sailors who watch").waitFor();
    await select(page, '[data-part="reader-text"]', "watch the moon");
    await page.locator('[data-component="ReaderSelectionToolbar"]').getByRole("button", { name: "Add note" }).click();
    const compose = page.locator('[data-component="ReaderComposeCard"]');
    await compose.getByRole("textbox", { name: "Note" }).pressSequentially("Ask @");
    const offered = compose.getByRole("listbox", { name: "Members to mention" });
    await expect
      .poll(() => offered.getByRole("option").evaluateAll((o) => o.map((e) => e.getAttribute("data-handle"))))
      .toEqual(["grace"]);
    await page.keyboard.type("gr");
    await page.keyboard.press("Enter");
    await page.keyboard.type("about this");
    expect(await compose.getByRole("textbox", { name: "Note" }).inputValue()).toBe("Ask @grace about this");
    await compose.getByRole("button", { name: "Save privately" }).click();
    await expect
      .poll(() => reading.notes("d10").mine.map((n: { body: string }) => n.body))
      .toEqual(["Ask @grace about this"]);
  });

  it("says so when the document cannot be opened", async () => {
    await open("/read/missing");
    await page.getByText("Couldn't open this one.").waitFor();
    expect(await page.getByRole("button", { name: "Back" }).count()).toBe(1);
  });
});

describe("the notes and contents by width", () => {
  const MARKDOWN = [
    "Intro line about tides.",
    "",
    "## Gravity",
    "",
    "The moon pulls every harbour twice a day.",
    "",
    ...Array.from({ length: 12 }, (_, i) => `Filler paragraph ${i + 1} about the open sea and its long swell.\n`),
    "## Coastlines",
    "",
    "Bays shape how high the water climbs.",
    "",
    ...Array.from({ length: 12 }, (_, i) => `Closing paragraph ${i + 1} about estuaries and their mud flats.\n`),
  ].join("\n");

  it("on a phone: the standalone reader at the default width, contents and notes in one sheet", async () => {
    reading.addDoc({ id: "s1", title: "Tides", markdown: MARKDOWN });
    await open("/read/s1", 360);
    await page.getByText("The moon pulls every harbour").waitFor();
    expect(await page.locator('[data-component="ContentSheet"]').getAttribute("data-content-size")).toBe("DEFAULT");
    expect(await page.locator('[data-component="ReaderTableOfContents"]').count()).toBe(0);
    await page.getByRole("button", { name: "Contents & notes" }).click();
    const sheet = page.getByRole("dialog", { name: "Contents & notes" });
    await sheet.getByText("Select a passage to add your first note.").waitFor();
    await sheet.getByRole("button", { name: "Coastlines" }).click();
    await expect.poll(() => sheet.count()).toBe(0);
    await expect
      .poll(() =>
        page.getByRole("heading", { name: "Coastlines" }).evaluate((h) => Math.round(h.getBoundingClientRect().top)),
      )
      .toBeLessThan(120);
    expect(await page.getByRole("heading", { name: "Coastlines" }).evaluate((h) => h.style.scrollMarginTop)).toBe(
      "88px",
    );

    // With a note, the sheet lists it, and choosing it opens its card at once.
    reading.addMyNote("s1", { id: "n9", anchor: { exact: "every harbour" }, body: "Twice, really?" });
    await page.reload();
    await page.locator('mark.reader-mark[data-reader-id="n9"]').waitFor();
    await page.getByRole("button", { name: "Contents & notes" }).click();
    await page
      .getByRole("dialog", { name: "Contents & notes" })
      .getByRole("button", { name: /Twice, really\?/ })
      .click();
    await page.locator('[data-component="ReaderNoteCard"]').waitFor();
  });

  it.each([
    [900, "strip"],
    [1280, "side"],
  ])("at %i px the notes index stands as a %s", async (width, layout) => {
    reading.addDoc({ id: "s2", title: "Tides", markdown: MARKDOWN });
    reading.addMyNote("s2", { id: "n8", anchor: { exact: "Bays shape" }, body: "Funnels" });
    await open("/read/s2", width);
    const index = page.locator('[data-component="ReaderNotesIndex"]');
    await index.waitFor();
    expect(await index.getAttribute("data-layout")).toBe(layout);
    expect(await index.count()).toBe(1);
    await page.locator('[data-component="ReaderTableOfContents"]').waitFor();
    expect(await page.getByRole("button", { name: "Contents & notes" }).count()).toBe(0);
    // The strip sits above the text, the side list beside it.
    const [indexBox, textBox] = await Promise.all([
      index.boundingBox(),
      page.locator('[data-part="reader-text"]').boundingBox(),
    ]);
    if (layout === "strip") expect(indexBox!.y + indexBox!.height).toBeLessThanOrEqual(textBox!.y);
    else expect(indexBox!.x).toBeGreaterThanOrEqual(textBox!.x + textBox!.width);
  });
});

describe("the original web page", () => {
  const PAGE =
    "<article><h2>Harbours</h2><p>The harbour wall holds the tide back.</p>" +
    "<h2>Boats</h2><p>Boats wait for the water.</p></article>";

  async function openOriginal(width?: number, html = PAGE): Promise<Frame> {
    reading.addDoc({
      id: "w1",
      title: "Harbour",
      source_format: "web",
      markdown: "The harbour wall holds the tide back.",
      frameHtml: html,
    });
    reading.addPeerNote("w1", { id: "p1", anchor: { exact: "harbour wall" }, author: "Grace" });
    await open("/read/w1", width);
    await page.getByRole("button", { name: "Original" }).click();
    const element = page.locator('iframe[data-component="SourceOriginalFrame"]');
    await element.waitFor();
    const frame = (await element.elementHandle())!.contentFrame();
    return (await frame)!;
  }

  it("runs in a frame without same-origin access, painted by the frame script", async () => {
    const frame = await openOriginal();
    const sandbox = await page.locator('iframe[data-component="SourceOriginalFrame"]').getAttribute("sandbox");
    expect(sandbox?.split(/\s+/)).not.toContain("allow-same-origin");
    expect(sandbox?.split(/\s+/)).toContain("allow-scripts");
    await expect
      .poll(() => marks(frame, "mark.orrivale-reader-mark"))
      .toEqual([["p1", "harbour wall", "orrivale-reader-mark kind-public"]]);
    expect(await frame.locator("#orrivale-reader-frame-styles").count()).toBe(1);
    const contents = page.locator('[data-component="ReaderTableOfContents"]');
    await expect.poll(() => contents.locator("li").allTextContents()).toEqual(["Harbours", "Boats"]);
    // The framed page has an opaque origin: it cannot reach the reader's storage or document.
    expect(await frame.evaluate(() => origin)).toBe("null");
  });

  it("on a wide screen keeps the notes in the margin beside their words in the frame, as the frame scrolls", async () => {
    const frame = await openOriginal(1920, `<div style="height:900px"></div>${PAGE}<div style="height:2000px"></div>`);
    await expect.poll(() => marks(frame, "mark.orrivale-reader-mark")).toHaveLength(1);
    const entry = page.locator('[data-component="ReaderMarginNotes"] [data-entry="p1"]');
    const frameBox = (await page.locator('iframe[data-component="SourceOriginalFrame"]').boundingBox())!;
    const markTop = () => frame.locator("mark.orrivale-reader-mark").evaluate((m) => m.getBoundingClientRect().top);
    const beside = async () => (await entry.boundingBox())!.y - (frameBox.y + (await markTop()));
    await expect.poll(async () => Math.abs(await beside())).toBeLessThan(4);
    const before = (await entry.boundingBox())!.y;
    await frame.evaluate(() => window.scrollTo(0, 400));
    await expect.poll(async () => Math.round(before - (await entry.boundingBox())!.y)).toBe(400);
    expect(Math.abs(await beside())).toBeLessThan(4);
    // The margin shows the note: no card opens over the frame.
    await frame.locator("mark.orrivale-reader-mark").click();
    await expect.poll(() => entry.getAttribute("data-active")).toBe("");
    expect(await page.locator('[data-component="ReaderNoteCard"]').count()).toBe(0);
  });

  it("reports the frame's scrolling a few times a second at most, ending with where it stopped", async () => {
    const frame = await openOriginal(1280, `${PAGE}<div style="height:4000px"></div>`);
    await expect.poll(() => marks(frame, "mark.orrivale-reader-mark")).toHaveLength(1);
    // Every report the frame posts to the page, as it posts it.
    await frame.evaluate(() => {
      const sent: Array<{ type: string; scrollTop?: number; at: number }> = [];
      (window as unknown as { sent: typeof sent }).sent = sent;
      const post = MessagePort.prototype.postMessage;
      MessagePort.prototype.postMessage = function (this: MessagePort, data: unknown, ...rest: unknown[]) {
        const message = data as { type: string; scrollTop?: number };
        if (message?.type === "scroll") sent.push({ ...message, at: performance.now() });
        return (post as (...a: unknown[]) => void).call(this, data, ...rest);
      } as typeof post;
    });
    const scrolled = await frame.evaluate(async () => {
      const began = performance.now();
      for (let top = 20; top <= 600; top += 20) {
        window.scrollTo(0, top);
        await new Promise((r) => requestAnimationFrame(r));
      }
      return performance.now() - began;
    });
    await page.waitForTimeout(300);
    const sent = await frame.evaluate(
      () => (window as unknown as { sent: Array<{ scrollTop: number; at: number }> }).sent,
    );
    // Thirty scrolls over `scrolled` ms: one report per 100 ms window at most, the last at 600.
    expect(sent.length).toBeGreaterThan(0);
    expect(sent.length).toBeLessThanOrEqual(Math.ceil(scrolled / 100) + 1);
    for (let i = 1; i < sent.length; i++) expect(sent[i]!.at - sent[i - 1]!.at).toBeGreaterThanOrEqual(95);
    expect(sent.at(-1)!.scrollTop).toBe(600);
  });

  it("reveals a note chosen in the index inside the frame, and opens its card from the frame's answer", async () => {
    const frame = await openOriginal();
    await expect.poll(() => marks(frame, "mark.orrivale-reader-mark")).toHaveLength(1);
    expect(await page.locator('[data-component="ReaderNoteCard"]').count()).toBe(0);
    await page.locator('[data-component="ReaderNotesIndex"]').getByRole("button", { name: /Grace/ }).click();
    // The frame scrolls its mark into view and reports it back as a click on the mark.
    await page.locator('[data-component="ReaderNoteCard"]').getByText("Grace").waitFor();
  });

  it("keeps the frame on its page: an outside link opens a new window without an opener", async () => {
    const frame = await openOriginal();
    await expect.poll(() => marks(frame, "mark.orrivale-reader-mark")).toHaveLength(1);
    const before = frame.url();
    const popup = page.waitForEvent("popup");
    await frame.evaluate((target) => {
      const link = document.createElement("a");
      link.href = target;
      link.textContent = "elsewhere";
      document.body.appendChild(link);
      link.click();
    }, `${fake.origin}/privacy.html`);
    const opened = await popup;
    expect(await opened.evaluate(() => window.opener)).toBeNull();
    expect(frame.url()).toBe(before);
    await opened.close();
  });

  it("ignores a forged selection from another window and takes the frame's own", async () => {
    const frame = await openOriginal();
    await expect.poll(() => marks(frame, "mark.orrivale-reader-mark")).toHaveLength(1);
    await page.evaluate(async () => {
      const forged = {
        source: "orrivale-reader-frame",
        type: "selection",
        anchor: { exact: "forged words", prefix: null, suffix: null },
        rect: { centerX: 100, top: 100 },
      };
      const other = document.createElement("iframe");
      document.body.appendChild(other);
      other.contentWindow!.parent.postMessage(forged, "*");
      window.postMessage(forged, "*");
      // Messages are delivered in order: once this one arrives, the forged ones were handled.
      await new Promise<void>((resolve) => {
        const done = (e: MessageEvent) =>
          e.data === "barrier" && (window.removeEventListener("message", done), resolve());
        window.addEventListener("message", done);
        window.postMessage("barrier", "*");
      });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      other.remove();
    });
    expect(await page.locator('[data-component="ReaderSelectionToolbar"]').count()).toBe(0);

    await select(frame, "article", "holds the tide");
    await page.locator('[data-component="ReaderSelectionToolbar"]').getByRole("button", { name: "Add note" }).click();
    const compose = page.locator('[data-component="ReaderComposeCard"]');
    expect(await compose.locator("blockquote").textContent()).toBe("holds the tide");
    await compose.getByRole("button", { name: "Save privately" }).click();
    await expect.poll(() => reading.notes("w1").mine.map((n) => n.anchor.exact)).toEqual(["holds the tide"]);
    await expect
      .poll(() => marks(frame, "mark.orrivale-reader-mark"))
      .toContainEqual([reading.notes("w1").mine[0]!.id, "holds the tide", "orrivale-reader-mark kind-mine"]);
  });
});

describe("the original PDF", () => {
  const PDF = [{ width: 612, height: 792, text: "Tidal energy is steady and predictable" }];

  it("opens on the original on a wide screen and paints notes on its text layer", async () => {
    reading.addDoc({
      id: "p1",
      title: "Energy",
      source_format: "pdf",
      markdown: "Tidal energy is steady and predictable",
      pdf: PDF,
    });
    reading.addMyNote("p1", { id: "n1", anchor: { exact: "energy is steady" } });
    await open("/read/p1");
    await expect.poll(() => page.locator('[data-component="Reader"]').getAttribute("data-view")).toBe("original");
    await page.locator('[data-component="PdfDocumentReader"]').waitFor();
    await expect
      .poll(
        () =>
          page
            .locator('[data-component="PdfDocumentReader"] mark.reader-mark')
            .evaluateAll((l) => l.map((m) => m.getAttribute("data-reader-id"))),
        { timeout: 15_000 },
      )
      .toContain("n1");
  });

  it.each([
    { name: "its own address", original: "/api/files/own.pdf", framePath: null, read: "/api/files/own.pdf" },
    { name: "the frame's address", original: null, framePath: "/api/files/framed.pdf", read: "/api/files/framed.pdf" },
    { name: "the service's file", original: null, framePath: null, read: "/api/reading/docs/p3/original" },
    {
      name: "the service's file, not an address off this machine",
      original: "http://elsewhere.test/x.pdf",
      framePath: null,
      read: "/api/reading/docs/p3/original",
    },
  ])("reads the original from $name", async ({ original, framePath, read }) => {
    const bytes = makePdf(PDF);
    for (const path of ["/api/files/own.pdf", "/api/files/framed.pdf"])
      fake.on("GET", path, { headers: { "Content-Type": "application/pdf" }, body: bytes });
    reading.addDoc({
      id: "p3",
      title: "Energy",
      source_format: "pdf",
      markdown: "Tidal energy is steady and predictable",
      pdf: PDF,
      original_url: original?.startsWith("/") ? `${fake.origin}${original}` : original,
      framePath,
    });
    await open("/read/p3");
    await page
      .locator('[data-component="PdfDocumentReader"] .textLayer')
      .getByText("Tidal energy is steady and predictable")
      .waitFor({ timeout: 15_000 });
    const reads = ["/api/files/own.pdf", "/api/files/framed.pdf", "/api/reading/docs/p3/original"].filter(
      (path) => fake.requests("GET", path).length > 0,
    );
    expect(reads).toEqual([read]);
    expect(fake.requests("GET", "/api/reading/docs/p3/frame")).toHaveLength(original?.startsWith("/") ? 0 : 1);
  });

  it("opens on the reading view when a group reads along", async () => {
    reading.addDoc({
      id: "p2",
      title: "Energy",
      source_format: "pdf",
      markdown: [
        "Tidal energy",
        "",
        "## Contents",
        "",
        "| Section | Page |",
        "| --- | --- |",
        '| <a href="#block-2-1">Turbines</a> | 2 |',
        '| <a href="#block-3-1">Storage</a> | 3 |',
        "",
        "## Turbines",
        "",
        "## Storage",
      ].join("\n"),
      pdf: PDF,
    });
    fake.on("GET", "/api/communities", { json: [{ id: "g1", name: "Tango", membership_status: "active" }] });
    await open("/read/p2?community=g1");
    await page.getByText("Reading with Tango").waitFor();
    // The converted contents link to their headings.
    const text = page.locator('[data-part="reader-text"]');
    await text.locator('a[href="#block-3-1"]').waitFor();
    expect(await text.locator("#block-3-1").textContent()).toBe("Storage");
    await page.getByText("Tidal energy").first().waitFor();
    expect(await page.locator('[data-component="Reader"]').getAttribute("data-view")).toBe("reading");
  });
});
