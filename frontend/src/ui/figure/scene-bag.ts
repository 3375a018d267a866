/**
 * Which scene the worker acts out next. Each work state keeps one bag of its scenes, shared by
 * every worker on the page: a refill shuffles the state's scenes, and the next scene comes from
 * the end of the bag, never the one now shown (also across a refill), so no scene plays twice in
 * a row anywhere a state has more than one.
 */

export type WorkState = "listening" | "searching" | "solving" | "shaping" | "working" | "composing";

export const WORK_STATE_SCENES = {
  listening: ["ponder", "write", "hmm", "bulb", "orbit", "juggle", "connect", "weigh", "read", "puzzle"],
  searching: ["magnify", "binoculars", "radar", "cards", "fish", "telescope"],
  solving: ["gears", "hammer", "wrench", "blocks", "type", "crank"],
  shaping: ["conjure", "paint", "wand", "mold", "plane", "notes"],
  working: ["route", "map", "compass", "stairs", "checklist"],
  composing: ["write", "type", "paint", "checklist"],
} as const satisfies Record<WorkState, readonly string[]>;

export type SceneId = (typeof WORK_STATE_SCENES)[WorkState][number];

/** Loop duration of each scene, in ms. */
export const SCENE_LOOP_MS: Record<SceneId, number> = {
  blocks: 3_600,
  crank: 2_400,
  gears: 2_400,
  hammer: 2_400,
  type: 2_400,
  wrench: 2_400,
  checklist: 3_400,
  compass: 3_200,
  map: 3_600,
  route: 3_400,
  stairs: 3_400,
  conjure: 3_200,
  mold: 3_400,
  notes: 2_800,
  paint: 3_600,
  plane: 3_400,
  wand: 3_200,
  binoculars: 3_600,
  cards: 3_600,
  fish: 4_200,
  magnify: 3_600,
  radar: 3_000,
  telescope: 4_000,
  bulb: 4_200,
  connect: 3_800,
  hmm: 4_000,
  juggle: 3_000,
  orbit: 3_600,
  ponder: 4_800,
  puzzle: 3_400,
  read: 4_000,
  weigh: 3_600,
  write: 3_000,
};

/** How long a scene stays before the worker moves on. */
export function sceneDwellMs(scene: SceneId): number {
  return Math.max(6_000, 2 * SCENE_LOOP_MS[scene]);
}

export function isWorkState(value: unknown): value is WorkState {
  return typeof value === "string" && value in WORK_STATE_SCENES;
}

export interface SceneBags {
  /** The next scene for `state`, never `shown` while the state has another scene. */
  next(state: WorkState, shown: SceneId | null): SceneId;
}

export function createSceneBags(
  random: () => number = Math.random,
  scenesOf: Record<WorkState, readonly SceneId[]> = WORK_STATE_SCENES,
): SceneBags {
  const bags = new Map<WorkState, SceneId[]>();

  function refill(state: WorkState): SceneId[] {
    const bag: SceneId[] = [...scenesOf[state]];
    for (let i = bag.length - 1; i > 0; i -= 1) {
      const j = Math.floor(random() * (i + 1));
      [bag[i], bag[j]] = [bag[j] as SceneId, bag[i] as SceneId];
    }
    bags.set(state, bag);
    return bag;
  }

  function take(state: WorkState, shown: SceneId | null): SceneId {
    let bag = bags.get(state) ?? [];
    if (bag.length === 0) bag = refill(state);
    if (bag.length > 1 && bag[bag.length - 1] === shown) {
      [bag[0], bag[bag.length - 1]] = [bag[bag.length - 1] as SceneId, bag[0] as SceneId];
    }
    return bag.pop() as SceneId;
  }

  return {
    next(state, shown) {
      const many = scenesOf[state].length > 1;
      let scene = take(state, shown);
      // A refill of a one-scene bag can only give the scene shown; any other state chooses again.
      while (many && scene === shown) scene = take(state, shown);
      return scene;
    },
  };
}

/** The bags every worker on the page shares. */
export const sceneBags = createSceneBags();
