/**
 * The 18 banner presets of a group and how one is chosen: at creation the preset least used
 * across the viewer's communities (random among ties), and for a community without a picture a
 * deterministic scene, so every member sees the same default banner.
 */
import { storageGetJson, storageSet } from "../core/safe-storage";
import { fnv1a } from "../covers/random";
import type { Community } from "./records";

export const BANNER_PRESETS_KEY = "orrivale.community.banner-presets";

/** The scene presets, in the order the default banners walk them. */
export const SCENE_PRESETS = [
  "summit",
  "lighthouse",
  "dunes",
  "meadow",
  "tide",
  "nightfall",
  "windswept",
  "toronto",
  "cinesphere",
  "arcade",
  "museum",
  "orrery",
  "hive",
] as const;
export const SUBJECT_PRESETS = ["art", "history", "language-arts", "mathematics", "technology"] as const;
export const BANNER_PRESETS = [...SCENE_PRESETS, ...SUBJECT_PRESETS] as const;
export type BannerPreset = (typeof BANNER_PRESETS)[number];

const isPreset = (value: unknown): value is BannerPreset => BANNER_PRESETS.includes(value as BannerPreset);

/** "language-arts" → "Language Arts". */
export function presetName(preset: BannerPreset): string {
  return preset
    .split("-")
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(" ");
}

export const presetUrl = (preset: BannerPreset) => `/community-banners/${preset}.webp`;

/** The presets chosen at creation, by community id (entries that name no preset are left out). */
export function rememberedPresets(): Record<string, BannerPreset> {
  const stored = storageGetJson<Record<string, unknown>>(BANNER_PRESETS_KEY);
  const out: Record<string, BannerPreset> = {};
  if (stored && typeof stored === "object" && !Array.isArray(stored))
    for (const [id, preset] of Object.entries(stored)) if (isPreset(preset)) out[id] = preset;
  return out;
}

export function rememberPreset(communityId: string, preset: BannerPreset): void {
  storageSet(BANNER_PRESETS_KEY, JSON.stringify({ ...rememberedPresets(), [communityId]: preset }));
}

const hashedScene = (id: string) => fnv1a(id) % SCENE_PRESETS.length;

/**
 * The default scene of every community in `list` without a banner: taken in the order of
 * `created_at` then `id`, each takes the least-used scene, looking from its hashed scene onwards
 * (the first least-used one found wins). Presets remembered for other communities count as used.
 */
export function defaultBanners(
  list: readonly Community[],
  remembered: Readonly<Record<string, BannerPreset>> = rememberedPresets(),
): Map<string, BannerPreset> {
  const uses = new Map<string, number>(SCENE_PRESETS.map((s) => [s, 0]));
  const bare = list.filter((c) => !c.banner_url && !remembered[c.id]);
  const bareIds = new Set(bare.map((c) => c.id));
  for (const [id, preset] of Object.entries(remembered))
    if (!bareIds.has(id) && uses.has(preset)) uses.set(preset, uses.get(preset)! + 1);
  const ordered = bare
    .slice()
    .sort((a, b) => (a.created_at ?? "").localeCompare(b.created_at ?? "") || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const out = new Map<string, BannerPreset>();
  for (const c of ordered) {
    const least = Math.min(...uses.values());
    const start = hashedScene(c.id);
    let chosen: BannerPreset = SCENE_PRESETS[start]!;
    for (let step = 0; step < SCENE_PRESETS.length; step++) {
      const scene = SCENE_PRESETS[(start + step) % SCENE_PRESETS.length]!;
      if (uses.get(scene) === least) {
        chosen = scene;
        break;
      }
    }
    uses.set(chosen, uses.get(chosen)! + 1);
    out.set(c.id, chosen);
  }
  return out;
}

/** The banner a community shows: its picture, its remembered preset, or its default scene. */
export function bannerOf(
  c: Community,
  list: readonly Community[] | null,
  remembered: Readonly<Record<string, BannerPreset>> = rememberedPresets(),
): string {
  if (c.banner_url) return c.banner_url;
  const own = remembered[c.id];
  if (own) return presetUrl(own);
  const scene = list ? defaultBanners(list, remembered).get(c.id) : undefined;
  return presetUrl(scene ?? SCENE_PRESETS[hashedScene(c.id)]!);
}

/**
 * The preset for a new group: the least used of all 18 across the viewer's communities (the
 * presets chosen at creation plus the default scenes of those without a picture), random among ties.
 */
export function presetForNewGroup(
  list: readonly Community[],
  random: () => number = Math.random,
  remembered: Readonly<Record<string, BannerPreset>> = rememberedPresets(),
): BannerPreset {
  const uses = new Map<BannerPreset, number>(BANNER_PRESETS.map((p) => [p, 0]));
  const ids = new Set(list.map((c) => c.id));
  for (const [id, preset] of Object.entries(remembered)) if (ids.has(id)) uses.set(preset, uses.get(preset)! + 1);
  for (const preset of defaultBanners(list, remembered).values()) uses.set(preset, uses.get(preset)! + 1);
  const least = Math.min(...uses.values());
  const ties = BANNER_PRESETS.filter((p) => uses.get(p) === least);
  return ties[Math.min(ties.length - 1, Math.floor(random() * ties.length))]!;
}
