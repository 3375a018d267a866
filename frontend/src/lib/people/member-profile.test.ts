import { beforeEach, describe, expect, it } from "vitest";
import { commonGround, derivedMemberProfile, memberProfileOf, topicsMatch, type MemberProfile } from "./member-profile";
import { MEMBER_PROFILE_CACHE_PREFIX } from "../keys/storage-keys";

const member = (fields: Partial<MemberProfile>): MemberProfile => ({
  displayName: "Bo Lind",
  building: [],
  knows: [],
  learning: [],
  lookingFor: [],
  groups: [],
  ...fields,
});

describe("topics", () => {
  it.each([
    ["ROS", "ros", true],
    ["C++", "c++ templates", true],
    ["ros", "ros 2 navigation", true],
    ["ml", "ml", true],
    ["ml", "ml ops", false],
    ["art", "smart gardens", false],
    ["Soil-sensors", "soil sensors!", true],
    ["", "anything", false],
  ])("%s and %s match: %s", (a, b, expected) => {
    expect(topicsMatch(a, b)).toBe(expected);
    expect(topicsMatch(b, a)).toBe(expected);
  });
});

describe("what a viewer has in common with a member", () => {
  const viewer = member({
    displayName: "Ada",
    learning: ["ROS", "graph theory", "welding"],
    knows: ["soil sensors", "Python"],
    groups: ["Plant Robots"],
  });

  it("tells each overlap once, in order, at most three", () => {
    const bo = member({
      knows: ["ROS 2", "Graph Theory"],
      learning: ["python", "welding"],
      groups: ["plant robots"],
    });
    const ground = commonGround(viewer, bo);
    expect(ground.overlaps.map((o) => [o.kind, o.topic])).toEqual([
      ["they-know", "ROS 2"],
      ["they-know", "Graph Theory"],
      ["they-learn", "python"],
      ["shared", "welding"],
      ["group", "plant robots"],
    ]);
    expect(ground.reasons).toEqual([
      "Bo knows ROS 2, and you're learning it.",
      "Bo knows Graph Theory, and you're learning it.",
      "Bo is learning python, and you know it.",
    ]);
  });

  it("puts a wish the viewer can answer first, then at most two overlaps", () => {
    const bo = member({
      lookingFor: ["a welder", "someone who knows soil sensors."],
      learning: ["welding", "python"],
      groups: ["Plant Robots"],
    });
    expect(commonGround(viewer, bo).reasons).toEqual([
      "Bo is looking for someone who knows soil sensors. That sounds like you.",
      "Bo is learning python, and you know it.",
      "You're both into welding.",
    ]);
  });

  it("asks about the first three projects and offers the group one of them runs in", () => {
    const bo = member({
      learning: ["python"],
      building: [
        { title: "Seed bot", line: "plants seeds" },
        { title: "Rain map", group: { memberCount: 12 } },
        { title: "Hive scale" },
        { title: "Fourth" },
      ],
    });
    const ground = commonGround(viewer, bo);
    expect(ground.questions).toEqual([
      "Ask about Seed bot: plants seeds.",
      "Ask about Rain map: how it started.",
      "Ask about Hive scale: how it started.",
    ]);
    expect(ground.joinOffer).toBe("Bo runs it with 12 people. What you know could help.");
    // Without reasons there is no offer to join.
    expect(commonGround(viewer, { ...bo, learning: [] }).joinOffer).toBeUndefined();
  });

  it("finds nothing between strangers", () => {
    expect(commonGround(viewer, member({ knows: ["knitting"], groups: ["Chess"] })).reasons).toEqual([]);
  });
});

describe("a member profile", () => {
  beforeEach(() => localStorage.clear());

  it("is derived from a plain profile's learning when the service has none", () => {
    const derived = derivedMemberProfile({
      username: "bo",
      learning_now: "Robot arms",
      learning_fields: [{ name: "robot arm" }, { name: "ROBOT ARMS" }, { name: "Kinematics" }],
      interests: [
        { topic: "How plants respond to touch and what that means for gardens." },
        { topic: "Soil" },
        { topic: "I want to build a greenhouse that waters itself" },
        { topic: "Bees" },
        { topic: "Maps" },
        { topic: "Tea" },
        { topic: "Knots" },
        { topic: "Rivers" },
        { topic: "A third long sentence about something else entirely here." },
      ],
    });
    expect(derived.displayName).toBe("bo");
    expect(derived.learning).toEqual(["Robot arms", "Kinematics", "Soil", "Bees", "Maps", "Tea"]);
    expect(derived.summary).toBe(
      "How plants respond to touch and what that means for gardens. I want to build a greenhouse that waters itself.",
    );
    expect(derivedMemberProfile({}).displayName).toBe("Someone");
  });

  it("is the newer of the service's copy and this browser's", () => {
    const served = { displayName: "Bo", orrivale: "Served line", updatedAt: "2026-12-01T00:00:00Z" };
    localStorage.setItem(
      `${MEMBER_PROFILE_CACHE_PREFIX}u9`,
      JSON.stringify({ displayName: "Bo", orrivale: "Cached line", updatedAt: "2026-12-02T00:00:00Z" }),
    );
    expect(memberProfileOf({ id: "u9", member_profile: served }).orrivale).toBe("Cached line");
    expect(memberProfileOf({ id: "u8", member_profile: served }).orrivale).toBe("Served line");
    localStorage.setItem(`${MEMBER_PROFILE_CACHE_PREFIX}u9`, "{not json");
    expect(memberProfileOf({ id: "u9", member_profile: served }).orrivale).toBe("Served line");
  });

  it("reads projects and topics written as records", () => {
    const read = memberProfileOf({
      display_name: "Bo Lind",
      member_profile: {
        orrivale: "Robots that garden",
        building: [{ title: "Seed bot", line: "plants seeds" }, { line: "no title" }],
        knows: [{ name: "ROS" }, "Python", { nothing: 1 }],
        communities: [{ name: "Makers" }],
        groups: [{ id: "g", name: "Plant Robots", open: true }],
      },
    });
    expect([read.displayName, read.building, read.knows, read.groups]).toEqual([
      "Bo Lind",
      [{ title: "Seed bot", line: "plants seeds" }],
      ["ROS", "Python"],
      ["Plant Robots", "Makers"],
    ]);
  });
});
