// The admin console in Chromium against the fake service's admin model: who gets it, the home
// tiles, the account table's actions as the model then reads them, and impersonation handing
// each new session token to the desktop shell.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts, withShell, type ShellShim } from "./harness";
import { seriousAxeFindings } from "./axe";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "admin", "0b7d4e19c2"].join("_");
const ADMIN = { id: "a1", name: "Ada", display_name: "Ada Admin", username: "ada", has_app_access: true };
const PEOPLE = [
  { user_id: "u2", display_name: "Bo Builder", username: "bo", email: "bo@example.test" },
  {
    user_id: "u3",
    google_name: "Cy",
    email: "cy@example.test",
    archived_at: "2026-11-01T00:00:00Z",
    deletion_eligible: true,
  },
  { user_id: "u4", x_name: "Di", x_username: "di_x", is_admin: true },
];

interface AdminModel {
  users(): Array<{ user_id: string; archived_at: string | null }>;
  tokens: string[];
}

/** The lists every signed-in page reads, answered empty. */
function serveChrome() {
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  fake.on("GET", "/api/conversations/", { json: [] });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Own space" } });
  fake.on("GET", "/api/communities", { json: [] });
  fake.on("GET", "/api/dms/conversations", { json: [] });
  fake.on("GET", "/api/pursuits", { json: [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", /^\/api\/communities\/[^/]+\/channels$/, { json: { channels: [], sections: [] } });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
}

let page: Page;
let model: AdminModel;

beforeEach(async () => {
  serveChrome();
  await context.addInitScript((token) => {
    const key = `orrivale_session_token:${location.origin}`;
    if (!localStorage.getItem(key)) localStorage.setItem(key, token);
  }, TOKEN);
});

function asAdmin() {
  model = installAdmin(fake, { token: TOKEN, admin: ADMIN, users: PEOPLE }) as AdminModel;
}

async function open(at: string, width = 1280) {
  page ??= await context.newPage();
  await page.setViewportSize({ width, height: 800 });
  await page.goto(`${fake.origin}${at}`);
}

const usersTable = () => page.locator('[data-component="UserAdminDashboard"]');
const rowOf = (id: string) => usersTable().locator(`tr[data-user-id="${id}"]`);
const buttonsOf = (id: string) => rowOf(id).locator("td:last-child a, td:last-child button").allTextContents();
const storedToken = () => page.evaluate(() => localStorage.getItem(`orrivale_session_token:${location.origin}`));

const seriousFindings = () => seriousAxeFindings(page);

beforeEach(() => {
  page = undefined as unknown as Page;
});

describe("who gets the admin console", () => {
  it.each(["/admin", "/admin/users"])("a signed-in user who is not an admin at %s lands on Home", async (at) => {
    fake.signIn({ token: TOKEN, user: { ...ADMIN, is_admin: false } });
    await open(at);
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/chat/gen-1");
    expect(await page.locator('[data-component="AdminHome"], [data-component="UserAdminDashboard"]').count()).toBe(0);
    expect(fake.requests("GET", "/api/admin/users")).toHaveLength(0);
  });

  it("an admin gets the ten tiles in order and reaches the accounts by keyboard alone", async () => {
    asAdmin();
    await open("/admin");
    const tiles = page.locator('[data-component="AdminHome"] li a');
    await tiles.first().waitFor();
    expect(await tiles.locator("span:first-child").allTextContents()).toEqual([
      "Learning dashboard",
      "User management",
      "Group management",
      "Invite codes",
      "QR code links",
      "Intelligence traces",
      "Trace sync",
      "Model routing",
      "Cost explorer",
      "Settings",
    ]);
    await tiles.nth(1).focus();
    await page.keyboard.press("Enter");
    await usersTable().locator("h1").waitFor();
    expect(await page.evaluate(() => location.pathname)).toBe("/admin/users");
  });
});

describe("the account table", () => {
  it("shows each account as the service holds it, and offers only the actions that apply", async () => {
    asAdmin();
    await open("/admin/users");
    await rowOf("u2").waitFor();
    expect(await usersTable().getByText("4 accounts, 1 archived").count()).toBe(1);
    expect(await rowOf("a1").locator("th").textContent()).toBe("Ada Admin");
    expect(await rowOf("u4").locator("td").first().textContent()).toBe("@di_x (x)");
    // Oneself: neither impersonation nor archiving; another admin: no archiving.
    expect(await buttonsOf("a1")).toEqual(["Profile", "Birthday"]);
    expect(await buttonsOf("u4")).toEqual(["Profile", "Impersonate", "Birthday"]);
    expect(await buttonsOf("u2")).toEqual(["Profile", "Impersonate", "Birthday", "Archive"]);
    expect(await buttonsOf("u3")).toEqual(["Profile", "Birthday", "Delete", "Restore"]);
    expect(await rowOf("u3").locator('[data-part="status"]').textContent()).toMatch(/^archived \d+d, deletable$/);

    await page.getByLabel("Filter accounts").fill("BO@EXAMPLE");
    await expect.poll(() => usersTable().locator("tbody tr").count()).toBe(1);
    await page.getByLabel("Filter accounts").fill("");
    await page.getByLabel("Archived only").check();
    await expect.poll(() => usersTable().locator("tbody tr").count()).toBe(1);
    expect(await rowOf("u3").count()).toBe(1);
  });

  it("archives, then reads the account back archived from the service", async () => {
    asAdmin();
    await open("/admin/users");
    await rowOf("u2").getByRole("button", { name: "Archive" }).click();
    await expect.poll(() => rowOf("u2").locator('[data-part="status"]').textContent()).toBe("archived 0d");
    expect(model.users().find((u) => u.user_id === "u2")?.archived_at).toBeTruthy();
    expect(await usersTable().getByText("4 accounts, 2 archived").count()).toBe(1);
    expect(await buttonsOf("u2")).toEqual(["Profile", "Birthday", "Restore"]);
  });

  it("deletes only after the browser's confirmation, and a refused delete shows the service's words", async () => {
    asAdmin();
    await open("/admin/users");
    const asked: string[] = [];
    let accept = false;
    page.on("dialog", (dialog) => {
      asked.push(dialog.message());
      void (accept ? dialog.accept() : dialog.dismiss());
    });
    await rowOf("u3").getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => asked).toEqual(["Delete Cy and all their data? This cannot be undone."]);
    expect(fake.requests("DELETE", "/api/admin/users/u3")).toHaveLength(0);

    fake.once("DELETE", "/api/admin/users/u3", { status: 409, json: { detail: "Still has open invoices" } });
    accept = true;
    await rowOf("u3").getByRole("button", { name: "Delete" }).click();
    await expect
      .poll(() => usersTable().locator('[data-part="action-error"]').textContent())
      .toBe("Still has open invoices");
    expect(await rowOf("u3").count()).toBe(1);

    await rowOf("u3").getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => rowOf("u3").count()).toBe(0);
    expect(model.users().map((u) => u.user_id)).not.toContain("u3");
  });

  it("starts and ends birthday mode with the picked date", async () => {
    asAdmin();
    await open("/admin/users");
    await rowOf("u2").getByRole("button", { name: "Birthday" }).click();
    await page.getByLabel("Birthday of Bo Builder").fill("1990-04-02");
    await rowOf("u2").getByRole("button", { name: "Start" }).click();
    await rowOf("u2").getByRole("button", { name: "End birthday" }).waitFor();
    expect(fake.requests("POST", "/api/admin/users/u2/birthday-mode").map((r) => JSON.parse(r.body))).toEqual([
      { birthday: "1990-04-02" },
    ]);
    await rowOf("u2").getByRole("button", { name: "End birthday" }).click();
    await rowOf("u2").getByRole("button", { name: "Birthday" }).waitFor();
    expect(fake.requests("DELETE", "/api/admin/users/u2/birthday-mode")).toHaveLength(1);
  });

  it("a failed load says so", async () => {
    asAdmin();
    fake.on("GET", "/api/admin/users", { status: 500, json: { detail: "Database asleep" } });
    await open("/admin/users");
    await expect.poll(() => usersTable().locator('[role="alert"]').textContent()).toBe("Database asleep");
  });
});

describe("impersonation", () => {
  let shell: ShellShim;

  it("start and stop each hand the answered token to the shell and start again at /", async () => {
    // The shell keeps the token it is handed as its cookie, and answers it back when asked.
    let cookie: unknown = TOKEN;
    shell = await withShell(context, {
      platform: "linux",
      answers: {
        store_session_token: ({ token }: { token: unknown }) => {
          cookie = token;
          return null;
        },
        get_session_token: () => cookie,
      },
    });
    asAdmin();
    // The shell starts its window at "/": the console is reached by moving inside the app.
    await open("/admin/users");
    await page.locator('[data-component="ChatScreen"]').waitFor();
    await page.evaluate(() => {
      history.pushState(null, "", "/admin/users");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await rowOf("u2").getByRole("button", { name: "Impersonate" }).click();
    const banner = page.locator('[data-component="impersonation-banner"]');
    await expect.poll(() => banner.locator("span").textContent()).toBe("Impersonating Bo Builder");
    const [issued] = model.tokens;
    expect(shell.calls("store_session_token").map((c) => c.args.token)).toEqual([issued]);
    expect(await storedToken()).toBe(issued);

    await banner.getByRole("button", { name: "Stop" }).click();
    await expect.poll(() => shell.calls("store_session_token").map((c) => c.args.token)).toEqual([issued, TOKEN]);
    await expect.poll(storedToken).toBe(TOKEN);
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/chat/gen-1");
    expect(await banner.count()).toBe(0);
  });

  it("a start answered without a token shows the fallback text and keeps the admin's session", async () => {
    asAdmin();
    fake.on("POST", "/api/admin/impersonation/u2/start", { json: {} });
    await open("/admin/users");
    await rowOf("u2").getByRole("button", { name: "Impersonate" }).click();
    await expect
      .poll(() => usersTable().locator('[data-part="action-error"]').textContent())
      .toBe("Failed to start impersonation");
    expect(await storedToken()).toBe(TOKEN);
    expect(await page.evaluate(() => location.pathname)).toBe("/admin/users");
  });
});

describe("admin settings", () => {
  const SETTINGS = [
    { key: "beta.enabled", title: "Beta features", area: "features", kind: "switch", default: false },
    {
      key: "chat.max_turns",
      title: "Turns per conversation",
      area: "limits",
      description: "How many turns a conversation keeps.",
      kind: "integer",
      minimum: 1,
      maximum: 200,
      unit: "turns",
      default: 40,
      ignored_env: "60",
    },
    { key: "mail.domains", title: "Mail domains", area: "limits", kind: "list", unit: "domains", default: [] },
  ];
  let settingsModel: { bumpSetting(key: string, value: unknown): void };
  const rowOfSetting = (key: string) => page.locator(`[data-setting-key="${key}"]`);
  const field = (key: string) => rowOfSetting(key).getByRole("textbox");
  const saves = () => fake.requests("PUT", /^\/api\/admin\/settings\//).map((r) => [r.path, JSON.parse(r.body)]);

  beforeEach(async () => {
    settingsModel = installAdmin(fake, { token: TOKEN, admin: ADMIN, settings: SETTINGS });
    await open("/admin/settings");
    await rowOfSetting("chat.max_turns").waitFor();
  });

  it("counts, details and the environment warning come from the settings read", async () => {
    expect(await page.locator('[data-part="counts"]').innerText()).toMatch(
      /Settings\s*3[\s\S]*Changed from default\s*0[\s\S]*Waiting on a requirement\s*0[\s\S]*Still set in the environment\s*1/,
    );
    expect(await rowOfSetting("chat.max_turns").locator('[data-part="details"]').innerText()).toBe(
      "Default: 40 turns · Range: 1 to 200 turns",
    );
    expect(await rowOfSetting("chat.max_turns").locator('[data-part="environment"]').innerText()).toBe(
      "The environment still sets CHAT.MAX_TURNS=“60”. It no longer applies: this screen governs it now, so remove it from the environment.",
    );
    await page.getByRole("searchbox", { name: "Search settings" }).fill("turns keeps");
    await expect.poll(() => page.locator("[data-setting-key]").count()).toBe(1);
    await page.getByRole("searchbox", { name: "Search settings" }).fill("nowhere");
    await page.getByText("Nothing mentions “nowhere”.").waitFor();
  });

  it("Enter saves a valid number with version 0, then the next save names the stored version", async () => {
    await field("chat.max_turns").fill("201");
    expect(await rowOfSetting("chat.max_turns").getByRole("button", { name: "Save" }).isDisabled()).toBe(true);
    await field("chat.max_turns").press("Enter");
    await field("chat.max_turns").fill("12.5");
    expect(await rowOfSetting("chat.max_turns").getByRole("button", { name: "Save" }).isDisabled()).toBe(true);
    await field("chat.max_turns").fill("12");
    await field("chat.max_turns").press("Enter");
    await rowOfSetting("chat.max_turns").getByText("Changed").waitFor();
    await field("mail.domains").fill("a.org, b.org\n\n c.org ");
    await rowOfSetting("mail.domains").getByRole("button", { name: "Save" }).click();
    await expect.poll(() => saves().length).toBe(2);
    expect(saves()).toEqual([
      ["/api/admin/settings/chat.max_turns", { value: 12, version: 0 }],
      ["/api/admin/settings/mail.domains", { value: ["a.org", "b.org", "c.org"], version: 0 }],
    ]);
    await rowOfSetting("mail.domains")
      .getByText(/Set by an admin on/)
      .waitFor();
    await rowOfSetting("chat.max_turns").getByRole("button", { name: "Reset to default" }).click();
    await expect
      .poll(() => fake.requests("DELETE", /^\/api\/admin\/settings\//).map((r) => JSON.parse(r.body)))
      .toEqual([{ version: 1 }]);
    await expect.poll(() => field("chat.max_turns").inputValue()).toBe("40");
  });

  it("a save on a stale version shows the service's error beside the values read again", async () => {
    await field("chat.max_turns").fill("12");
    await field("chat.max_turns").press("Enter");
    await rowOfSetting("chat.max_turns").getByText("Changed").waitFor();
    settingsModel.bumpSetting("chat.max_turns", 77);
    await field("chat.max_turns").fill("13");
    await field("chat.max_turns").press("Enter");
    await page.getByText("Someone else changed this setting. Reload and try again.").waitFor();
    await expect.poll(() => field("chat.max_turns").inputValue()).toBe("77");
    expect(saves().map(([, body]) => body)).toEqual([
      { value: 12, version: 0 },
      { value: 13, version: 1 },
    ]);
    await page.getByRole("switch").press("Space");
    await expect.poll(() => saves().at(-1)?.[1]).toEqual({ value: true, version: 0 });
    await expect.poll(() => page.getByRole("switch").isChecked()).toBe(true);
  });
});

describe("the learning dashboard", () => {
  const PROFILES = {
    u2: {
      profile: {
        fields: [{ name: "Fractions", mastery: 0.62, level: "developing" }],
        interests: [
          {
            topic: "Astronomy",
            strength: 0.8,
            type: "hobby",
            motivation: "Wants to read the night sky with a small telescope on weekends away",
            evidence: ["Asked about Orion twice", { excerpt: "Bought a star atlas" }, "Reads about comets", "fourth"],
          },
        ],
        knowledge_gap_hypotheses: [
          {
            hypothesis: "Unsure about equivalent fractions",
            type: "conceptual",
            priority: "high",
            confidence: 0.55,
            evidence: [`Mixed up 2/4 and 1/3 ${"again ".repeat(30)}`],
            blocking_topics: ["Ratios"],
            unlocks: "adding fractions",
            starting_point: "fraction walls",
          },
        ],
        general_notes: "Learns best from worked examples.",
        analysis_metadata: { events_analyzed: 48, confidence: 0.7 },
      },
      last_analysis_at: "2026-12-01T09:00:00Z",
      events_since_analysis: 3,
    },
    u3: { profile: {}, last_analysis_at: null, events_since_analysis: 12 },
  };

  it("shows a user's figures and sections in order, and a profile with nothing yet says when analysis starts", async () => {
    installAdmin(fake, { token: TOKEN, admin: ADMIN, users: PEOPLE, profiles: PROFILES });
    await open("/admin/users");
    await rowOf("u2").getByRole("link", { name: "Profile" }).click();
    const dash = page.locator('[data-component="ProfileDashboard"]');
    await dash.getByText("Viewing user u2").waitFor();
    expect(await dash.locator('[data-part="figures"]').innerText()).toMatch(
      /Events analyzed\s*48\s*Events pending\s*3\s*Confidence\s*70%/,
    );
    expect(
      await dash.locator("[data-section]").evaluateAll((list) => list.map((e) => (e as HTMLElement).dataset.section)),
    ).toEqual(["fields", "knowledge_gap_hypotheses", "interests", "general_notes"]);
    expect(await dash.locator('[data-section="fields"]').innerText()).toContain("Fractions · 62% · developing");
    const interest = dash.locator('[data-section="interests"]');
    expect(await interest.innerText()).toContain(
      "hobby · Wants to read the night sky with a small telescope on weeke…",
    );
    expect(await interest.getByRole("img", { name: "Strength 4 of 5" }).count()).toBe(1);
    expect(await interest.locator('[data-part="evidence"] li').allInnerTexts()).toEqual([
      "“Asked about Orion twice”",
      "“Bought a star atlas”",
      "“Reads about comets”",
    ]);
    const gap = dash.locator('[data-section="knowledge_gap_hypotheses"]');
    expect(await gap.innerText()).toContain("conceptual · priority high · 55% confident");
    expect((await gap.locator('[data-part="evidence"] li').innerText()).length).toBe(112);
    expect(await gap.innerText()).toMatch(/Blocks Ratios\s+Unlocks adding fractions\s+Start with fraction walls/);
    await dash.getByRole("button", { name: "Close" }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/admin/users");
    await page.goto(`${fake.origin}/admin/dashboard?user=u3`);
    await dash
      .locator('[data-part="empty"]')
      .getByText("12 events captured. Analysis triggers at 25 events.")
      .waitFor();
  });
});

describe("one's own learning dashboard", () => {
  it("adds the skill tree, by domain and state, between interests and what comes next", async () => {
    installAdmin(fake, { token: TOKEN, admin: ADMIN, users: PEOPLE });
    fake.on("GET", "/api/profile", {
      json: {
        profile: { interests: ["Astronomy"], forward_looking: ["Try a star party"] },
        last_analysis_at: null,
        events_since_analysis: 0,
      },
    });
    const skill = (id: string, domain: string, state: string) => ({ id, domain_id: domain, name: id, state });
    fake.on("GET", "/api/skill-tree", {
      json: {
        domains: [
          { id: "d1", slug: "maths", label: "Maths" },
          { id: "d2", slug: "music", label: "Music" },
          { id: "d3", slug: "empty", label: "Empty" },
        ],
        skills: [
          skill("fractions", "d1", "mastered"),
          skill("ratios", "d1", "learning"),
          skill("algebra", "d1", "adjacent"),
          skill("scales", "d2", "decaying"),
        ],
        gaps: [{ skill_id: "ratios", name: "Ratios", reason: "unsure" }],
        suggestions: [{ id: "s1", domain_id: "d1", name: "Algebra", reason: "next" }],
        intersectional: [],
      },
    });
    await open("/admin/dashboard");
    const dash = page.locator('[data-component="ProfileDashboard"]');
    const tree = dash.locator('[data-section="skill_tree"]');
    await tree.waitFor();
    expect(
      await dash.locator("[data-section]").evaluateAll((list) => list.map((e) => (e as HTMLElement).dataset.section)),
    ).toEqual(["interests", "skill_tree", "forward_looking"]);
    expect(await tree.locator("li").allInnerTexts()).toEqual([
      "Maths: 1 mastered · 1 learning · 1 adjacent · 0 decaying",
      "Music: 0 mastered · 0 learning · 0 adjacent · 1 decaying",
    ]);
    expect(await tree.innerText()).toMatch(/Blocking gaps: Ratios\s+Frontier: Algebra/);
  });
});

describe("the admin screens at every width and in both schemes", () => {
  it.each([
    ["/admin", '[data-component="AdminHome"] li', 360, "light"],
    ["/admin", '[data-component="AdminHome"] li', 1280, "dark"],
    ["/admin/users", 'tr[data-user-id="u2"]', 360, "dark"],
    ["/admin/users", 'tr[data-user-id="u2"]', 1280, "light"],
  ] as const)(
    "%s (%s) at %i px, %s: no serious axe finding and no sideways scrolling",
    async (at, ready, width, scheme) => {
      asAdmin();
      page = await context.newPage();
      await page.emulateMedia({ colorScheme: scheme });
      await open(at, width);
      await page.locator(ready).first().waitFor();
      expect(await seriousFindings()).toEqual([]);
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
    },
  );
});
