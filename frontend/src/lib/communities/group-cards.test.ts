import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { USER_ID_KEY } from "../keys/storage-keys";
import { resetAllStores } from "../stores/factory";
import { groupCardKey, joinFromCard, knownGroupCard, loadGroupCard, useGroupCards } from "./group-cards";
import { groupLinkOf, type GroupLink } from "./group-links";

const APP = "https://app.example.org";
const GROUP = "0F8FAD5B-D9CB-469F-A165-70867728950E";

describe("groupLinkOf", () => {
  it.each([
    [
      "a community link with a trailing full stop",
      `${APP}/social/${GROUP}.`,
      { kind: "community", id: GROUP.toLowerCase() },
    ],
    ["a code in any case", `${APP}/join/tango9!`, { kind: "code", code: "TANGO9" }],
    ["a personal invite", `${APP}/?community_invite=tok1`, { kind: "invite", token: "tok1" }],
    ["another host", `https://elsewhere.org/join/TANGO`, null],
    ["a community that is not a UUID", `${APP}/social/tango`, null],
    ["a code that is not valid percent-encoding", `${APP}/join/%E0%A4%A`, null],
  ])("%s", (_name, raw, link) => {
    expect(groupLinkOf(raw, [APP])).toEqual(link);
  });
});

let sent: Array<{ method: string; path: string; search: string; body: unknown }> = [];
let reply: () => Response | Promise<Response> = () => Response.json({});

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(USER_ID_KEY, "me");
  resetAllStores();
  sent = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const url = new URL(String(input), window.location.href);
      sent.push({
        method: init.method ?? "GET",
        path: url.pathname,
        search: url.search,
        body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
      });
      return reply();
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

const code: GroupLink = { kind: "code", code: "TANGO9" };
const community: GroupLink = { kind: "community", id: "g1" };

describe("group cards", () => {
  it("are read once per user and link, a failure forgotten", async () => {
    reply = () => new Response("", { status: 503 });
    expect(await Promise.all([loadGroupCard("me", code), loadGroupCard("me", code)])).toEqual([null, null]);
    expect(sent).toHaveLength(1);
    reply = () => Response.json({ id: "g1", name: "Tango", member_count: 3, join: "code", viewer: "none" });
    await loadGroupCard("me", code);
    await loadGroupCard("me", code);
    await loadGroupCard("bo", code);
    expect(sent.map((s) => s.search)).toEqual(["?code=TANGO9", "?code=TANGO9", "?code=TANGO9"]);
    // Kept for the next page too.
    resetAllStores();
    expect(knownGroupCard("me", code)).toMatchObject({ name: "Tango" });
  });

  it("a join by code makes the viewer a member, one more, on every card of the link, and a late read does not undo it", async () => {
    const late = { settle: (_r: Response) => {} };
    reply = () => new Promise<Response>((r) => (late.settle = r));
    const reading = loadGroupCard("me", code);
    reply = () => Response.json({ community_id: "g1" });
    const card = { id: "g1", member_count: 3, join: "code", viewer: "none" };
    expect(await joinFromCard(code, card, "me")).toMatchObject({ viewer: "member", member_count: 4 });
    expect(sent.at(-1)).toMatchObject({ method: "POST", path: "/api/invites/TANGO9/join" });
    late.settle(Response.json(card));
    await reading;
    expect(useGroupCards.getState().byKey[groupCardKey("me", code)]).toMatchObject({
      viewer: "member",
      member_count: 4,
    });
  });

  it.each([
    ["a pending request", { status: "pending" }, { viewer: "pending", member_count: 3 }],
    ["an open group lets the viewer in", { status: "member" }, { viewer: "member", member_count: 4 }],
  ])("asking to join from a link: %s", async (_name, answer, after) => {
    reply = () => Response.json(answer);
    const next = await joinFromCard(community, { id: "g1", member_count: 3, join: "approval", viewer: "none" }, "me");
    expect(next).toMatchObject(after);
    expect(sent[0]).toMatchObject({
      path: "/api/communities/g1/join-requests",
      body: { source: "link", note: "From a link shared in a message" },
    });
  });

  it("a failed join says why", async () => {
    reply = () => Response.json({ detail: "This group is full" }, { status: 409 });
    await expect(joinFromCard(community, { id: "g1" }, "me")).rejects.toThrow("This group is full");
    reply = () => new Response("", { status: 500 });
    await expect(joinFromCard(community, { id: "g1" }, "me")).rejects.toThrow("Group request failed");
  });
});
