import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { FigureHead } from "./anatomy";
import { compositeBackgrounds, DARK_INK, inkFor, LIGHT_INK, type Rgba } from "./ground-probe";
import { createSceneBags, sceneDwellMs, WORK_STATE_SCENES, type SceneId, type WorkState } from "./scene-bag";
import { sceneOf } from "./scenes";
import { completeFrames } from "./tracks";

/** A repeatable random source (a linear congruential generator). */
function seeded(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

const STATES = Object.keys(WORK_STATE_SCENES) as WorkState[];

describe("scene choice", () => {
  it.each(STATES)("%s: 500 choices in a row never repeat a scene and use every scene", (state) => {
    const bags = createSceneBags(seeded(7));
    let shown: SceneId | null = null;
    const seen = new Set<SceneId>();
    for (let i = 0; i < 500; i += 1) {
      const next = bags.next(state, shown);
      expect(next).not.toBe(shown);
      expect(WORK_STATE_SCENES[state]).toContain(next);
      seen.add(next);
      shown = next;
    }
    expect(seen.size).toBe(WORK_STATE_SCENES[state].length);
  });

  it("a refill that would start with the scene shown is turned round", () => {
    // A random source that always shuffles to the same order makes every bag end alike.
    const bags = createSceneBags(() => 0.999);
    const first = WORK_STATE_SCENES.composing.length;
    const picks: SceneId[] = [];
    let shown: SceneId | null = null;
    for (let i = 0; i < first * 3; i += 1) {
      shown = bags.next("composing", shown);
      picks.push(shown);
    }
    for (let i = 1; i < picks.length; i += 1) expect(picks[i]).not.toBe(picks[i - 1]);
  });

  it("a state with one scene gives that scene without looping", () => {
    const one = { ...WORK_STATE_SCENES, working: ["route"] } as Record<WorkState, readonly SceneId[]>;
    const bags = createSceneBags(Math.random, one);
    expect(bags.next("working", "route")).toBe("route");
    expect(bags.next("working", null)).toBe("route");
  });

  it.each([
    ["type", 6_000],
    ["ponder", 9_600],
    ["fish", 8_400],
  ] as const)("%s stays %i ms", (scene, ms) => {
    expect(sceneDwellMs(scene)).toBe(ms);
  });
});

describe("scenes", () => {
  const allScenes = [...new Set(STATES.flatMap((state) => WORK_STATE_SCENES[state]))];

  it.each(allScenes)("every track of %s moves something in the figure", (id) => {
    const scene = sceneOf(id);
    const host = document.createElement("div");
    host.innerHTML = renderToStaticMarkup(
      <svg>
        <g data-qz-live="">{scene.props}</g>
        <g data-qz-live="">
          <FigureHead kind="qz" />
        </g>
      </svg>,
    );
    for (const track of scene.tracks) {
      expect(host.querySelectorAll(`[data-qz-live] ${track.selector}`).length, track.selector).toBeGreaterThan(0);
    }
  });
});

describe("completeFrames", () => {
  it.each([
    {
      name: "adds the ends",
      frames: [
        [0.2, "a"],
        [0.8, "b"],
      ],
      out: [
        [0, "a"],
        [0.2, "a"],
        [0.8, "b"],
        [1, "b"],
      ],
    },
    {
      name: "clamps and never goes back",
      frames: [
        [-1, "a"],
        [0.6, "b"],
        [0.4, "c"],
        [2, "d"],
      ],
      out: [
        [0, "a"],
        [0.6, "b"],
        [0.6, "c"],
        [1, "d"],
      ],
    },
    {
      name: "keeps complete frames",
      frames: [
        [0, "a"],
        [1, "b"],
      ],
      out: [
        [0, "a"],
        [1, "b"],
      ],
    },
  ] as Array<{ name: string; frames: Array<[number, string]>; out: Array<[number, string]> }>)(
    "$name",
    ({ frames, out }) => {
      expect(completeFrames(frames)).toEqual(out);
    },
  );
});

describe("ink on a ground", () => {
  const white: Rgba = [255, 255, 255, 255];
  const card: Rgba = [17, 16, 14, 255];
  const veil: Rgba = [0, 0, 0, 128];

  it.each([
    { name: "an opaque dark card", colors: [card], ground: [17, 16, 14], ink: LIGHT_INK },
    { name: "a light page", colors: [white], ground: [255, 255, 255], ink: DARK_INK },
    { name: "a half-black veil over white", colors: [veil, white], ground: [127, 127, 127], ink: LIGHT_INK },
    { name: "nothing painted, light canvas", colors: [], ground: [255, 255, 255], ink: DARK_INK },
  ])("$name", ({ colors, ground, ink }) => {
    const composite = compositeBackgrounds(colors as Rgba[]);
    expect(composite).toEqual(ground);
    expect(inkFor(composite)).toBe(ink);
  });

  it("nothing painted on a dark canvas takes the light ink", () => {
    expect(inkFor(compositeBackgrounds([], [18, 18, 18]))).toBe(LIGHT_INK);
  });
});
