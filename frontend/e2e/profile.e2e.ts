// Profiles in Chromium against the fake service: one's own seen as the public sees it (the parts
// its privacy settings keep back hidden, a ghost as no profile at all), other people's by handle
// and by id, and the message bar opening a direct conversation with the opening written.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
import { serveMembers } from "./members";
// @ts-expect-error plain JavaScript module of the fake service
import { installAccount } from "../../tests/fake-service/account.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installProfiles, installSharedProfiles } from "../../tests/fake-service/profiles.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "profile", "7a01c3"].join("_");
const USER = { id: "u1", name: "Ada Lovelace", username: "ada", email: "ada@example.test", has_app_access: true };
const GRACE = {
  id: "u2",
  username: "grace",
  display_name: "Grace Hopper",
  bio: "Compilers, mostly.",
  stats: { points: 40, checkpoints_completed: 3, captures_count: 1, streak_days: 0 },
  member_profile: {
    displayName: "Grace Hopper",
    lookingFor: ["A Rust reviewer."],
    learning: ["Rust"],
    knows: ["COBOL"],
    building: [{ id: "p1", title: "Compiler notes", line: "a reader for old manuals", group: { memberCount: 4 } }],
    updatedAt: "2026-01-01T00:00:00Z",
  },
};
const week = (lessons: number) =>
  Array.from({ length: 7 }, (_, i) => ({ date: `2026-03-0${i + 1}`, count: lessons, lessons }));

interface Account {
  username: string | null;
  memberPuts: Array<Record<string, unknown>>;
  coverRequests: unknown[];
  failNext: (name: string) => void;
  patches: Array<Record<string, unknown>>;
  portraits: Array<{ filename: string; type: string; data: Buffer }>;
}

let page: Page;
let account: Account;

/** A JPEG's width and height, from its start-of-frame marker. */
function jpegSize(data: Buffer): { width: number; height: number } {
  for (let at = 2; at + 9 < data.length;) {
    if (data[at] !== 0xff) throw new Error("not a JPEG marker");
    const marker = data[at + 1]!;
    if (marker >= 0xc0 && marker <= 0xc2)
      return { height: data.readUInt16BE(at + 5), width: data.readUInt16BE(at + 7) };
    at += 2 + data.readUInt16BE(at + 2);
  }
  throw new Error("no frame");
}

async function open(path: string, profile: Record<string, unknown> = {}, taken: string[] = []) {
  account = installAccount(fake, {
    token: TOKEN,
    user: USER,
    username: "ada",
    taken,
    profile: {
      display_name: "Ada Lovelace",
      bio: "Engines and notes.",
      stats: { points: 120, checkpoints_completed: 9, captures_count: 4, streak_days: 3 },
      interests: [{ topic: "Analytical engines", strength: 0.8 }],
      member_profile: { displayName: "Ada Lovelace", knows: ["Rust"], updatedAt: "2026-01-01T00:00:00Z" },
      ...profile,
    },
  });
  installProfiles(fake, { people: [GRACE], activity: { own: week(2), u2: week(1) } });
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
  await page.setViewportSize({ width: 1200, height: 900 });
  await page.goto(`${fake.origin}${path}`);
  await page.locator('[data-component="ProfileScreen"]:not([aria-busy])').waitFor();
}

const stats = () => page.locator('[data-component="ProfileStatTiles"]');
const heatmap = () => page.locator('[data-component="ProfileYearHeatmap"]');

beforeEach(() => {
  fake.reset();
});

describe("one's own profile seen as the public", () => {
  it("hides the statistics and the year when they are for followers only, and keeps the name and bio", async () => {
    await open("/profile", { privacy_settings: { profile_visibility: "public", stats: "followers_only" } });
    await stats().waitFor();
    await heatmap().getByText("Learned something").waitFor();
    const views = page.getByRole("group", { name: "Profile view" });
    await views.getByRole("button", { name: "Public" }).click();
    await stats().waitFor({ state: "detached" });
    expect(await heatmap().count()).toBe(0);
    await page.getByRole("heading", { name: "Ada Lovelace" }).waitFor();
    await page.getByText("Engines and notes.").waitFor();
    await page.getByText("Analytical engines").waitFor();
    await page.getByRole("button", { name: "Message Ada" }).click();
    await page.getByText("This is you. Visitors message you from here.").waitFor();
    expect(fake.requests("POST", "/api/dms/conversations")).toHaveLength(0);

    await views.getByRole("button", { name: "Your view" }).click();
    await stats().waitFor();
    expect(await page.getByRole("button", { name: "Message Ada" }).count()).toBe(0);
  });

  it.each([
    [{ ghost_mode: true, profile_visibility: "public" }, "This profile doesn't exist or is private."],
    [{ profile_visibility: "followers_only" }, "This profile is private."],
  ])("with %j previews as %j", async (privacy, text) => {
    await open("/profile", { privacy_settings: privacy });
    await page.getByRole("group", { name: "Profile view" }).getByRole("button", { name: "Public" }).click();
    await page.getByRole("heading", { name: "Profile unavailable" }).waitFor();
    await page.getByText(text).waitFor();
    expect(await page.getByRole("heading", { name: "Ada Lovelace" }).count()).toBe(0);
  });
});

describe("editing one's own profile", () => {
  it("checks a changed handle first, then saves the trimmed name, handle and bio", async () => {
    await open("/profile", {}, ["grace"]);
    await page.getByRole("button", { name: "Edit profile" }).click();
    await page.getByRole("button", { name: "Name and handle" }).click();
    const dialog = page.getByRole("dialog", { name: "Edit profile" });
    await dialog.getByRole("textbox", { name: "Handle" }).fill("@grace");
    await dialog.getByRole("button", { name: "Done" }).click();
    await dialog.getByText("@grace belongs to someone else.").waitFor();
    expect(account.patches).toEqual([]);

    await dialog.getByRole("textbox", { name: "Name" }).fill("  Ada King  ");
    await dialog.getByRole("textbox", { name: "Handle" }).fill(" @adaking ");
    await dialog.getByRole("textbox", { name: "Bio" }).fill(" Notes on engines. ");
    await dialog.getByRole("button", { name: "Done" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(account.patches).toEqual([{ display_name: "Ada King", bio: "Notes on engines.", username: "adaking" }]);
    await page.getByRole("heading", { name: "Ada King" }).waitFor();
    await page.getByText("@adaking").waitFor();
  });

  it("crops a 3000 × 2000 photo and uploads it as a 480 × 480 portrait.jpg", async () => {
    await open("/profile");
    await page.getByRole("button", { name: "Edit profile" }).click();
    await page.getByRole("button", { name: "Change photo" }).click();
    const dialog = page.getByRole("dialog", { name: "Your portrait" });
    const png = await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 3000;
      canvas.height = 2000;
      const g = canvas.getContext("2d")!;
      g.fillStyle = "#c0392b";
      g.fillRect(0, 0, 3000, 2000);
      const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), "image/png"));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = "";
      for (const b of bytes) text += String.fromCharCode(b);
      return btoa(text);
    });
    const input = dialog.locator('input[type="file"]');
    await input.setInputFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("hello") });
    await dialog.getByText("That file isn't an image.").waitFor();
    await input.setInputFiles({ name: "wide.png", mimeType: "image/png", buffer: Buffer.from(png, "base64") });
    const preview = dialog.getByRole("img", { name: "Portrait preview" });
    await preview.locator("img").waitFor();
    // The working copy is 720 × 480; at zoom 1 its shorter side fills the 188 px circle.
    expect(
      await preview.locator("img").evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight]),
    ).toEqual([720, 480]);
    await dialog.getByRole("slider").fill("2");
    await preview.focus();
    await page.keyboard.press("ArrowRight");
    await dialog.getByRole("button", { name: "Save portrait" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(account.portraits).toHaveLength(1);
    const [portrait] = account.portraits;
    expect([portrait!.filename, portrait!.type]).toEqual(["portrait.jpg", "image/jpeg"]);
    expect(jpegSize(portrait!.data)).toEqual({ width: 480, height: 480 });
  });
});

describe("someone else's profile", () => {
  it("is read by handle or by id from their own addresses, and a missing one says so", async () => {
    await open("/profile/@grace");
    await page.getByRole("heading", { name: "Grace Hopper" }).waitFor();
    expect(fake.requests("GET", "/api/user-profile/@grace")).toHaveLength(1);
    await heatmap().getByText("7 lessons").waitFor();
    expect(fake.requests("GET", "/api/user-profile/@grace/activity-summary")[0]?.query).toEqual({ days: "365" });

    await page.goto(`${fake.origin}/profile/u2`);
    await page.getByRole("heading", { name: "Grace Hopper" }).waitFor();
    expect(fake.requests("GET", "/api/user-profile/u2")).toHaveLength(1);

    await page.goto(`${fake.origin}/profile/@nobody`);
    await page.getByText("This profile doesn't exist or is private.").waitFor();
  });

  it("opens a direct conversation from the message bar with the opening written", async () => {
    installDms(fake, {
      accounts: [
        { token: TOKEN, user: USER },
        { token: ["sess", "grace", "1"].join("_"), user: { id: "u2", name: "Grace Hopper", username: "grace" } },
      ],
    });
    await open("/profile/@grace");
    await page.getByRole("button", { name: "Message Grace" }).click();
    await page.waitForURL(/\/chat\/dm\/[^/]+$/);
    expect(fake.requests("POST", "/api/dms/conversations").map((r) => JSON.parse(r.body))).toEqual([
      { recipient_id: "u2" },
    ]);
    const composer = page.locator('[data-component="DmComposer"] textarea').first();
    await expect
      .poll(() => composer.inputValue())
      .toBe("Hi Grace! I'm Ada. Saw on your profile you're looking for a Rust reviewer. I think I can help: ");
  });
});

describe("the member card and overview", () => {
  it("tells the viewer why they should talk to the member, what to ask and which group to help", async () => {
    await open("/profile/@grace");
    const overview = page.locator('[data-component="MemberProfileOverview"]');
    await overview.getByText("Vol. 1").waitFor();
    const panel = overview.locator('[data-component="PellochMatchPanel"]');
    expect(await panel.getByRole("listitem").allInnerTexts()).toEqual([
      "Grace is looking for A Rust reviewer. That sounds like you.",
      "Grace is learning Rust, and you know it.",
      "Rust · you know it",
      "Ask about Compiler notes: a reader for old manuals.",
    ]);
    await panel.getByText("Grace runs it with 4 people. What you know could help.").waitFor();
    await panel.getByRole("heading", { name: "Things to ask Grace" }).waitFor();
    await page.getByRole("region", { name: "Building" }).getByText("Compiler notes").waitFor();
    // The member's own sections are not editable by a visitor.
    expect(await page.getByRole("button", { name: "Add a skill" }).count()).toBe(0);
  });

  it("saves each edit of one's own card, the goal line also as the bio, and the stamps up to three", async () => {
    await open("/profile", {
      member_profile: {
        displayName: "Ada Lovelace",
        knows: ["Rust"],
        communities: [{ name: "Makers" }, { name: "Chess" }, { name: "Bees" }, { name: "Rivers" }],
        updatedAt: "2026-01-01T00:00:00Z",
      },
    });
    await page.getByRole("button", { name: "Edit profile" }).click();
    const skills = page.getByRole("region", { name: "Knows" });
    await skills.getByRole("textbox", { name: "Add a skill" }).fill("Welding");
    await skills.getByRole("button", { name: "Add a skill" }).click();
    await expect.poll(() => account.memberPuts.length).toBe(1);
    expect(account.memberPuts[0]).toMatchObject({ knows: ["Rust", "Welding"] });

    await page.getByRole("textbox", { name: "Your headline" }).fill("  Engines that weave patterns ");
    await page.keyboard.press("Tab");
    await expect.poll(() => account.memberPuts.length).toBe(2);
    expect(account.memberPuts[1]).toMatchObject({ orrivale: "Engines that weave patterns" });
    await expect.poll(() => account.patches.at(-1)).toEqual({ bio: "Engines that weave patterns" });

    const stamps = page.locator('[data-component="CardStampsEditor"]');
    // Three shown from the communities; a full card offers nothing to add.
    expect(await stamps.getByRole("combobox").count()).toBe(0);
    await stamps.getByRole("button", { name: "Take Chess off your card" }).click();
    await stamps.getByRole("combobox", { name: "Add a group to your card" }).selectOption("Rivers");
    await expect.poll(() => account.memberPuts.length).toBe(4);
    expect(account.memberPuts[3]).toMatchObject({ stamps: ["Makers", "Bees", "Rivers"], stampsChosen: true });
    await stamps.getByText("Up to 3 groups.").waitFor();

    // Read back from the service in a fresh page with this browser's copy gone.
    await page.evaluate(() => localStorage.removeItem("orrivale.member-profile.v1:u1"));
    await page.reload();
    const card = page.locator('[data-component="MemberCard"]');
    await card.getByText("Engines that weave patterns").waitFor();
    expect(await card.getByRole("list", { name: "Groups on the card" }).getByRole("listitem").allInnerTexts()).toEqual([
      "Makers",
      "Bees",
      "Rivers",
    ]);
    expect(account.memberPuts).toHaveLength(4);
  });

  it("sends a card edited here that never reached the service once, on the next load", async () => {
    await context.addInitScript(() => {
      if (sessionStorage.getItem("seeded")) return;
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem(
        "orrivale.member-profile.v1:u1",
        JSON.stringify({ displayName: "Ada Lovelace", orrivale: "Written offline", updatedAt: "2026-02-01T00:00:00Z" }),
      );
    });
    await open("/profile");
    await page.locator('[data-component="MemberCard"]').getByText("Written offline").waitFor();
    await expect.poll(() => account.memberPuts.length).toBe(1);
    expect(account.memberPuts[0]).toMatchObject({ orrivale: "Written offline" });
    await page.reload();
    await page.locator('[data-component="MemberCard"]').getByText("Written offline").waitFor();
    await page.locator('[data-component="ProfileScreen"]:not([aria-busy])').waitFor();
    expect(account.memberPuts).toHaveLength(1);
  });

  it("draws covers once for shown projects that have neither a cover nor an address", async () => {
    fake.on("POST", "/api/user-profile/member/project-covers", (req) => {
      const { projects } = req.json as { projects: Array<{ id: string }> };
      return { json: { covers: Object.fromEntries(projects.map((p) => [p.id, `${fake.origin}/covers/${p.id}.png`])) } };
    });
    await open("/profile", {
      member_profile: {
        displayName: "Ada Lovelace",
        building: [
          { id: "b1", title: "  Loom  ", line: " weaves " },
          { id: "b2", title: "Engine", url: "/pursuits/b2" },
          { id: "b3", title: "Tables", coverUrl: `${fake.origin}/covers/t.png` },
          { id: "b4", title: "Hidden", hidden: true },
        ],
        updatedAt: "2026-01-01T00:00:00Z",
      },
    });
    await expect.poll(() => account.memberPuts.length).toBe(1);
    expect(fake.requests("POST", "/api/user-profile/member/project-covers").map((r) => JSON.parse(r.body))).toEqual([
      { projects: [{ id: "b1", title: "Loom", line: "weaves" }] },
    ]);
    const building = account.memberPuts[0]!.building as Array<{ id: string; coverUrl?: string }>;
    expect(building.map((p) => p.coverUrl)).toEqual([
      `${fake.origin}/covers/b1.png`,
      undefined,
      `${fake.origin}/covers/t.png`,
      undefined,
    ]);
    await page.reload();
    await page.getByRole("region", { name: "Building" }).getByText("Tables").waitFor();
    await page.locator('[data-component="ProfileScreen"]:not([aria-busy])').waitFor();
    expect(fake.requests("POST", "/api/user-profile/member/project-covers")).toHaveLength(1);
  });

  it("ticks up to four things in a group and draws the cover from the picked ones", async () => {
    const building = ["Loom", "Engine", "Notes", "Tables", "Cards"].map((title, i) => ({
      id: `p${i}`,
      title,
      line: i === 0 ? "  weaves patterns  " : undefined,
    }));
    await open("/profile", {
      member_profile: { displayName: "Ada Lovelace", building, updatedAt: "2026-01-01T00:00:00Z" },
    });
    await page.getByRole("button", { name: "Edit profile" }).click();
    const things = page.locator('[data-component="ProfileThingsPicker"]');
    const group = things.getByRole("group", { name: "Building · 4 of 4" });
    await group.waitFor();
    await things.getByText("4 of 5 shown").waitFor();
    // A fifth is refused while four show.
    const fifth = group.getByRole("checkbox", { name: /Cards/ });
    await fifth.focus();
    await page.keyboard.press("Space");
    expect(await fifth.isChecked()).toBe(false);
    expect(account.memberPuts).toHaveLength(0);
    await group.getByRole("checkbox", { name: /Engine/ }).click();
    await expect.poll(() => account.memberPuts.length).toBe(1);
    expect(
      (account.memberPuts[0]!.building as Array<{ title: string; hidden?: boolean }>).map((p) => !!p.hidden),
    ).toEqual([false, true, false, false, false]);

    const cover = page.locator('[data-component="ProfileCoverPicker"]');
    await cover.getByText("4 of 4").waitFor();
    await cover.getByRole("button", { name: "Draw my cover" }).click();
    await expect.poll(() => account.coverRequests.length).toBe(1);
    expect(account.coverRequests[0]).toEqual([
      { title: "Loom", line: "weaves patterns" },
      { title: "Notes", line: "" },
      { title: "Tables", line: "" },
      { title: "Cards", line: "" },
    ]);
    // The same things in the same order cannot be drawn again; another pick can.
    const redraw = cover.getByRole("button", { name: "Redraw my cover" });
    await expect.poll(() => redraw.isDisabled()).toBe(true);
    expect(account.memberPuts.at(-1)).toMatchObject({ cover: { artUrl: `${fake.origin}/covers/1.png` } });
    expect(await page.locator('[data-component="MemberCard"]').getAttribute("style")).toContain(
      `${fake.origin}/covers/1.png`,
    );
    await cover.getByRole("checkbox", { name: "Cards" }).click();
    await expect.poll(() => redraw.isEnabled()).toBe(true);

    account.failNext("cover");
    await redraw.click();
    await cover.getByText("The cover couldn't be drawn. Try again in a moment.").waitFor();
  });
});

describe("one's own profile on a phone", () => {
  it("is a hub with shortcuts, the integrations that need connecting, stats and the learning by course", async () => {
    fake.on("GET", "/api/integrations", {
      json: [
        { provider: "google_calendar", status: "needs_reauth", username: null },
        { provider: "x", status: "connected", username: "ada" },
      ],
    });
    const days = Array.from({ length: 9 }, (_, i) => ({ date: `2026-03-0${i + 1}`, level: i % 5 }));
    fake.on("GET", "/api/user-profile/learning-activity", {
      json: {
        days,
        courses: Array.from({ length: 6 }, (_, i) => ({ title: `Course ${i + 1}`, session_id: `s${i}`, days })),
        streak: { current: 6 },
      },
    });
    await open("/profile");
    await page.setViewportSize({ width: 360, height: 800 });
    const hub = page.locator('[data-component="ProfileMobile"]');
    await hub.waitFor();
    await hub.getByRole("link", { name: /Integrations Google Calendar needs to be connected again/ }).waitFor();
    expect(await hub.getByRole("link", { name: /Bookmarks/ }).getAttribute("href")).toBe("/captures");
    // The activity's current streak wins over the profile's.
    await expect.poll(() => hub.locator('[data-component="ProfileStatTiles"]').innerText()).toContain("Day streak\n6");
    const activity = hub.locator('[data-component="ProfileActivityHeatmap"]');
    await activity.getByRole("list", { name: "Course 5" }).waitFor();
    expect(fake.requests("GET", "/api/user-profile/learning-activity")[0]?.query).toEqual({ days: "90" });
    expect(await activity.getByRole("list", { name: "Course 6" }).count()).toBe(0);
    expect(await activity.getByRole("list", { name: "Course 1" }).innerText()).toBe("03-01\n03-08\nNow");
    await activity.getByRole("button", { name: "View 1 more" }).click();
    await activity.getByRole("list", { name: "Course 6" }).waitFor();
    await activity.getByRole("button", { name: "View less" }).waitFor();
    await hub.getByRole("img", { name: "4 of 5" }).waitFor();
    await hub.getByRole("link", { name: "Settings" }).click();
    await page.waitForURL(/\/settings$/);
  });
});

describe("one's own card from the keyboard", () => {
  it("edits the card with the keyboard alone", async () => {
    await open("/profile", {
      member_profile: {
        displayName: "Ada Lovelace",
        communities: [{ name: "Makers" }],
        building: [{ id: "b1", title: "Loom" }],
        updatedAt: "2026-01-01T00:00:00Z",
      },
    });
    /** Presses Tab until the element named `name` has the focus. */
    const tabTo = async (name: string) => {
      for (let i = 0; i < 80; i++) {
        await page.keyboard.press("Tab");
        const focused = await page.evaluate(
          () =>
            document.activeElement?.getAttribute("aria-label") ??
            (document.activeElement as HTMLInputElement | null)?.labels?.[0]?.innerText ??
            document.activeElement?.textContent ??
            "",
        );
        if (focused.replace(/\s+/g, " ").trim() === name) return;
      }
      throw new Error(`${name} never took the focus`);
    };
    await tabTo("Edit profile");
    await page.keyboard.press("Enter");
    await tabTo("Add a skill");
    await page.keyboard.type("Weaving");
    await page.keyboard.press("Enter");
    await expect.poll(() => account.memberPuts.at(-1)?.knows).toEqual(["Weaving"]);
    await tabTo("Take Makers off your card");
    await page.keyboard.press("Enter");
    await expect.poll(() => account.memberPuts.at(-1)?.stamps).toEqual([]);
    await tabTo("Loom from your AI");
    await page.keyboard.press("Space");
    await expect
      .poll(() => (account.memberPuts.at(-1)?.building as Array<{ hidden?: boolean }> | undefined)?.[0]?.hidden)
      .toBe(true);
  });
});

describe("two members", () => {
  it("what one writes on her card is what the other sees, and it changes what they have in common", async () => {
    const ada = { token: ["sess", "ada", "c4"].join("_"), user: USER };
    const grace = {
      token: ["sess", "grace", "c5"].join("_"),
      user: { ...USER, id: "u2", name: "Grace Hopper", username: "grace" },
    };
    serveMembers([ada, grace]);
    installSharedProfiles(fake, [
      {
        token: ada.token,
        profile: {
          id: "u1",
          username: "ada",
          display_name: "Ada Lovelace",
          member_profile: { displayName: "Ada Lovelace", updatedAt: "2026-01-01T00:00:00Z" },
        },
      },
      {
        token: grace.token,
        profile: {
          id: "u2",
          username: "grace",
          display_name: "Grace Hopper",
          member_profile: { displayName: "Grace Hopper", learning: ["Weaving"], updatedAt: "2026-01-01T00:00:00Z" },
        },
      },
    ]);
    const pageOf = async (token: string) => {
      const member = await context.browser()!.newContext();
      await member.addInitScript((t) => localStorage.setItem(`orrivale_session_token:${location.origin}`, t), token);
      const opened = await member.newPage();
      await opened.setViewportSize({ width: 1200, height: 900 });
      return opened;
    };
    const adaPage = await pageOf(ada.token);
    await adaPage.goto(`${fake.origin}/profile`);
    await adaPage.getByRole("button", { name: "Edit profile" }).click();
    await adaPage.getByRole("textbox", { name: "Add a skill" }).fill("Weaving");
    await adaPage.getByRole("button", { name: "Add a skill" }).click();
    await adaPage.getByRole("textbox", { name: "Your headline" }).fill("Looms that compute");
    await adaPage.keyboard.press("Tab");
    await expect.poll(() => fake.requests("PATCH", "/api/user-profile").length).toBe(1);

    const gracePage = await pageOf(grace.token);
    await gracePage.goto(`${fake.origin}/profile/@ada`);
    await gracePage.locator('[data-component="MemberCard"]').getByText("Looms that compute").waitFor();
    await gracePage.getByRole("heading", { name: "Ada Lovelace" }).waitFor();
    await gracePage
      .locator('[data-component="PellochMatchPanel"]')
      .getByText("Ada knows Weaving, and you're learning it.")
      .waitFor();
    await adaPage.context().close();
    await gracePage.context().close();
  });
});
