import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MEMBER_PROFILE_CACHE_PREFIX } from "../keys/storage-keys";
import { changeMemberCard, resendNewerCard, shownStamps, stampChoices, withStamp } from "./member-card";
import type { MemberProfile } from "./member-profile";

const member = (fields: Partial<MemberProfile>): MemberProfile => ({
  displayName: "Bo Lind",
  building: [],
  knows: [],
  learning: [],
  lookingFor: [],
  groups: [],
  ...fields,
});

describe("the stamps on a card", () => {
  it.each([
    ["chosen stamps win", { stamps: ["Makers"], stampsChosen: true, communities: ["A", "B"] }, ["Makers"]],
    ["chosen and emptied stays empty", { stamps: [], stampsChosen: true, communities: ["A"] }, []],
    ["without a choice, the first three communities", { communities: ["A", "B", "C", "D"] }, ["A", "B", "C"]],
    ["stamps there but never chosen still show", { stamps: ["Makers"], communities: ["A"] }, ["Makers"]],
  ])("%s", (_, fields, shown) => {
    expect(shownStamps(member(fields))).toEqual(shown);
  });

  it("offers communities and active groups once each, trimmed, without those already on the card", () => {
    const bo = member({ stamps: ["Makers"], stampsChosen: true, communities: ["makers", " Chess ", "Bees"] });
    expect(stampChoices(bo, ["CHESS", "Rivers", ""])).toEqual(["Chess", "Bees", "Rivers"]);
  });

  it.each([
    ["a new group", { stamps: ["Makers"], stampsChosen: true }, "Bees", ["Makers", "Bees"]],
    ["one already there in another case", { stamps: ["Makers"], stampsChosen: true }, "MAKERS", null],
    ["a fourth", { stamps: ["A", "B", "C"], stampsChosen: true }, "D", null],
    ["a blank", { stamps: [], stampsChosen: true }, "  ", null],
  ])("adding %s", (_, fields, name, expected) => {
    expect(withStamp(member(fields), name)).toEqual(expected);
  });
});

describe("changing one's own card", () => {
  const fetches: Array<{ url: string; method: string; body: unknown }> = [];
  beforeEach(() => {
    localStorage.clear();
    fetches.length = 0;
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit) => {
        fetches.push({ url: String(url), method: init.method ?? "GET", body: JSON.parse(String(init.body ?? "null")) });
        return new Response(null, { status: 204 });
      }),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  const now = () => new Date("2026-12-05T10:00:00Z");

  it("starts from the newer copy, keeps the change here, sends it, and updates the bio with the goal line", async () => {
    const profile = {
      id: "u9",
      member_profile: { displayName: "Bo", knows: ["ROS"], draftedBy: "pelloch", updatedAt: "2026-12-01T00:00:00Z" },
    };
    localStorage.setItem(
      `${MEMBER_PROFILE_CACHE_PREFIX}u9`,
      JSON.stringify({ displayName: "Bo", knows: ["ROS", "C"], updatedAt: "2026-12-02T00:00:00Z" }),
    );
    await changeMemberCard(profile, (card) => ({ ...card, orrivale: "Robots that garden" }), { now });
    const kept = {
      displayName: "Bo",
      knows: ["ROS", "C"],
      orrivale: "Robots that garden",
      updatedAt: "2026-12-05T10:00:00.000Z",
    };
    expect(JSON.parse(localStorage.getItem(`${MEMBER_PROFILE_CACHE_PREFIX}u9`)!)).toEqual(kept);
    expect(fetches.map((f) => [f.method, new URL(f.url).pathname, f.body])).toEqual([
      ["PUT", "/api/user-profile/member", { member_profile: kept }],
      ["PATCH", "/api/user-profile", { bio: "Robots that garden" }],
    ]);
  });

  it("clears the assistant's draft mark and leaves the bio alone when the goal line did not change", async () => {
    const profile = {
      id: "u9",
      member_profile: { orrivale: "Same", draftedBy: "pelloch", updatedAt: "2026-12-01T00:00:00Z" },
    };
    const next = await changeMemberCard(profile, (card) => ({ ...card, knows: ["Tea"] }), { now });
    expect(next.draftedBy).toBeUndefined();
    expect(fetches.map((f) => f.method)).toEqual(["PUT"]);
  });

  it("sends a kept copy again only when it is newer than the service's", () => {
    const served = { id: "u9", member_profile: { updatedAt: "2026-12-02T00:00:00Z" } };
    localStorage.setItem(`${MEMBER_PROFILE_CACHE_PREFIX}u9`, JSON.stringify({ updatedAt: "2026-12-01T00:00:00Z" }));
    expect(resendNewerCard(served)).toBe(false);
    localStorage.setItem(`${MEMBER_PROFILE_CACHE_PREFIX}u9`, JSON.stringify({ updatedAt: "2026-12-03T00:00:00Z" }));
    expect(resendNewerCard(served)).toBe(true);
    expect(fetches.map((f) => f.method)).toEqual(["PUT"]);
  });
});
