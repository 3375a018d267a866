import { describe, expect, it } from "vitest";
import { edgeEntry, entryDelay, nearEntry } from "./collage-entry";
import { computeSlots } from "./collage-slots";

const box = { w: 1280, h: 800 };
const cover = { w: 294, h: 440 };
const slots = computeSlots(box.w, box.h, 26);

describe("entry poses", () => {
  it("without the intro every cover starts wholly outside the edge nearest its slot (tilt included), shifted and tilted a little", () => {
    slots.forEach((slot, i) => {
      const pose = edgeEntry(slot, i, box, cover);
      const turn = (pose.rotate * Math.PI) / 180;
      const [w, h] = [(cover.w * slot.scale) / 2, (cover.h * slot.scale) / 2];
      const halfW = Math.abs(Math.cos(turn)) * w + Math.abs(Math.sin(turn)) * h;
      const halfH = Math.abs(Math.sin(turn)) * w + Math.abs(Math.cos(turn)) * h;
      const distances = [slot.x, box.w - slot.x, slot.y, box.h - slot.y];
      const nearest = distances.indexOf(Math.min(...distances));
      const [outside, along] = (
        [
          [-(pose.x + halfW), pose.y - slot.y],
          [pose.x - halfW - box.w, pose.y - slot.y],
          [-(pose.y + halfH), pose.x - slot.x],
          [pose.y - halfH - box.h, pose.x - slot.x],
        ] as Array<[number, number]>
      )[nearest]!;
      expect(outside).toBeCloseTo(30, 6);
      expect(Math.abs(along)).toBeLessThanOrEqual(80);
      expect(Math.abs(pose.rotate - slot.rotate)).toBeLessThanOrEqual(12);
    });
  });

  it("after the intro the covers outside the pile wait 75 to 150 px from their slots, turned and enlarged, each its own way", () => {
    const poses = slots.map((slot, i) => ({ slot, pose: nearEntry(slot, i) }));
    for (const { slot, pose } of poses) {
      const distance = Math.hypot(pose.x - slot.x, pose.y - slot.y);
      expect(distance).toBeGreaterThanOrEqual(75);
      expect(distance).toBeLessThanOrEqual(150);
      expect(Math.abs(pose.rotate - slot.rotate)).toBeLessThanOrEqual(14);
      expect(pose.scale / slot.scale).toBeGreaterThanOrEqual(1.08);
      expect(pose.scale / slot.scale).toBeLessThanOrEqual(1.2);
    }
    const directions = new Set(
      poses.map(({ slot, pose }) => Math.round(Math.atan2(pose.y - slot.y, pose.x - slot.x) * 4)),
    );
    expect(directions.size).toBeGreaterThan(10);
  });

  it.each([
    [0, true, 0],
    [5, true, 150],
    [6, true, 250],
    [25, true, 250 + 19 * 45],
    [0, false, 0],
    [25, false, 625],
  ])("cover %i (after the intro: %s) starts %i ms into the scatter", (i, afterIntro, ms) => {
    expect(entryDelay(i, afterIntro)).toBe(ms);
  });
});
