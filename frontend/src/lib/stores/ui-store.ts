/**
 * The persisted interface store `orrivale-ui`: theme, texture, code theme, rail and panel widths,
 * and the ids of appearance changes the assistant already applied. The theme boot script of the
 * main page reads the same key before the first paint with the same version rule.
 */
import { createPersistedStore } from "./persisted";
import { UI_STORE_KEY } from "../keys/storage-keys";

export const UI_STORE_VERSION = 5;
const KEEP_APPEARANCE_CHANGES = 128;
const KEEP_COACH_LOG_SEEN = 200;

export type Theme = "light" | "dark" | "system";
export type NavState = string;

export interface AppearanceFields {
  theme: Theme;
  texture: string;
  textureScope: string;
  grain: boolean;
  codeTheme: string;
}

export interface UiFields extends AppearanceFields {
  appearanceClientId: string;
  appliedAppearanceChanges: string[];
  navState: NavState;
  navPassiveState: NavState;
  navPreview: boolean;
  channelSidebarWidth: number;
  channelCoachPanelWidth: number;
  roomThreadWidth: number;
  coachLogSeen: Record<string, number>;
  contentSize: string;
  headerLeading: unknown;
  headerHidden: boolean;
  tabBarHidden: boolean;
  fullBleedScroll: string;
  quickSwitcherOpen: boolean;
}

/** A completed "update_appearance_settings" tool result of the assistant. */
export interface AppearanceChange {
  appearance: Partial<{ theme: Theme; texture: string; texture_scope: string; grain: boolean; code_theme: string }>;
  appearance_client_id: string;
  appearance_change_id: string;
}

type Setters = {
  [K in keyof UiFields as `set${Capitalize<K & string>}`]: (value: UiFields[K]) => void;
};

export type UiState = UiFields &
  Setters & {
    markCoachLogSeen(key: string, at: number): void;
    applyAppearanceChange(change: AppearanceChange): boolean;
  };

export const WIDTH_LIMITS = {
  channelSidebarWidth: [248, 480],
  channelCoachPanelWidth: [300, 720],
  roomThreadWidth: [340, 720],
} as const;

export function randomClientId(): string {
  try {
    if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  } catch {
    /* fall through */
  }
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

const clamp = (value: number, [min, max]: readonly [number, number]) => Math.min(max, Math.max(min, value));

const THEMES: readonly string[] = ["light", "dark", "system"];

function newestCoachLogSeen(seen: Record<string, number>): Record<string, number> {
  const entries = Object.entries(seen)
    .sort((a, b) => b[1] - a[1])
    .slice(0, KEEP_COACH_LOG_SEEN);
  return Object.fromEntries(entries);
}

const PERSISTED = [
  "appearanceClientId",
  "appliedAppearanceChanges",
  "theme",
  "texture",
  "textureScope",
  "grain",
  "codeTheme",
  "navPassiveState",
  "channelSidebarWidth",
  "channelCoachPanelWidth",
  "roomThreadWidth",
  "coachLogSeen",
] as const satisfies ReadonlyArray<keyof UiFields>;

type Reader = (value: unknown) => unknown;

const text: Reader = (v) => (typeof v === "string" ? v : undefined);
const width =
  (limits: readonly [number, number]): Reader =>
  (v) =>
    typeof v === "number" && Number.isFinite(v) ? clamp(v, limits) : undefined;

/**
 * How each persisted field is read back: a value of the wrong kind counts as absent (the default
 * stays), widths are clamped and the lists cut to their limits, exactly as the setters would.
 */
const PERSISTED_READERS: { [K in (typeof PERSISTED)[number]]: Reader } = {
  appearanceClientId: (v) => (typeof v === "string" && v ? v : undefined),
  appliedAppearanceChanges: (v) =>
    Array.isArray(v)
      ? v.filter((id): id is string => typeof id === "string").slice(-KEEP_APPEARANCE_CHANGES)
      : undefined,
  theme: (v) => (typeof v === "string" && THEMES.includes(v) ? v : undefined),
  texture: text,
  textureScope: text,
  grain: (v) => (typeof v === "boolean" ? v : undefined),
  codeTheme: text,
  navPassiveState: text,
  channelSidebarWidth: width(WIDTH_LIMITS.channelSidebarWidth),
  channelCoachPanelWidth: width(WIDTH_LIMITS.channelCoachPanelWidth),
  roomThreadWidth: width(WIDTH_LIMITS.roomThreadWidth),
  coachLogSeen: (v) => {
    if (!v || typeof v !== "object" || Array.isArray(v)) return undefined;
    const valid = Object.entries(v as Record<string, unknown>).filter(
      (entry): entry is [string, number] => typeof entry[1] === "number" && Number.isFinite(entry[1]),
    );
    return newestCoachLogSeen(Object.fromEntries(valid));
  },
};

/** The persisted fields of a stored state, each checked; anything else the state holds is ignored. */
export function readPersistedUiState(stored: unknown): Partial<UiFields> {
  if (!stored || typeof stored !== "object") return {};
  const source = stored as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const key of PERSISTED) {
    const value = PERSISTED_READERS[key](source[key]);
    if (value !== undefined) out[key] = value;
  }
  return out as Partial<UiFields>;
}

/** Upgrades a stored state of an older version. */
export function migrateUiState(stored: unknown, version: number): Partial<UiFields> {
  const state = { ...((stored && typeof stored === "object" ? stored : {}) as Record<string, unknown>) };
  // Before version 5, "light" was the old default rather than the user's pick.
  if (version < 4 || (version < 5 && state.theme === "light")) delete state.theme;
  if (version < 1) delete state.texture;
  return state as Partial<UiFields>;
}

export const useUiStore = createPersistedStore<UiState, Partial<UiFields>>(
  (set, get) => {
    const setter =
      <K extends keyof UiFields>(key: K, adjust: (v: UiFields[K]) => UiFields[K] = (v) => v) =>
      (value: UiFields[K]) =>
        set({ [key]: adjust(value) } as Partial<UiState>);
    return {
      appearanceClientId: randomClientId(),
      appliedAppearanceChanges: [],
      theme: "system",
      texture: "dots",
      textureScope: "field",
      grain: false,
      codeTheme: "solarized-dark",
      navState: "COLLAPSED",
      navPassiveState: "COLLAPSED",
      navPreview: false,
      channelSidebarWidth: 320,
      channelCoachPanelWidth: 340,
      roomThreadWidth: 400,
      coachLogSeen: {},
      contentSize: "WIDE",
      headerLeading: null,
      headerHidden: false,
      tabBarHidden: false,
      fullBleedScroll: "PANE",
      quickSwitcherOpen: false,

      setAppearanceClientId: setter("appearanceClientId"),
      setAppliedAppearanceChanges: setter("appliedAppearanceChanges", (v) => v.slice(-KEEP_APPEARANCE_CHANGES)),
      setTheme: setter("theme"),
      setTexture: setter("texture"),
      setTextureScope: setter("textureScope"),
      setGrain: setter("grain"),
      setCodeTheme: setter("codeTheme"),
      setNavState: setter("navState"),
      setNavPassiveState: setter("navPassiveState"),
      setNavPreview: setter("navPreview"),
      setChannelSidebarWidth: setter("channelSidebarWidth", (v) => clamp(v, WIDTH_LIMITS.channelSidebarWidth)),
      setChannelCoachPanelWidth: setter("channelCoachPanelWidth", (v) => clamp(v, WIDTH_LIMITS.channelCoachPanelWidth)),
      setRoomThreadWidth: setter("roomThreadWidth", (v) => clamp(v, WIDTH_LIMITS.roomThreadWidth)),
      setCoachLogSeen: setter("coachLogSeen", newestCoachLogSeen),
      setContentSize: setter("contentSize"),
      setHeaderLeading: setter("headerLeading"),
      setHeaderHidden: setter("headerHidden"),
      setTabBarHidden: setter("tabBarHidden"),
      setFullBleedScroll: setter("fullBleedScroll"),
      setQuickSwitcherOpen: setter("quickSwitcherOpen"),

      markCoachLogSeen(key, at) {
        set({ coachLogSeen: newestCoachLogSeen({ ...get().coachLogSeen, [key]: at }) });
      },
      applyAppearanceChange(change) {
        const state = get();
        if (change.appearance_client_id !== state.appearanceClientId) return false;
        if (state.appliedAppearanceChanges.includes(change.appearance_change_id)) return false;
        const a = change.appearance ?? {};
        const next: Partial<UiFields> = {};
        if (a.theme !== undefined) next.theme = a.theme;
        if (a.texture !== undefined) next.texture = a.texture;
        if (a.texture_scope !== undefined) next.textureScope = a.texture_scope;
        if (a.grain !== undefined) next.grain = a.grain;
        if (a.code_theme !== undefined) next.codeTheme = a.code_theme;
        next.appliedAppearanceChanges = [...state.appliedAppearanceChanges, change.appearance_change_id].slice(
          -KEEP_APPEARANCE_CHANGES,
        );
        set(next);
        return true;
      },
    };
  },
  {
    name: UI_STORE_KEY,
    version: UI_STORE_VERSION,
    // Theme, texture and this installation's id belong to the device, not to the person.
    resetWithUser: false,
    migrate: (stored, version) => migrateUiState(stored, version) as UiState,
    partialize: (state) => Object.fromEntries(PERSISTED.map((key) => [key, state[key]])) as Partial<UiFields>,
    merge: (persisted, current) => {
      const restored = { ...current, ...readPersistedUiState(persisted) };
      return { ...restored, navState: restored.navPassiveState };
    },
  },
);

/** What the assistant's chat requests send about the current appearance. */
export function appearanceSnapshot() {
  const s = useUiStore.getState();
  return {
    client_id: s.appearanceClientId,
    theme: s.theme,
    texture: s.texture,
    texture_scope: s.textureScope,
    grain: s.grain,
    code_theme: s.codeTheme,
  };
}

export function applyAppearanceChange(change: AppearanceChange): boolean {
  return useUiStore.getState().applyAppearanceChange(change);
}
