/**
 * The agent's two key combinations as the main page keeps them (`orrivale.agent.keybinds.v1`),
 * and their labels. The labels use the Mac's modifier glyphs on a Mac and the key names of the
 * other platforms elsewhere; `cmd` is the Super key off a Mac, as the shell grabs it.
 */
import type { HotkeySpec } from "../core/commands";
import { storageGet } from "../core/safe-storage";
import { AGENT_KEYBINDS_KEY } from "../keys/storage-keys";

export const DEFAULT_SUMMON_KEY: HotkeySpec = { cmd: true, ctrl: false, shift: true, alt: false, code: "Space" };
export const DEFAULT_ADVANCE_KEY: HotkeySpec = { cmd: true, ctrl: false, shift: false, alt: false, code: "ArrowRight" };

export interface AgentKeys {
  summon: HotkeySpec;
  advance: HotkeySpec;
}

function specOr(value: unknown, fallback: HotkeySpec): HotkeySpec {
  if (!value || typeof value !== "object" || Array.isArray(value)) return fallback;
  const entry = value as Record<string, unknown>;
  if (typeof entry.code !== "string" || entry.code === "") return fallback;
  return { cmd: !!entry.cmd, ctrl: !!entry.ctrl, shift: !!entry.shift, alt: !!entry.alt, code: entry.code };
}

/** The stored keys; a missing or unreadable entry falls back to its default alone. */
export function parseAgentKeys(raw: string | null): AgentKeys {
  let value: unknown;
  try {
    value = raw === null ? null : JSON.parse(raw);
  } catch {
    value = null;
  }
  const record = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  return { summon: specOr(record.summon, DEFAULT_SUMMON_KEY), advance: specOr(record.advance, DEFAULT_ADVANCE_KEY) };
}

export function readAgentKeys(): AgentKeys {
  return parseAgentKeys(storageGet(AGENT_KEYBINDS_KEY));
}

const KEY_NAMES: Record<string, string> = {
  Escape: "Esc",
  ArrowLeft: "←",
  ArrowRight: "→",
  ArrowUp: "↑",
  ArrowDown: "↓",
  CapsLock: "⇪",
  Tab: "⇥",
  Enter: "↩",
  NumpadEnter: "↩",
  Backspace: "⌫",
  Delete: "⌦",
  Backquote: "`",
};

function keyName(code: string): string {
  if (code.startsWith("Key")) return code.slice(3);
  if (code.startsWith("Digit")) return code.slice(5);
  return KEY_NAMES[code] ?? code;
}

export type ModifierStyle = "mac" | "other";

const MODIFIERS: Record<ModifierStyle, Array<[keyof HotkeySpec, string]>> = {
  mac: [
    ["ctrl", "⌃"],
    ["alt", "⌥"],
    ["shift", "⇧"],
    ["cmd", "⌘"],
  ],
  other: [
    ["ctrl", "Ctrl+"],
    ["alt", "Alt+"],
    ["shift", "Shift+"],
    ["cmd", "Super+"],
  ],
};

/** "⇧⌘Space" for the default summon key on a Mac, "Shift+Super+Space" elsewhere; "-" for nothing. */
export function keyLabel(spec: Partial<HotkeySpec>, style: ModifierStyle = "mac"): string {
  const modifiers = MODIFIERS[style]
    .filter(([flag]) => spec[flag] === true)
    .map(([, glyph]) => glyph)
    .join("");
  if (!spec.code) {
    if (!modifiers) return "-";
    return style === "mac" ? modifiers : modifiers.replace(/\+$/, "");
  }
  return modifiers + keyName(spec.code);
}
