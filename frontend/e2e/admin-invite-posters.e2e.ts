// What a code's link opens on, edited from the invite codes screen against the fake's ledger: the
// poster picker and the card editor of a code (saved for that code and read back), the choices a
// reusable code is minted with, the QR cards of new codes, and the list behind "+n more".
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { ADMIN, serveAdminPages } from "./admin-setup";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "admin", "90573e11ab"].join("_");
const person = (n: number) => ({
  user_id: `u${n}`,
  name: `Person ${n}`,
  username: `p${n}`,
  email: `p${n}@example.test`,
  granted_at: "2026-12-05T10:00:00Z",
});
const INVITES = [
  {
    id: "i1",
    code: "QVRMAKERS0000001",
    label: "makers",
    community: { id: "g1", name: "Makers" },
    created_at: "2026-12-01T10:00:00Z",
  },
  {
    id: "i2",
    code: "OPENHOUSE",
    label: "open house",
    reusable: true,
    max_redemptions: 50,
    redemption_count: 5,
    redeemers: [1, 2, 3, 4, 5].map(person),
    created_at: "2026-12-02T10:00:00Z",
  },
];
const UPLOADS = [1, 2, 3, 4, 5].map((n) => ({
  url: `https://cdn.orrivale.com/posters/seed-${n}.png`,
  paper: "#ffffff",
  ink: "#000000",
  accent: "#ff0000",
}));

interface Row {
  id: string;
  code: string;
  poster: string | null;
  poster_image: { url: string } | null;
  poster_words: unknown;
  card: unknown;
}
let page: Page;
let model: { all(): Row[]; uploads(): Array<{ url: string }> };

beforeEach(async () => {
  await serveAdminPages(TOKEN);
  model = installAdmin(fake, {
    token: TOKEN,
    admin: ADMIN,
    invites: { invites: INVITES, groups: [{ id: "g1", name: "Makers" }], posterUploads: UPLOADS },
  }).invites;
  page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${fake.origin}/admin/invites`);
  await page.locator("tr[data-invite-id]").first().waitFor();
});

const posted = (path: string) => fake.requests("POST", path).map((r) => JSON.parse(r.body) as Record<string, unknown>);
const row = (id: string) => page.locator(`tr[data-invite-id="${id}"]`);
const image = (name: string, type: string) => ({ name, mimeType: type, buffer: Buffer.from("\x89PNG\r\n\x1a\n") });

describe("a code's poster", () => {
  it("a drawn style and the words over it are saved for the code and read back into the ledger", async () => {
    await row("i1").getByRole("button", { name: "Poster: automatic" }).click();
    const picker = page.getByRole("dialog", { name: "Poster for Makers" });
    // The automatic choice names the template the group's id picks.
    expect(await picker.getByRole("radio", { name: /^Automatic \(.+\)$/ }).isChecked()).toBe(true);
    await picker.getByRole("radio", { name: "Swiss editorial" }).check();
    await picker.getByLabel("Line above").fill("  Spring term ");
    expect(await picker.getByLabel("Title").getAttribute("placeholder")).toBe("Makers");
    await picker.getByRole("button", { name: "Save poster" }).click();
    await row("i1").getByRole("button", { name: "Poster: Swiss editorial" }).waitFor();
    expect(posted("/api/admin/invites/i1/poster")).toEqual([
      { poster: "slow-reading-club", image: null, logo: null, words: { title: "", kicker: "Spring term" } },
    ]);
    expect(model.all()[0]).toMatchObject({ poster: "slow-reading-club" });
    // The reusable code without a group has no poster to pick.
    expect(
      await row("i2")
        .getByRole("button", { name: /^Poster:/ })
        .count(),
    ).toBe(0);
  });

  it("uploads: a refused file says so, a poster is chosen once up (no logo over it), and the list folds and unfolds", async () => {
    await row("i1")
      .getByRole("button", { name: /^Poster:/ })
      .click();
    const picker = page.getByRole("dialog", { name: "Poster for Makers" });
    await picker.getByRole("radio", { name: "Uploaded poster 4" }).waitFor();
    expect(await picker.getByRole("radio", { name: "Uploaded poster 5" }).count()).toBe(0);
    await picker.getByRole("button", { name: "Show all 5 posters" }).click();
    await picker.getByRole("radio", { name: "Uploaded poster 5" }).waitFor();
    await picker.getByRole("button", { name: "Show fewer posters" }).click();

    await picker.getByLabel("Upload a poster").setInputFiles(image("notes.txt", "text/plain"));
    await picker.getByRole("alert").filter({ hasText: "That poster didn't upload. Try another." }).waitFor();
    expect(await picker.getByRole("button", { name: "Add a logo" }).count()).toBe(1);
    await picker.getByLabel("Upload a poster").setInputFiles(image("fair.png", "image/png"));
    await expect.poll(() => picker.getByRole("radio", { name: "Uploaded poster 1" }).isChecked()).toBe(true);
    expect(await picker.getByRole("button", { name: "Add a logo" }).count()).toBe(0);
    const upload = fake.requests("POST", "/api/admin/invites/poster-uploads").at(-1)!;
    expect(upload.body).toContain('name="kind"\r\n\r\nposter');
    await picker.getByRole("button", { name: "Save poster" }).click();
    await row("i1").getByRole("button", { name: "Poster: uploaded" }).waitFor();
    expect(model.all()[0]!.poster_image!.url).toMatch(/^https:\/\/cdn\.orrivale\.com\/posters\/\d+-fair\.png$/);
  });

  it("taking an upload off the list and a reprint change the shared list; a failed removal keeps it", async () => {
    await row("i1")
      .getByRole("button", { name: /^Poster:/ })
      .click();
    const picker = page.getByRole("dialog", { name: "Poster for Makers" });
    await picker.getByRole("radio", { name: "Uploaded poster 1" }).check();
    fake.once("POST", "/api/admin/invites/poster-uploads/remove", { status: 500, json: {} });
    const takeOff = picker.getByRole("button", { name: "Take off the list" });
    await takeOff.first().click();
    await picker.getByRole("alert").filter({ hasText: "That didn't come off. Try again." }).waitFor();
    expect(model.uploads()).toHaveLength(5);
    await takeOff.first().click();
    await expect.poll(() => model.uploads().length).toBe(4);
    // The removed poster was the chosen one: the choice falls back to a drawn style.
    await expect.poll(() => picker.getByRole("radio", { name: /^Automatic/ }).isChecked()).toBe(true);
    await picker.getByRole("button", { name: "Match the wall" }).first().click();
    await expect.poll(() => model.uploads()[0]!.url).toMatch(/\?print=\d+$/);
    expect(posted("/api/admin/invites/poster-uploads/reprint")).toEqual([{ url: UPLOADS[1]!.url }]);
  });

  it("a logo replaces the initials until taken back; a failed save keeps the picker open with its choices", async () => {
    await row("i1")
      .getByRole("button", { name: /^Poster:/ })
      .click();
    const picker = page.getByRole("dialog", { name: "Poster for Makers" });
    await picker.getByLabel("Add a logo").setInputFiles(image("mark.png", "image/png"));
    await picker.getByRole("button", { name: "Back to the group's initials" }).waitFor();
    fake.once("POST", "/api/admin/invites/i1/poster", { status: 500, json: {} });
    await picker.getByRole("button", { name: "Save poster" }).click();
    await picker.getByRole("alert").filter({ hasText: "That didn't save. Try again." }).waitFor();
    await picker.getByRole("button", { name: "Save poster" }).click();
    await row("i1").getByRole("button", { name: "Poster: automatic, with logo" }).waitFor();
  });
});

describe("a code's card", () => {
  it("typed lines, hidden parts and the crest are saved; blank lines are left out; 'Back to default' clears it", async () => {
    await row("i1").getByRole("button", { name: "Card: default" }).click();
    const editor = page.getByRole("dialog", { name: "Card for Makers" });
    expect(await editor.getByRole("textbox", { name: "Name", exact: true }).getAttribute("placeholder")).toBe("Makers");
    expect(await editor.getByRole("textbox", { name: "Button", exact: true }).getAttribute("placeholder")).toBe(
      "Join Makers",
    );
    await editor.getByRole("textbox", { name: "Name", exact: true }).fill("Makers' Guild");
    await editor.getByRole("textbox", { name: "Initials", exact: true }).fill("   ");
    await editor.getByRole("checkbox", { name: "Member faces" }).uncheck();
    await editor.getByRole("radio", { name: "Seal" }).check();
    await editor.getByRole("radio", { name: "Star" }).check();
    await editor.getByRole("button", { name: "Save card" }).click();
    await row("i1").getByRole("button", { name: "Card: custom" }).waitFor();
    expect(posted("/api/admin/invites/i1/card")).toEqual([
      { card: { name: "Makers' Guild", hidden: ["faces"], crest: "sheriff" } },
    ]);

    await row("i1")
      .getByRole("button", { name: /^Card:/ })
      .click();
    expect(await editor.getByRole("textbox", { name: "Name", exact: true }).inputValue()).toBe("Makers' Guild");
    await editor.getByRole("button", { name: "Back to default" }).click();
    await editor.getByRole("button", { name: "Save card" }).click();
    await row("i1").getByRole("button", { name: "Card: default" }).waitFor();
    expect(posted("/api/admin/invites/i1/card").at(-1)).toEqual({ card: {} });
  });
});

describe("new codes and their accounts", () => {
  it("a reusable code for a group is minted with the chosen poster and card, and shows its QR card", async () => {
    await page.getByRole("tab", { name: "Reusable" }).click();
    const panel = page.locator('[data-component="InviteReusablePanel"]');
    await panel.getByRole("combobox", { name: "Label" }).fill("fair");
    expect(await panel.getByRole("button", { name: /^Poster:/ }).count()).toBe(0);
    await panel.getByLabel("Group").selectOption("g1");
    await panel.getByRole("button", { name: "Poster: automatic" }).click();
    const picker = page.getByRole("dialog", { name: "Poster for Makers" });
    await picker.getByRole("radio", { name: "Fight bill" }).check();
    await picker.getByRole("button", { name: "Save poster" }).click();
    await panel.getByRole("button", { name: "Card: default" }).click();
    const editor = page.getByRole("dialog", { name: "Card for Makers" });
    await editor.getByRole("textbox", { name: "Button", exact: true }).fill("Come in");
    await editor.getByRole("button", { name: "Save card" }).click();
    // Choices for a code not yet minted stay in the panel.
    expect(fake.requests("POST", /\/api\/admin\/invites\/[^/]+\/(poster|card)$/)).toHaveLength(0);
    await panel.getByRole("button", { name: "Mint reusable code" }).click();
    const result = panel.locator('[data-part="reusable-result"]');
    await result.waitFor();
    expect(posted("/api/admin/invites/reusable")[0]).toMatchObject({
      community_id: "g1",
      poster: "kensington-arm-wrestling",
      card: { button: "Come in" },
    });
    expect(await result.locator("p").innerText()).toMatch(/ · joins Makers · Fight bill poster$/);
    const code = model.all().at(-1)!.code;
    expect(await result.getByRole("img", { name: /^QR code for / }).getAttribute("src")).toMatch(
      new RegExp(`/api/auth/invite-qr/${code}\\.png$`),
    );
    expect(await result.getByRole("button", { name: "Copy link" }).count()).toBe(1);
  });

  it("'+2 more' opens every account the reusable code let in", async () => {
    expect(await row("i2").getByText("Person 4").count()).toBe(0);
    await row("i2").getByRole("button", { name: "+2 more" }).click();
    const list = page.getByRole("dialog", { name: "5 accounts admitted by OPENHOUSE" });
    expect(await list.getByRole("link").allTextContents()).toEqual([1, 2, 3, 4, 5].map((n) => `Person ${n}`));
    expect(await list.getByRole("link", { name: "Person 5" }).getAttribute("href")).toBe("/admin/dashboard?user=u5");
  });
});
