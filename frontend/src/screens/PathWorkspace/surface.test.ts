import { describe, expect, it } from "vitest";
import { pathSurface } from "./surface";

describe("the surface of a path's assistant turn", () => {
  it("names the path on the overview and the lesson inside one", () => {
    expect(pathSurface("p 1")).toEqual({ kind: "learning_path_v4", session_id: "p 1" });
    expect(pathSurface("p1", { checkpointId: "c1", lastBeatId: "b9" })).toEqual({
      kind: "lesson_v4",
      session_id: "p1",
      checkpoint_id: "c1",
      beat_id: "b9",
    });
  });

  it("takes the passage's beat over the scene's last one and cuts its quote to 2,000 characters", () => {
    const surface = pathSurface("p1", {
      checkpointId: "c1",
      lastBeatId: "b9",
      passage: { text: "x".repeat(2500), beatId: "b2" },
    });
    expect(surface.beat_id).toBe("b2");
    expect(surface.quote).toBe("x".repeat(2000));
  });
});
