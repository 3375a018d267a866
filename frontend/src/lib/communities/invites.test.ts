import { describe, expect, it, vi } from "vitest";
import { inviteCountLine, joinCodeOnce, readCodePreview, takeInviteFromAddress } from "./invites";

describe("a personal invite in the address", () => {
  it.each([
    ["https://app.test/?community_invite=T1", { token: "T1", address: "/" }],
    [
      "https://app.test/chat?auth=success&community_invite=T%2F2&user_id=u1&session_token=s&tab=x#m",
      { token: "T/2", address: "/chat?tab=x#m" },
    ],
    ["https://app.test/?auth=success&user_id=u1", null],
    ["https://app.test/?community_invite=", null],
  ])("%s", (href, taken) => expect(takeInviteFromAddress(href)).toEqual(taken));
});

describe("joining by code", () => {
  it("sends one request per code while it runs and after it succeeded; a failure may be retried", async () => {
    let fail = true;
    const join = vi.fn(async (code: string) => {
      await Promise.resolve();
      if (code === "BAD" && fail) throw new Error("That link didn't work.");
      return { community_id: code === "NONE" ? null : `c-${code}` };
    });
    const first = joinCodeOnce("A1", join);
    expect(joinCodeOnce("A1", join)).toBe(first);
    await expect(first).resolves.toBe("c-A1");
    await expect(joinCodeOnce("A1", join)).resolves.toBe("c-A1");
    await expect(joinCodeOnce("NONE", join)).resolves.toBeNull();
    expect(join.mock.calls.map(([c]) => c)).toEqual(["A1", "NONE"]);

    await expect(joinCodeOnce("BAD", join)).rejects.toThrow("That link didn't work.");
    fail = false;
    await expect(joinCodeOnce("BAD", join)).resolves.toBe("c-BAD");
    expect(join.mock.calls.map(([c]) => c)).toEqual(["A1", "NONE", "BAD", "BAD"]);
  });
});

describe("previews", () => {
  it("a code preview without a group, or a bad one, is none; faces keep strings only", () => {
    expect(readCodePreview(null)).toBeNull();
    expect(readCodePreview({ name: "No id" })).toBeNull();
    const p = readCodePreview({
      id: "g1",
      name: "Owls",
      member_count: 2,
      member_faces: ["/a.png", 3, ""],
      invited_by: { display_name: "Ana" },
      poster_image: { url: "/p.png", paper: "#fff" },
      poster_words: { title: "T" },
    });
    expect(p).toMatchObject({
      memberFaces: ["/a.png"],
      invitedBy: "Ana",
      posterImage: { url: "/p.png", paper: "#fff", ink: null, accent: null },
      posterWords: { title: "T", kicker: "" },
      description: "",
    });
    expect(readCodePreview({ id: "g", name: "n", poster_image: { paper: "#fff" } })!.posterImage).toBeNull();
  });

  it.each([
    [1, "Ana", "1 member · Started by Ana"],
    [4, null, "4 members"],
    [0, "Bo", "0 members · Started by Bo"],
  ])("%i members by %s", (n, creator, line) => expect(inviteCountLine(n, creator)).toBe(line));
});
