// The groups' data layer in a real browser against the fake service's groups model, with the
// direct-message model carrying the one realtime socket: two members in two pages see each
// other's changes arrive live, without a reload.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
import { browser, context, fake, newContext, useBrowserSuite } from "./harness";

useBrowserSuite();

const tokenOf = (who: string) => ["sess", who, "0123456789abcdef"].join("_");
const ana = { id: "u1", display_name: "Ana", username: "ana" };
const bo = { id: "u2", display_name: "Bo", username: "bo" };
const accounts = [
  { token: tokenOf("ana"), user: ana },
  { token: tokenOf("bo"), user: bo },
];

interface Groups {
  pushed: Array<{ userId: string; frame: { type: string } }>;
  communities: Map<string, { id: string; banner_url: string | null; media: { banner?: { data: Buffer } } }>;
}

interface Row {
  id: string;
  name: string;
  status: string;
  unread: number;
  invite: string | null;
}

function models(): { groups: Groups; dms: { openSockets(user: string): number } } {
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push }) as Groups;
  return { groups, dms };
}

const orr = <T>(page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => (window.__orr[n as string] as (...x: unknown[]) => unknown)(...(a as unknown[])), [
    name,
    args,
  ] as const) as Promise<T>;

async function open(page: Page, who: string, user: string): Promise<void> {
  await page.goto(`${fake.origin}/__e2e/communities.html`);
  await page.waitForFunction(() => document.body.dataset.ready === "1");
  await orr(page, "start", tokenOf(who), user);
  await expect.poll(() => orr<boolean>(page, "connected")).toBe(true);
}

const list = (page: Page) => orr<Row[]>(page, "list");

/** Runs a call of the data layer in the page and gives back what it resolved to. */
const call = <T>(page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(
    ([n, a]) => {
      const api = window.__orr.communities as Record<string, (...x: unknown[]) => unknown>;
      return Promise.resolve(api[n as string]!(...(a as unknown[])));
    },
    [name, args] as const,
  ) as Promise<T>;

describe("two members of a group", () => {
  it("see an invitation, its acceptance, messages, a new role and a removal arrive live", async () => {
    const { groups } = models();
    const anaPage = await context.newPage();
    const other = await newContext(browser);
    const boPage = await other.context.newPage();
    try {
      await open(anaPage, "ana", ana.id);
      await open(boPage, "bo", bo.id);
      expect(await list(boPage)).toEqual([]);
      const listReads = (who: string) =>
        fake.requests("GET", "/api/communities").filter((r) => r.headers.authorization === `Bearer ${tokenOf(who)}`)
          .length;
      // Bo's own group, made here, stays in his list beside what arrives.
      await call(boPage, "createGroup", { name: "Bo's own" }, []);
      const boReads = listReads("bo");

      // Ana starts a group and invites Bo and someone who has no account.
      const created = await call<{
        community: { id: string; banner_url: string };
        preset: string;
        bannerError: null;
        inviteError: string;
      }>(anaPage, "createGroup", { name: "Tango" }, [
        { name: "Bo", handle: "bo" },
        { name: "Zed", handle: "zed" },
      ]);
      const id = created.community.id;
      expect(created.bannerError).toBeNull();
      expect(created.inviteError).toBe("Couldn't invite Zed");
      // The banner is the build's own picture of the chosen preset, uploaded as the group's.
      const stored = groups.communities.get(id)!;
      expect(stored.banner_url).toBe(created.community.banner_url);
      const shipped = readFileSync(
        resolve(import.meta.dirname, "../public/community-banners", `${created.preset}.webp`),
      );
      expect(stored.media.banner!.data.equals(shipped)).toBe(true);
      expect(await list(anaPage)).toEqual([{ id, name: "Tango", status: "active", unread: 0, invite: null }]);

      // Bo's list gets the invitation first, counting nothing, while Ana talks in the group.
      await orr(anaPage, "say", id, "welcome");
      await expect
        .poll(async () => (await list(boPage)).map((r) => `${r.name}:${r.status}:${r.unread}`))
        .toEqual(["Tango:invited:0", "Bo's own:active:0"]);
      expect(listReads("bo")).toBe(boReads);

      // Ana watches the group's members while Bo accepts.
      await call(anaPage, "loadCommunity", id);
      expect(await orr(anaPage, "members", id)).toEqual(["ana:owner:active", "bo:member:invited"]);
      const token = (await list(boPage))[0]!.invite!;
      await call(boPage, "acceptInvite", token);
      await expect.poll(() => orr(anaPage, "members", id)).toEqual(["ana:owner:active", "bo:member:active"]);
      await expect
        .poll(async () => (await list(boPage)).find((r) => r.id === id))
        .toMatchObject({
          status: "active",
          unread: 1,
        });

      // Messages raise Bo's count, never Ana's own.
      await orr(anaPage, "say", id, "first");
      await orr(anaPage, "say", id, "second");
      await expect.poll(async () => (await list(boPage)).find((r) => r.id === id)?.unread).toBe(3);
      expect((await list(anaPage)).find((r) => r.id === id)?.unread).toBe(0);
      await orr(boPage, "say", id, "hi all");
      await expect.poll(async () => (await list(anaPage)).find((r) => r.id === id)?.unread).toBe(1);

      // A new role reaches Bo's open record; a removal drops the group from his list.
      await call(boPage, "loadCommunity", id);
      expect(await orr(boPage, "role", id)).toBe("member");
      await call(anaPage, "setMemberRole", id, bo.id, "admin");
      await expect.poll(() => orr(boPage, "role", id)).toBe("admin");
      await expect.poll(() => orr(boPage, "members", id)).toEqual(["ana:owner:active", "bo:admin:active"]);

      const before = listReads("bo");
      await call(anaPage, "removeMember", id, bo.id);
      await expect.poll(async () => (await list(boPage)).map((r) => r.name)).toEqual(["Bo's own"]);
      await expect.poll(() => orr(anaPage, "members", id)).toEqual(["ana:owner:active"]);
      // The removal came with its frame, not with a new read of the list.
      expect(listReads("bo")).toBe(before);
    } finally {
      await other.context.close();
    }
  });

  it("see a request to join from a link reach the admin's bell, and the accepted member's list gain the group", async () => {
    const { groups } = models();
    const g = (groups as unknown as { create(owner: string, f: object): { id: string } }).create(ana.id, {
      name: "Robot garden",
      join_policy: "approval",
    });
    const anaPage = await context.newPage();
    const other = await newContext(browser);
    const boPage = await other.context.newPage();
    try {
      await open(anaPage, "ana", ana.id);
      await open(boPage, "bo", bo.id);
      await call(anaPage, "refreshNotificationCount");
      expect(await orr(anaPage, "bell")).toEqual({ count: 0, types: [] });

      const link = { kind: "community", id: g.id };
      const card = await call<{ viewer: string }>(boPage, "loadGroupCard", bo.id, link);
      expect(card).toMatchObject({ join: "approval", viewer: "none" });
      expect(await call(boPage, "joinFromCard", link, card, bo.id)).toMatchObject({ viewer: "pending" });
      await expect.poll(() => orr(anaPage, "bell")).toEqual({ count: 1, types: ["join_request:new"] });

      const request = fake.requests("POST", `/api/communities/${g.id}/join-requests`);
      expect(request.map((r) => JSON.parse(r.body))).toEqual([
        { source: "link", note: "From a link shared in a message" },
      ]);
      const [pending] = [
        ...(groups.communities.get(g.id) as unknown as { joinRequests: Map<string, unknown> }).joinRequests.keys(),
      ];
      await call(anaPage, "answerJoinRequest", g.id, pending, "accept");
      await expect
        .poll(async () => (await list(boPage)).map((r) => `${r.name}:${r.status}`))
        .toEqual(["Robot garden:active"]);

      await call(anaPage, "markRead", null, g.id);
      await expect.poll(() => orr(anaPage, "bell")).toEqual({ count: 0, types: ["join_request:read"] });
    } finally {
      await other.context.close();
    }
  });
});
