import { describe, expect, it } from "vitest";
import { DEFAULT_ADVANCE_KEY, DEFAULT_SUMMON_KEY, keyLabel, parseAgentKeys } from "./keys";

const spec = (code: string, mods: Partial<Record<"cmd" | "ctrl" | "shift" | "alt", boolean>> = {}) => ({
  cmd: false,
  ctrl: false,
  shift: false,
  alt: false,
  ...mods,
  code,
});

describe("keyLabel", () => {
  it.each([
    [DEFAULT_SUMMON_KEY, "⇧⌘Space"],
    [DEFAULT_ADVANCE_KEY, "⌘→"],
    [spec("KeyK", { ctrl: true, alt: true, shift: true, cmd: true }), "⌃⌥⇧⌘K"],
    [spec("Digit7", { alt: true }), "⌥7"],
    [spec("Escape"), "Esc"],
    [spec("ArrowLeft"), "←"],
    [spec("ArrowUp"), "↑"],
    [spec("ArrowDown"), "↓"],
    [spec("CapsLock"), "⇪"],
    [spec("Tab"), "⇥"],
    [spec("Enter"), "↩"],
    [spec("NumpadEnter"), "↩"],
    [spec("Backspace"), "⌫"],
    [spec("Delete"), "⌦"],
    [spec("Backquote"), "`"],
    [spec("F5"), "F5"],
    [spec("", { cmd: true, shift: true }), "⇧⌘"],
    [spec(""), "-"],
  ])("labels %o as %s", (given, label) => {
    expect(keyLabel(given)).toBe(label);
  });

  it("names the modifiers off a Mac", () => {
    expect(keyLabel(DEFAULT_SUMMON_KEY, "other")).toBe("Shift+Super+Space");
    expect(keyLabel(spec("", { ctrl: true }), "other")).toBe("Ctrl");
  });
});

describe("parseAgentKeys", () => {
  const stored = spec("KeyJ", { ctrl: true });
  it.each([
    ["nothing stored", null, DEFAULT_SUMMON_KEY, DEFAULT_ADVANCE_KEY],
    ["unparsable text", "{not json", DEFAULT_SUMMON_KEY, DEFAULT_ADVANCE_KEY],
    ["a list", "[1,2]", DEFAULT_SUMMON_KEY, DEFAULT_ADVANCE_KEY],
    [
      "a summon key without code",
      JSON.stringify({ summon: { cmd: true }, advance: stored }),
      DEFAULT_SUMMON_KEY,
      stored,
    ],
    ["an empty code", JSON.stringify({ summon: { ...stored, code: "" }, advance: stored }), DEFAULT_SUMMON_KEY, stored],
    ["a text entry", JSON.stringify({ summon: "Space", advance: stored }), DEFAULT_SUMMON_KEY, stored],
    ["both stored", JSON.stringify({ summon: stored, advance: stored }), stored, stored],
  ])("%s", (_, raw, summon, advance) => {
    expect(parseAgentKeys(raw)).toEqual({ summon, advance });
  });

  it("reads the flags as booleans", () => {
    const raw = JSON.stringify({ summon: { cmd: 1, shift: "yes", code: "Space" } });
    expect(parseAgentKeys(raw).summon).toEqual({ cmd: true, ctrl: false, shift: true, alt: false, code: "Space" });
  });
});
