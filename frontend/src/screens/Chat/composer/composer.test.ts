import { afterEach, describe, expect, it, vi } from "vitest";
import { isHeicFile, jpegNameFor, normalizeFiles, usesObjectUrl } from "./attachments";
import { Dictation, DICTATION_TEXTS, recordingExtension, resetVoiceBudget, type DictationDeps } from "./dictation";
import { withQuote } from "./quote";
import { composerDraftKey, moveTextDraft, readTextDraft, writeTextDraft } from "./text-drafts";

describe("pictures from phones", () => {
  it.each([
    [{ name: "IMG_1.HEIC", type: "" }, true],
    [{ name: "x.heif", type: "application/octet-stream" }, true],
    [{ name: "x.bin", type: "image/heic-sequence" }, true],
    [{ name: "x.jpg", type: "image/jpeg" }, false],
    [{ name: "heic.png", type: "image/png" }, false],
  ])("%j is HEIC: %s", (file, heic) => {
    expect(isHeicFile(file)).toBe(heic);
  });

  it.each([
    ["IMG_1.HEIC", "IMG_1.jpg"],
    ["holiday.photo.heif", "holiday.photo.jpg"],
    ["noext", "noext.jpg"],
  ])("%s converts to %s", (name, converted) => {
    expect(jpegNameFor(name)).toBe(converted);
  });

  it("converts HEIC to JPEG, keeps other files, and drops a picture that fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const convert = vi.fn(async (blob: Blob) => {
      if ((blob as File).name === "bad.heic") throw new Error("corrupt");
      return new Blob(["jpeg"], { type: "image/jpeg" });
    });
    const out = await normalizeFiles(
      [new File(["a"], "a.txt", { type: "text/plain" }), new File(["h"], "good.HEIC"), new File(["b"], "bad.heic")],
      convert,
    );
    expect(out.map((f) => [f.name, f.type])).toEqual([
      ["a.txt", "text/plain"],
      ["good.jpg", "image/jpeg"],
    ]);
    expect(console.warn).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["video/mp4", true],
    ["application/pdf", true],
    ["image/png", false],
    ["text/plain", false],
  ])("%s previews through an object URL: %s", (type, objectUrl) => {
    expect(usesObjectUrl(type)).toBe(objectUrl);
  });
});

describe("quotes and drafts", () => {
  it.each([
    ["One\nTwo", "Yes", "> One\n> Two\n\nYes", true],
    ["One", "", "", false],
    [null, "Yes", "Yes", false],
  ])("quote %j with %j sends %j", (quote, text, message, used) => {
    expect(withQuote(quote, text)).toEqual({ message, quoteUsed: used });
  });

  afterEach(() => vi.restoreAllMocks());

  it("keeps drafts in memory when storage refuses them, and removes empty ones", () => {
    const key = composerDraftKey(null, "c1");
    expect(key).toBe("chat.anon.c1");
    writeTextDraft(key, "hello");
    expect(localStorage.getItem("draft.chat.anon.c1")).toBe("hello");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    writeTextDraft(key, "hello again");
    expect(readTextDraft(key)).toBe("hello again");
    vi.restoreAllMocks();
    moveTextDraft(key, "chat.anon.c2");
    expect(readTextDraft(key)).toBe("");
    expect(localStorage.getItem("draft.chat.anon.c1")).toBeNull();
    expect(readTextDraft("chat.anon.c2")).toBe("hello again");
    writeTextDraft("chat.anon.c2", "");
    expect(localStorage.getItem("draft.chat.anon.c2")).toBeNull();
  });
});

describe("dictation", () => {
  it.each([
    ["audio/webm;codecs=opus", "webm"],
    ["audio/mp4", "m4a"],
    ["audio/ogg; codecs=opus", "ogg"],
  ])("a %s recording is sent as .%s", (type, extension) => {
    expect(recordingExtension(type)).toBe(extension);
  });

  const deps = (overrides: Partial<DictationDeps>): DictationDeps => ({
    transcribe: async () => new Response("{}"),
    language: () => "en-GB",
    ...overrides,
  });

  it.each([
    ["NotFoundError", DICTATION_TEXTS.noMicrophone, false],
    ["NotAllowedError", DICTATION_TEXTS.blocked, true],
    ["AbortError", DICTATION_TEXTS.startFailed, true],
  ])("a microphone that fails with %s says so", async (name, text, stillSupported) => {
    const states: string[] = [];
    const dictation = new Dictation(
      deps({
        getUserMedia: async () => {
          throw Object.assign(new Error("no"), { name });
        },
        MediaRecorder: class {} as unknown as typeof MediaRecorder,
      }),
      () => {},
      (s) => states.push(s.error ?? ""),
    );
    await dictation.start("");
    expect(dictation.state.error).toBe(text);
    expect(dictation.state.supported).toBe(stillSupported);
  });

  it("with neither way to listen, says voice is taking a break", async () => {
    resetVoiceBudget();
    const dictation = new Dictation(
      deps({}),
      () => {},
      () => {},
    );
    expect(dictation.state.supported).toBe(false);
    await dictation.start("x");
    expect(dictation.state.error).toBe(DICTATION_TEXTS.onBreak);
  });
});
