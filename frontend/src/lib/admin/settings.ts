/**
 * The admin settings as the settings screen reads and edits them: the records checked at the edge,
 * the header counts, the search, how each kind's typed text becomes a value (and when it cannot be
 * saved), and the details, badges and environment warning of a row.
 */
import { isRecord } from "../shared/json-record";
import { listUnder } from "./records";

export type SettingValue = boolean | string | number | string[] | null;

export interface SettingRef {
  key: string;
  title: string;
}

export interface StoredSetting {
  value: SettingValue;
  version: number;
  updated_at: string | null;
  updated_by: string | null;
}

export interface AdminSetting {
  key: string;
  title: string;
  area: string;
  description: string;
  notes: string;
  kind: string;
  choices: string[];
  unit: string;
  minimum: number | null;
  maximum: number | null;
  default: SettingValue;
  value: SettingValue;
  stored: StoredSetting | null;
  requires: SettingRef[];
  blocked_by: SettingRef[];
  /** The value the environment still sets, when it does. */
  ignored_env: string | null;
}

export interface SettingsArea {
  name: string;
  description: string;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function readValue(v: unknown): SettingValue {
  if (typeof v === "boolean" || typeof v === "string") return v;
  if (typeof v === "number" && Number.isFinite(v)) return v;
  if (Array.isArray(v)) return v.filter((item): item is string => typeof item === "string");
  return null;
}

function readRefs(v: unknown): SettingRef[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((item) => {
    if (typeof item === "string") return [{ key: item, title: item }];
    if (!isRecord(item)) return [];
    const key = str(item.key);
    const title = str(item.title) || key;
    return title ? [{ key, title }] : [];
  });
}

function readEnv(v: unknown): string | null {
  if (typeof v === "string") return v;
  if (typeof v === "number" || typeof v === "boolean") return String(v);
  if (isRecord(v)) return readEnv(v.value);
  return null;
}

function readSetting(v: unknown): AdminSetting | null {
  if (!isRecord(v) || typeof v.key !== "string" || v.key === "") return null;
  const stored = isRecord(v.stored)
    ? {
        value: readValue(v.stored.value),
        version: num(v.stored.version) ?? 0,
        updated_at: str(v.stored.updated_at) || null,
        updated_by: str(v.stored.updated_by) || null,
      }
    : null;
  return {
    key: v.key,
    title: str(v.title) || v.key,
    area: str(v.area),
    description: str(v.description),
    notes: str(v.notes),
    kind: str(v.kind) || "text",
    choices: Array.isArray(v.choices) ? v.choices.filter((c): c is string => typeof c === "string") : [],
    unit: str(v.unit),
    minimum: num(v.minimum),
    maximum: num(v.maximum),
    default: readValue(v.default),
    value: readValue(v.value),
    stored,
    requires: readRefs(v.requires),
    blocked_by: readRefs(v.blocked_by),
    ignored_env: readEnv(v.ignored_env),
  };
}

export function readSettings(answer: unknown): { areas: SettingsArea[]; settings: AdminSetting[] } {
  const settings = listUnder(answer, "settings")
    .map(readSetting)
    .filter((s): s is AdminSetting => s !== null);
  const rawAreas = isRecord(answer) && Array.isArray(answer.areas) ? answer.areas : [];
  const areas = rawAreas.flatMap((a) =>
    isRecord(a) && str(a.name) ? [{ name: str(a.name), description: str(a.description) }] : [],
  );
  return { areas, settings };
}

/** The version a save or reset must name: the stored one, 0 when nothing is stored. */
export const settingVersion = (s: AdminSetting): number => s.stored?.version ?? 0;

const same = (a: SettingValue, b: SettingValue): boolean => JSON.stringify(a) === JSON.stringify(b);

export const isChanged = (s: AdminSetting): boolean => !same(s.value, s.default);
export const isWaiting = (s: AdminSetting): boolean =>
  s.kind === "switch" && s.value === true && s.blocked_by.length > 0;

export function settingCounts(settings: readonly AdminSetting[]) {
  return {
    total: settings.length,
    changed: settings.filter(isChanged).length,
    waiting: settings.filter(isWaiting).length,
    environment: settings.filter((s) => s.ignored_env !== null).length,
  };
}

/** Every word of the query must occur in the title, key, area, description or notes. */
export function matchesSettingSearch(s: AdminSetting, query: string): boolean {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  const haystack = [s.title, s.key, s.area, s.description, s.notes].join("\n").toLowerCase();
  return words.every((w) => haystack.includes(w));
}

export const NUMBER_KINDS_EXCLUDED = new Set(["switch", "choice", "list", "text"]);
export const isNumberKind = (kind: string): boolean => !NUMBER_KINDS_EXCLUDED.has(kind);

/** A list's typed text: one item a line, commas split too, blanks dropped. */
export const parseList = (text: string): string[] =>
  text
    .split(/[\n,]/)
    .map((item) => item.trim())
    .filter(Boolean);

/** The text a field shows for a value. */
export function valueText(value: SettingValue): string {
  if (Array.isArray(value)) return value.join("\n");
  if (value === null) return "";
  return String(value);
}

/**
 * The value a text or number field's typed text saves, or an error saying why it cannot be saved:
 * numbers must be finite, whole for "integer", and within the minimum and maximum.
 */
export function parseFieldValue(s: AdminSetting, text: string): { value: SettingValue } | { error: string } {
  if (s.kind === "list") return { value: parseList(text) };
  if (!isNumberKind(s.kind)) return { value: text };
  const trimmed = text.trim();
  const n = trimmed === "" ? NaN : Number(trimmed);
  if (!Number.isFinite(n)) return { error: "Enter a number" };
  if (s.kind === "integer" && !Number.isInteger(n)) return { error: "Enter a whole number" };
  if (s.minimum !== null && n < s.minimum) return { error: `At least ${s.minimum}` };
  if (s.maximum !== null && n > s.maximum) return { error: `At most ${s.maximum}` };
  return { value: n };
}

const withUnit = (text: string, unit: string) => (unit ? `${text} ${unit}` : text);

function defaultText(s: AdminSetting): string {
  const d = s.default;
  if (typeof d === "boolean") return d ? "on" : "off";
  if (Array.isArray(d)) return d.length ? d.join(", ") : "none";
  if (typeof d === "number") return withUnit(String(d), s.unit);
  if (d === null || d === "") return s.kind === "list" ? "none" : "empty";
  return d;
}

function rangeText(s: AdminSetting): string | null {
  const { minimum: lo, maximum: hi } = s;
  let text: string;
  if (lo !== null && hi !== null) text = `${lo} to ${hi}`;
  else if (hi !== null) text = `up to ${hi}`;
  else if (lo !== null) text = `${lo} or more`;
  else return null;
  return withUnit(text, s.unit);
}

const FROM_ENVIRONMENT = new Set(["env", "environment"]);

/** The details line's parts, in order. `formatDate` renders a stored time. */
export function settingDetails(s: AdminSetting, formatDate: (iso: string) => string): string[] {
  const parts = [`Default: ${defaultText(s)}`];
  if (isNumberKind(s.kind)) {
    const range = rangeText(s);
    if (range) parts.push(`Range: ${range}`);
  }
  if (s.kind === "list" && s.unit) parts.push(`Takes: ${s.unit}`);
  if (s.requires.length) parts.push(`Needs: ${s.requires.map((r) => r.title).join(", ")}`);
  if (s.stored) {
    const by =
      s.stored.updated_by && !FROM_ENVIRONMENT.has(s.stored.updated_by)
        ? "Set by an admin"
        : "Adopted from the environment";
    const at = s.stored.updated_at ? formatDate(s.stored.updated_at) : "";
    parts.push(at ? `${by} on ${at}` : by);
  }
  return parts;
}

export function settingBadges(s: AdminSetting): string[] {
  const badges: string[] = [];
  if (isWaiting(s)) badges.push(`Waiting on ${s.blocked_by.map((b) => b.title).join(", ")}`);
  if (isChanged(s)) badges.push("Changed");
  return badges;
}

export function environmentWarning(s: AdminSetting): string | null {
  if (s.ignored_env === null) return null;
  return (
    `The environment still sets ${s.key.toUpperCase()}=“${s.ignored_env}”. ` +
    "It no longer applies: this screen governs it now, so remove it from the environment."
  );
}
