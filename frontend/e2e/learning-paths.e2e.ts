// The learning-path client against the fake service's path model, from a real page: what a POST
// makes, what the pushed events announce and what a later GET then reads, with ids that would
// change the endpoint if they were not encoded.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { fake, context, openFixture, pauseClock, useBrowserSuite } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installLearningPaths } from "../../tests/fake-service/learning-paths.mjs";

useBrowserSuite();

type Client = typeof import("../src/lib/paths/client") & typeof import("../src/lib/paths/stores");

interface Model {
  created: Array<{ id: string; body: unknown }>;
  seed(fields: Record<string, unknown>): string;
  outline(id: string, milestones: Array<Record<string, unknown>>): unknown[];
  addLessons(id: string, lessons: Array<Record<string, unknown>>): Array<{ id: string }>;
  setStatus(id: string, status: string): void;
  replan(id: string, milestones: Array<Record<string, unknown>>, source?: string): void;
  openStreams(id: string): number;
  dropStreams(id: string): void;
  streamAnswer(id: string, status: number | null): void;
}

let page: Page;
let model: Model;

beforeEach(async () => {
  fake.reset();
  model = installLearningPaths(fake) as Model;
  page = await context.newPage();
  await openFixture(page, fake);
});

/** Starts listening to a path's events in the page; they collect in `window.heard`. */
async function listen(id: string): Promise<void> {
  await page.evaluate((pathId) => {
    const paths = window.__orr.paths as Client;
    const w = window as unknown as { heard: Array<Record<string, unknown>> };
    w.heard = [];
    paths.openPathEvents(pathId, (e) => w.heard.push(e));
  }, id);
  await expect.poll(() => model.openStreams(id)).toBe(1);
}

const heardTypes = () =>
  page.evaluate(() => (window as unknown as { heard: Array<{ type: string }> }).heard.map((e) => e.type));

describe("a learning path forming on the service", () => {
  it("is created, announced as it forms, and read back as it now stands", async () => {
    const answer = await page.evaluate(() =>
      (window.__orr.paths as Client).createPath("yo, I want to learn how espresso extraction works", {
        depth: "mastery",
      }),
    );
    expect(model.created).toEqual([
      {
        id: answer.path_id,
        body: { goal_text: "yo, I want to learn how espresso extraction works", depth: "mastery" },
      },
    ]);
    const id = answer.path_id;
    await listen(id);

    model.outline(id, [{ title: "Grind" }, { title: "Pressure" }]);
    await expect.poll(heardTypes).toEqual(["lp4:stream_open", "connected", "lp4:outline"]);
    const forming = await page.evaluate(async (pathId) => {
      const paths = window.__orr.paths as Client;
      await paths.refreshPathDetail(pathId);
      return paths.pathDetailStore.getState().byId[pathId];
    }, id);
    expect(forming?.path).toMatchObject({
      status: "planning",
      outline: [{ title: "Grind", status: "current" }, { title: "Pressure" }],
    });

    const [preface] = model.addLessons(id, [
      { title: "Preface", kind: "opening" },
      { title: "Burrs", batch_index: 1 },
    ]);
    model.setStatus(id, "active");
    await expect.poll(heardTypes).toEqual(["lp4:stream_open", "connected", "lp4:outline", "lp4:batch", "lp4:status"]);
    const list = await page.evaluate(async () => {
      const paths = window.__orr.paths as Client;
      await paths.pathListStore.refresh();
      return paths.pathListStore.useStore.getState().items;
    });
    expect(list).toMatchObject([
      {
        id,
        status: "active",
        progress: { completed: 0, total: 2 },
        next_checkpoint: { id: preface!.id, title: "Preface" },
      },
    ]);
  });

  it("keeps each re-plan as a version with its own outline", async () => {
    const id = model.seed({ goal_text: "Sailing" });
    model.outline(id, [{ title: "Knots" }]);
    model.replan(id, [{ title: "Knots" }, { title: "Tides" }]);
    const seen = await page.evaluate(async (pathId) => {
      const paths = window.__orr.paths as Client;
      const versions = await paths.listPathVersions(pathId);
      const first = await paths.loadPathVersion(pathId, 1);
      const detail = await paths.loadPath(pathId);
      return { versions, first, version: detail?.path.path_version };
    }, id);
    expect(seen.versions.map((v) => [v.version, v.current, v.source])).toEqual([
      [2, true, "replan"],
      [1, false, "initial"],
    ]);
    expect(seen.first.outline.map((m) => m.title)).toEqual(["Knots"]);
    expect(seen.version).toBe(2);
  });

  it("opens lessons only in order, and a closed lesson unlocks the next", async () => {
    const id = model.seed({ goal_text: "Cello" });
    const [first, second] = model.addLessons(id, [{ title: "Preface", kind: "opening" }, { title: "Bowing" }]);
    const call = (name: "openCheckpoint" | "closeCheckpoint", cid: string): Promise<unknown> =>
      page.evaluate<unknown, { name: string; cid: string }>(
        ({ name, cid }) => {
          const paths = window.__orr.paths as Client;
          return name === "openCheckpoint" ? paths.openCheckpoint(cid) : paths.closeCheckpoint(cid).then(() => null);
        },
        { name, cid },
      );
    expect(await call("openCheckpoint", second!.id)).toEqual({ locked: true });
    expect(await call("openCheckpoint", first!.id)).toMatchObject({ locked: false, checkpoint: { id: first!.id } });
    await call("closeCheckpoint", first!.id);
    expect(await call("openCheckpoint", second!.id)).toMatchObject({ locked: false, checkpoint: { id: second!.id } });
  });
});

describe("a path's event stream", () => {
  it("backs off 2, 4, 8 then 15 s while refused, announces each reopening, and stops once the path is gone", async () => {
    const id = model.seed({ goal_text: "Tides" });
    await page.close();
    page = await context.newPage();
    await page.clock.install();
    await openFixture(page, fake);
    // The waits the page starts, so the test moves the clock only once the client is waiting.
    await page.evaluate(() => {
      const w = window as unknown as { waits: number[] };
      w.waits = [];
      const start = window.setTimeout.bind(window);
      window.setTimeout = ((fn: TimerHandler, ms?: number, ...rest: unknown[]) => {
        w.waits.push(ms ?? 0);
        return start(fn, ms, ...rest);
      }) as typeof window.setTimeout;
    });
    await listen(id);
    // From here on, time moves only when the test moves it.
    await pauseClock(page);
    const opens = () => fake.requests("GET", `/api/lp4/paths/${id}/events`).length;
    const backOffs = () =>
      page.evaluate(() =>
        (window as unknown as { waits: number[] }).waits.filter((ms) => [2_000, 4_000, 8_000, 15_000].includes(ms)),
      );

    model.streamAnswer(id, 500);
    model.dropStreams(id);
    const waits = [2_000, 4_000, 8_000, 15_000];
    for (const [i, wait] of waits.entries()) {
      await expect.poll(backOffs).toEqual(waits.slice(0, i + 1));
      if (wait === 15_000) model.streamAnswer(id, null);
      await page.clock.runFor(wait - 1);
      expect(opens()).toBe(i + 1);
      await page.clock.runFor(1);
      await expect.poll(opens).toBe(i + 2);
    }
    await expect.poll(() => model.openStreams(id)).toBe(1);
    expect((await heardTypes()).filter((t) => t === "lp4:stream_open")).toHaveLength(2);

    model.streamAnswer(id, 404);
    model.dropStreams(id);
    await expect.poll(backOffs).toEqual([...waits, 2_000]);
    await page.clock.runFor(2_000);
    await expect.poll(opens).toBe(6);
    // The 404 ends the loop: no wait is started after it, so no request can follow.
    await page.clock.runFor(120_000);
    expect(await backOffs()).toEqual([...waits, 2_000]);
    expect(opens()).toBe(6);
  });
});

describe("ids in request paths", () => {
  it("reach the service encoded, so an id holding / and ? names one path", async () => {
    const id = model.seed({ id: "a/b?c", goal_text: "Odd id" });
    model.seed({ id: "a", goal_text: "Decoy" });
    const read = await page.evaluate(async (pathId) => {
      const paths = window.__orr.paths as Client;
      const detail = await paths.loadPath(pathId);
      await paths.renamePath(pathId, "Renamed");
      return detail?.path.goal_text;
    }, id);
    expect(read).toBe("Odd id");
    expect(fake.apiRequests().map((r) => [r.method, r.rawPath])).toEqual([
      ["GET", "/api/lp4/paths/a%2Fb%3Fc"],
      ["PATCH", "/api/lp4/paths/a%2Fb%3Fc"],
    ]);
    await listen(id);
    expect(fake.requests("GET").at(-1)?.rawPath).toBe("/api/lp4/paths/a%2Fb%3Fc/events");
  });
});
