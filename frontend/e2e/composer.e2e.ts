// The chat composers in a real browser against the fake service: the emoji shortcode list, member
// suggestions, the Enter rule while an input method composes, pasted pictures, drafts of text and
// files across a reload, the assistant's send path (quotes, uploads that fail and succeed),
// dictation through a fake recorder and the browser recognition fallback, and the report dialog.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, waitFor } from "./harness";
import { fakeMicrophone } from "./fake-audio";

useBrowserSuite();

let page: Page;

async function open(query = ""): Promise<void> {
  await page.goto(`${fake.origin}/__e2e/composer.html${query}`);
  await page.waitForFunction(() => document.body.dataset.ready === "1");
}

const field = () => page.locator('[data-component="ChatTextAndActions"] textarea');
const sent = () =>
  page.evaluate(() => window.__orr.sent as Array<{ text: string; files?: unknown[]; attachments?: unknown[] }>);
const chips = () => page.locator('[data-component="StagedFileChip"]');

/** Pastes a small PNG into the focused field, as a screenshot paste does. */
async function pastePicture(name = "shot.png"): Promise<void> {
  await page.evaluate((fileName) => {
    const bytes = Uint8Array.from(
      atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="),
      (c) => c.charCodeAt(0),
    );
    const data = new DataTransfer();
    data.items.add(new File([bytes], fileName, { type: "image/png" }));
    const target = document.querySelector('[data-component="ChatTextAndActions"] textarea')!;
    target.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, name);
}

beforeEach(async () => {
  page = await context.newPage();
});

describe("the shortcode list", () => {
  it("offers up to six emoji for ':sm', inserts the chosen one with a blank, and stays shut after Escape until a new colon", async () => {
    await open();
    await field().click();
    await page.keyboard.type("hi :sm");
    const options = page.getByRole("option");
    await options.first().waitFor();
    const labels = await options.locator(".type-label-sm").allTextContents();
    expect(labels.length).toBeGreaterThan(0);
    expect(labels.length).toBeLessThanOrEqual(6);
    for (const label of labels) expect(label).toMatch(/^:sm/);
    const first = (await options.first().textContent())!.replace(/:.*$/, "");
    await page.keyboard.press("Enter");
    expect(await field().inputValue()).toBe(`hi ${first} `);
    expect(await sent()).toEqual([]);

    await page.keyboard.type(":sm");
    await options.first().waitFor();
    await page.keyboard.press("Escape");
    await page.keyboard.type("il");
    await page.waitForTimeout(50);
    expect(await options.count()).toBe(0);
    await page.keyboard.type(" :smi");
    await options.first().waitFor();
  });
});

describe("the screen's custom emojis", () => {
  it("are suggested by name with their picture and inserted as their shortcode", async () => {
    await open();
    await field().click();
    await page.keyboard.type(":party_c");
    const first = page.getByRole("option").first();
    await first.waitFor();
    expect(await first.locator(".type-label-sm").textContent()).toBe(":party_cat:");
    expect(await first.locator("img").getAttribute("src")).toBe("/__e2e/party-cat.png");
    await page.keyboard.press("Enter");
    expect(await field().inputValue()).toBe(":party_cat: ");
  });
});

describe("the shortcode list's place", () => {
  const gaps = () =>
    page.evaluate(() => {
      const list = document.querySelector('[data-component="EmojiSuggestions"]')!.getBoundingClientRect();
      const input = document.querySelector('[data-component="ChatTextAndActions"] textarea')!.getBoundingClientRect();
      return {
        placement: document.querySelector('[data-component="EmojiSuggestions"]')!.getAttribute("data-placement"),
        above: Math.round(input.top - list.bottom),
        below: Math.round(list.top - input.bottom),
      };
    });

  const placedAt = (placement: string) =>
    page.waitForFunction(
      (p) => document.querySelector('[data-component="EmojiSuggestions"]')?.getAttribute("data-placement") === p,
      placement,
    );

  it("sits 4 px above the field when there is room, else 4 px below, and follows the field as the page scrolls", async () => {
    await open("?above=420&tall");
    await field().click();
    await page.keyboard.type(":sm");
    await page.getByRole("option").first().waitFor();
    expect(await gaps()).toMatchObject({ placement: "top-start", above: 4 });
    // Scrolled until the field nears the top: no room above any more.
    await page.evaluate(() => window.scrollTo(0, 400));
    await placedAt("bottom-start");
    expect(await gaps()).toMatchObject({ below: 4 });
    await page.evaluate(() => window.scrollTo(0, 100));
    await placedAt("top-start");
    expect(await gaps()).toMatchObject({ above: 4 });
  });
});

describe("member suggestions", () => {
  it("ranks handle prefixes before name prefixes and leaves out clashing derived handles", async () => {
    await open("?kind=mentions");
    await page.getByLabel("Message").click();
    await page.keyboard.type("hey @al");
    const list = page.getByRole("listbox", { name: "Members to mention" });
    await list.waitFor();
    expect(await list.getByRole("option").evaluateAll((els) => els.map((e) => e.getAttribute("data-handle")))).toEqual([
      "alex",
      "zoe",
      "kal",
    ]);
    await list.getByRole("option").first().click();
    expect(await page.getByLabel("Message").inputValue()).toBe("hey @alex ");
  });
});

describe("keys, pastes and drafts", () => {
  it("Enter sends, but not while an input method composes", async () => {
    await open();
    await field().click();
    await page.keyboard.type("こんにちは");
    for (const init of [{ isComposing: true }, { keyCode: 229 }]) {
      await field().evaluate(
        (el, i) =>
          el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true, ...i })),
        init,
      );
    }
    await page.waitForTimeout(50);
    expect(await sent()).toEqual([]);
    await page.keyboard.press("Shift+Enter");
    expect(await sent()).toEqual([]);
    await page.keyboard.press("Enter");
    await waitFor(() => true);
    expect(await sent()).toEqual([{ text: "こんにちは", files: [] }]);
    expect(await field().inputValue()).toBe("");
  });

  it("a pasted picture becomes a chip and no text; text and files come back after a reload", async () => {
    await open();
    await field().click();
    await page.keyboard.type("draft words");
    await pastePicture();
    await chips().first().waitFor();
    expect(await field().inputValue()).toBe("draft words");
    expect(await chips().getAttribute("data-file-name")).toBe("shot.png");
    // Its thumbnail zooms in the lightbox.
    await page.getByRole("button", { name: "Preview shot.png" }).click();
    const zoomed = page.getByRole("dialog", { name: "shot.png" });
    expect(await zoomed.locator("img").getAttribute("src")).toMatch(/^(data|blob):/);
    await page.getByRole("button", { name: "Close image" }).click();
    await zoomed.waitFor({ state: "detached" });
    await page.waitForTimeout(200);
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === "1");
    await chips().first().waitFor();
    expect(await field().inputValue()).toBe("draft words");
    expect(await chips().count()).toBe(1);
    await page.keyboard.press("Tab");
    await field().click();
    await page.keyboard.press("Enter");
    await waitFor(() => true);
    expect(await sent()).toEqual([{ text: "draft words", files: [{ name: "shot.png", type: "image/png", size: 70 }] }]);
    // A sent message leaves no draft behind.
    await page.waitForTimeout(200);
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === "1");
    await page.waitForTimeout(200);
    expect(await field().inputValue()).toBe("");
    expect(await chips().count()).toBe(0);
  });
});

describe("the assistant's send path", () => {
  it("a failed upload keeps text and files with 'Attachment failed'; the next try sends the quote, the text and the file", async () => {
    let uploads = 0;
    fake.on("POST", "/api/files/upload", () => {
      uploads += 1;
      return uploads === 1
        ? { status: 500, json: { detail: "The store is full." } }
        : { json: { file_id: "f1", filename: "shot.png", content_type: "image/png", size: 68 } };
    });
    await open("?kind=assistant&quote=" + encodeURIComponent("Line one\nLine two"));
    expect(await field().getAttribute("placeholder")).toBe("Ask Pelloch...");
    await field().click();
    await page.keyboard.type("What do you think?");
    await pastePicture();
    await chips().first().waitFor();
    await page.keyboard.press("Enter");
    const notice = page.locator('[data-component="ComposerNotice"]');
    await notice.waitFor();
    expect(await notice.locator("p").allTextContents()).toEqual(["Attachment failed", "The store is full."]);
    expect(await field().inputValue()).toBe("What do you think?");
    expect(await chips().count()).toBe(1);
    expect(await sent()).toEqual([]);

    await page.getByRole("button", { name: "Send" }).click();
    await waitFor(() => uploads === 2);
    await page.waitForFunction(() => (window.__orr.sent as unknown[]).length === 1);
    expect(await sent()).toEqual([
      {
        text: "> Line one\n> Line two\n\nWhat do you think?",
        attachments: [{ file_id: "f1", filename: "shot.png", content_type: "image/png", size: 68 }],
      },
    ]);
    expect(await field().inputValue()).toBe("");
    expect(await page.locator('[data-component="ComposerQuote"]').count()).toBe(0);
    const upload = fake.requests("POST", "/api/files/upload")[1]!;
    expect(upload.headers["content-type"]).toMatch(/^multipart\/form-data/);
    expect(upload.body).toContain('name="file"; filename="shot.png"');
  });

  it("a quote with an empty field sends nothing", async () => {
    await open("?kind=assistant&quote=Only%20a%20quote");
    await field().click();
    await page.keyboard.press("Enter");
    // With nothing to send, the card layout offers dictation where Send would be.
    expect(await page.getByRole("button", { name: "Send" }).count()).toBe(0);
    await page.waitForTimeout(100);
    expect(await sent()).toEqual([]);
    expect(await page.locator('[data-component="ComposerQuote"]').count()).toBe(1);
  });
});

describe("dictation", () => {
  const fakeAudio = (options: { recognition: boolean }) => fakeMicrophone(page, options);

  const dictate = () => page.getByRole("button", { name: "Dictate" });
  const stopDictation = () => page.getByRole("button", { name: "Stop dictation" });

  it("drops a recording under 1,000 bytes, transcribes a longer one after the kept text", async () => {
    fake.on("POST", "/api/transcription/transcribe", { json: { text: "hello there" } });
    await fakeAudio({ recognition: false });
    await open("?kind=assistant");
    await field().click();
    await page.keyboard.type("Note:  ");
    await page.evaluate(() => ((window as unknown as Record<string, unknown>).__recordBytes = 999));
    // The kit's icons, not glyphs that need an emoji font.
    const glyph = (b: HTMLElement) => ({ text: b.textContent, icon: b.querySelector("svg") !== null });
    expect(await dictate().evaluate(glyph)).toEqual({ text: "", icon: true });
    await dictate().click();
    expect(await stopDictation().evaluate(glyph)).toEqual({ text: "", icon: true });
    expect(await field().getAttribute("placeholder")).toBe("Listening - speak, then tap stop");
    expect(await page.locator('[data-component="DictationStatus"]').textContent()).toBe("Listening…");
    await stopDictation().click();
    await page.waitForTimeout(150);
    expect(fake.requests("POST", "/api/transcription/transcribe")).toHaveLength(0);

    await page.evaluate(() => ((window as unknown as Record<string, unknown>).__recordBytes = 4000));
    await dictate().click();
    await stopDictation().click();
    await page.waitForFunction(() => document.querySelector("textarea")?.value === "Note: hello there");
    const request = fake.requests("POST", "/api/transcription/transcribe")[0]!;
    expect(request.body).toContain('filename="dictation.webm"');
  });

  it("after a quota answer the browser's recognition takes over without asking the service again", async () => {
    fake.on("POST", "/api/transcription/transcribe", {
      status: 429,
      json: { detail: { code: "voice_budget_exceeded", message: "You used your voice minutes." } },
    });
    await fakeAudio({ recognition: true });
    await open("?kind=assistant");
    await field().click();
    await dictate().click();
    await stopDictation().click();
    const status = page.locator('[data-component="DictationStatus"]');
    await page.waitForFunction(() =>
      document.querySelector('[data-component="DictationStatus"]')?.textContent?.startsWith("Voice quota"),
    );
    expect(await status.textContent()).toBe(
      "Voice quota reached - switched to your browser's dictation. Tap the mic and say that again.",
    );
    await dictate().click();
    await page.waitForFunction(() => document.querySelector("textarea")?.value === "said in the browser");
    expect(fake.requests("POST", "/api/transcription/transcribe")).toHaveLength(1);
    expect(await page.evaluate(() => (window as unknown as Record<string, unknown>).__recognitions)).toBe(1);
  });
});

describe("the report dialog", () => {
  it("sends the chosen reason and thanks the reporter", async () => {
    fake.on("POST", "/api/reports", { status: 204 });
    fake.once("POST", "/api/reports", { status: 400, json: { detail: "Already reported." } });
    await open("?kind=report");
    const dialog = page.getByRole("dialog");
    expect(await dialog.getByRole("heading").textContent()).toBe("Report this message");
    await dialog.getByRole("button", { name: "Hate speech" }).click();
    await dialog.getByRole("alert").waitFor();
    expect(await dialog.getByRole("alert").textContent()).toBe("Already reported.");
    await dialog.getByRole("button", { name: "Spam or scam" }).click();
    await page.getByRole("heading", { name: "Report sent" }).waitFor();
    expect(await dialog.innerText()).toContain("Thanks. We review every report, usually within 24 hours.");
    expect(fake.requests("POST", "/api/reports").map((r) => JSON.parse(r.body).reason)).toEqual([
      "Hate speech",
      "Spam or scam",
    ]);
    await dialog.getByRole("button", { name: "Done" }).click();
    await page.getByTestId("closed").waitFor();
  });
});

describe("the emoji picker", () => {
  it("names its options for the purpose, takes the first result on Enter and says when nothing matches", async () => {
    await open("?kind=picker");
    const picker = page.locator('[data-component="ReactionPicker"]');
    expect(await picker.getByRole("tab").first().getAttribute("aria-label")).toBe("This group");
    expect(await picker.getByRole("tab").nth(1).getAttribute("aria-label")).toBe("Recent");
    expect(await page.locator('[data-component="ReactionPickerPreview"]').textContent()).toBe("Pick a reaction");
    await picker.getByRole("option", { name: "React with 🎉" }).first().hover();
    expect(await page.locator('[data-component="ReactionPickerPreview"]').textContent()).toBe("🎉 :party_popper:");
    await page.getByLabel("Search emoji").fill("parrot");
    expect(await picker.getByRole("option").first().getAttribute("aria-label")).toBe("React with :partyparrot:");
    await page.keyboard.press("Enter");
    await page.getByLabel("Search emoji").fill("zzzq");
    expect(await picker.getByRole("listbox").innerText()).toBe("No emoji for “zzzq”");
    expect(await sent()).toEqual([":partyparrot:"]);
  });

  it("the card composer's emoji button inserts at the caret and keeps the caret after it", async () => {
    await open("?kind=assistant");
    await field().click();
    await page.keyboard.type("ab");
    await page.keyboard.press("ArrowLeft");
    await page.getByRole("button", { name: "Insert emoji" }).click();
    await page.getByRole("option", { name: "Insert 🔥" }).first().click();
    expect(await field().inputValue()).toBe("a🔥b");
    await page.keyboard.type("!");
    expect(await field().inputValue()).toBe("a🔥!b");
  });
});
