// The invite codes screen in Chromium against the fake's invite ledger: what the composer sends
// and what the ledger then reads back, the ledger's search and filters, label merges and the bulk
// add of admitted accounts to a group.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { ADMIN, serveAdminPages } from "./admin-setup";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "admin", "5c1e0a77d2"].join("_");
const person = (id: string, name: string) => ({ user_id: id, name, username: id, email: `${id}@example.test` });
const INVITES = [
  {
    id: "i1",
    code: "QVRABCDEFGHIJKL",
    label: "Brevanto 2",
    status: "redeemed",
    created_at: "2026-12-01T10:00:00Z",
    redeemed_by: person("u5", "Eve"),
  },
  { id: "i2", code: "QVRZZZZYYYYXXXX", label: "brevanto-2", created_at: "2026-12-02T10:00:00Z" },
  {
    id: "i3",
    code: "OPENDOOR",
    label: "spring fair",
    reusable: true,
    max_redemptions: 50,
    redemption_count: 2,
    redeemers: [person("u6", "Fay"), person("u7", "Gus")],
    created_at: "2026-12-03T10:00:00Z",
  },
];
const GRANTS = [{ user: person("u9", "Ivo"), granted_at: "2026-12-04T10:00:00Z" }];
const GROUPS = [{ id: "g1", name: "Makers", capacity: 2, members: ["u6"] }];

interface InviteModel {
  all(): Array<{ id: string; code: string; label: string; status: string; assigned_email: string | null }>;
  members(id: string): string[];
}

let page: Page;
let invites: InviteModel;

beforeEach(async () => {
  await serveAdminPages(TOKEN);
  const model = installAdmin(fake, {
    token: TOKEN,
    admin: ADMIN,
    invites: {
      invites: INVITES,
      grants: GRANTS,
      groups: GROUPS,
      emailDefaults: { subject: "Join us", body: "Your code: {{code}}" },
    },
  });
  invites = model.invites as InviteModel;
  page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${fake.origin}/admin/invites`);
  await page.locator("tr[data-invite-id]").first().waitFor();
});

const panel = (name: string) => page.locator(`[data-component="${name}"]`);
const posted = (path: string) => fake.requests("POST", path).map((r) => JSON.parse(r.body) as Record<string, unknown>);
const listedRows = () =>
  page.locator("tbody tr").evaluateAll((rows) => rows.map((r) => (r as HTMLElement).dataset.inviteId ?? "grant"));

describe("the e-mail composer", () => {
  it("counts each address once, clamps the expiry, sends, and the ledger reads the new invites back", async () => {
    expect(await page.locator('[data-part="header-stats"]').innerText()).toBe(
      "3 codes issued, 1 redeemed (0 in the last 7 days), 1 via site password",
    );
    const email = panel("InviteEmailPanel");
    await expect.poll(() => email.getByLabel("Subject").inputValue()).toBe("Join us");
    await email.getByLabel("Recipients").fill("a@x.org, <a@x.org>; (b@y.org) not-an-address fail@bounce.test");
    expect(await email.locator('[data-part="recipient-count"]').innerText()).toBe("3 recipients");
    await email.getByLabel("Expiry (days)").fill("500");
    await email.getByRole("button", { name: "Send 3 invites" }).click();
    await email.locator('[data-part="email-result"]').getByText("3 invites sent, 1 not delivered").waitFor();
    await email.getByText("email failed - copy the code").waitFor();
    expect(posted("/api/admin/invites/email")).toEqual([
      {
        emails: ["a@x.org", "b@y.org", "fail@bounce.test"],
        subject: "Join us",
        body: "Your code: {{code}}",
        expires_in_days: 90,
      },
    ]);
    expect(await email.getByLabel("Recipients").inputValue()).toBe("");
    await expect.poll(() => page.locator("tr[data-invite-id]").count()).toBe(6);
    expect(
      invites
        .all()
        .filter((i) => i.assigned_email)
        .map((i) => i.assigned_email),
    ).toEqual(["a@x.org", "b@y.org", "fail@bounce.test"]);

    await email.getByLabel("Recipients").fill("a@x.org c@x.org");
    await email.getByRole("button", { name: "Send 2 invites" }).click();
    await email.getByText("a@x.org (already holds an active invite)").waitFor();
  });

  it("a message without a placeholder, a blank subject or 201 recipients cannot be sent", async () => {
    const email = panel("InviteEmailPanel");
    const send = email.getByRole("button", { name: /^Send/ });
    await email.getByLabel("Recipients").fill(Array.from({ length: 201 }, (_, i) => `p${i}@x.org`).join("\n"));
    expect(await email.locator('[data-part="recipient-count"]').innerText()).toBe("201 recipients (max 200 per batch)");
    expect(await send.isDisabled()).toBe(true);
    await email.getByLabel("Recipients").fill("p@x.org");
    expect(await send.isDisabled()).toBe(false);
    await email.getByLabel("Message").fill("Hello, come along");
    expect(await email.locator('[data-part="placeholder-hint"]').innerText()).toBe(
      "Add {{code}}, {{link}} or {{qrcode}} to the message - recipients need their invite",
    );
    expect(await send.isDisabled()).toBe(true);
    await email.getByLabel("Message").fill("Use {{link}}");
    await email.getByLabel("Subject").fill("   ");
    expect(await send.isDisabled()).toBe(true);
    // The edits are the stored template; the next visit starts from them until reset.
    await email.getByLabel("Subject").fill("Come in");
    await page.reload();
    await expect.poll(() => panel("InviteEmailPanel").getByLabel("Subject").inputValue()).toBe("Come in");
    await panel("InviteEmailPanel").getByRole("button", { name: "Reset to default" }).click();
    expect(await panel("InviteEmailPanel").getByLabel("Subject").inputValue()).toBe("Join us");
    expect(await page.evaluate(() => localStorage.getItem("orrivale.admin.invite-email-template"))).toBeNull();
    expect(fake.requests("POST", "/api/admin/invites/email")).toHaveLength(0);
  });
});

describe("one-time and reusable codes", () => {
  it("an empty expiry mints with 7 days, an unreadable count cannot mint", async () => {
    await page.getByRole("tab", { name: "One-time" }).click();
    const mint = panel("InviteMintPanel");
    await mint.getByLabel("Codes").fill("many");
    expect(await mint.getByRole("button", { name: /^Mint/ }).isDisabled()).toBe(true);
    await mint.getByLabel("Codes").fill("2");
    await mint.getByLabel("Expiry (days)").fill("");
    await mint.getByRole("button", { name: "Mint 2 codes" }).click();
    await mint.getByText("2 codes minted").waitFor();
    expect(posted("/api/admin/invites/mint")).toEqual([{ count: 2, expires_in_days: 7 }]);
    expect(await mint.locator("li code").allTextContents()).toEqual(
      invites
        .all()
        .slice(-2)
        .map((i) => i.code.replace(/^QVR(....)(....)(....)$/, "QVR-$1-$2-$3")),
    );
  });

  it("a window that ended yesterday cannot be minted; today's is sent as whole local days", async () => {
    await page.getByRole("tab", { name: "Reusable" }).click();
    const reusable = panel("InviteReusablePanel");
    await reusable.getByRole("combobox", { name: "Label" }).fill("winter fair");
    const yesterday = await page.evaluate(() => {
      const d = new Date();
      d.setDate(d.getDate() - 1);
      return d.toLocaleDateString("sv");
    });
    await reusable.getByLabel("Valid from").fill(yesterday);
    await reusable.getByLabel("Valid to").fill(yesterday);
    const button = reusable.getByRole("button", { name: "Mint reusable code" });
    expect(await button.isDisabled()).toBe(true);
    const today = await page.evaluate(() => new Date().toLocaleDateString("sv"));
    await reusable.getByLabel("Valid to").fill(today);
    await button.click();
    await reusable.locator('[data-part="reusable-result"]').waitFor();
    const [sent] = posted("/api/admin/invites/reusable");
    const local = await page.evaluate(
      ([from, to]) => [new Date(from!).toLocaleString("sv"), new Date(to!).toLocaleString("sv")],
      [sent!.starts_at as string, sent!.expires_at as string],
    );
    expect(local).toEqual([`${yesterday} 00:00:00`, `${today} 23:59:59`]);
    expect(sent).toMatchObject({ label: "winter fair", max_redemptions: 100 });
    expect(invites.all().at(-1)).toMatchObject({ label: "winter fair", status: "active" });
  });
});

describe("by keyboard alone", () => {
  it("arrows move between the composer's tabs, and a label suggestion is taken with the arrows and Enter", async () => {
    await page.getByRole("tab", { name: "Email" }).focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("One-time");
    expect(await page.getByRole("tab", { name: "One-time" }).getAttribute("aria-selected")).toBe("true");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toMatch(/^Labels/);
    await page.keyboard.press("ArrowRight");
    const label = panel("InviteEmailPanel").getByRole("combobox", { name: "Label" });
    await label.focus();
    await page.keyboard.type("spring");
    await page.getByRole("listbox", { name: "Labels in use" }).waitFor();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    expect(await label.inputValue()).toBe("spring fair");
    expect(await page.getByRole("listbox", { name: "Labels in use" }).count()).toBe(0);
  });
});

describe("the ledger", () => {
  it("finds a code by its shown form, and a label filter hides the site-password rows", async () => {
    expect(await listedRows()).toEqual(["grant", "i3", "i2", "i1"]);
    await page.getByLabel("Search", { exact: true }).fill("QVR-ABCD-EFGH-IJKL");
    await expect.poll(listedRows).toEqual(["i1"]);
    await page.getByLabel("Search", { exact: true }).fill("site password");
    await expect.poll(listedRows).toEqual(["grant"]);
    await page.getByLabel("Search", { exact: true }).fill("");
    await page.getByLabel("Filter by label").selectOption("spring fair");
    await expect.poll(listedRows).toEqual(["i3"]);
    await page.getByRole("button", { name: "clear" }).click();
    await page.getByLabel("minted").fill("2026-12-02");
    await page.getByLabel("to", { exact: true }).fill("2026-12-03");
    await expect.poll(listedRows).toEqual(["i3", "i2"]);
  });

  it("revokes an active code and reads it back revoked", async () => {
    await page.locator('tr[data-invite-id="i2"]').getByRole("button", { name: "Revoke" }).click();
    await expect.poll(() => page.locator('tr[data-invite-id="i2"] [data-part="status"]').innerText()).toBe("revoked");
    expect(invites.all().find((i) => i.id === "i2")?.status).toBe("revoked");
    expect(await page.locator('tr[data-invite-id="i2"]').getByRole("button", { name: "Revoke" }).count()).toBe(0);
    expect(await page.locator('tr[data-invite-id="i1"]').getByRole("button", { name: "Revoke" }).count()).toBe(0);
  });

  it("labels differing in case and punctuation form one likely-duplicate group, merged on confirm", async () => {
    await page.getByRole("tab", { name: /^Labels/ }).click();
    const labels = panel("InviteLabelsPanel");
    await labels.getByRole("button", { name: "Brevanto 2 · brevanto-2" }).click();
    await labels.getByText("Merge 1 label (1 code) into").waitFor();
    await labels.getByRole("button", { name: "Merge" }).click();
    await labels.getByRole("button", { name: "Relabel 1 code" }).click();
    await labels.getByText("1 code now labeled Brevanto 2").waitFor();
    expect(posted("/api/admin/invites/labels/merge")).toEqual([{ sources: ["brevanto-2"], target: "Brevanto 2" }]);
    expect(
      new Set(
        invites
          .all()
          .slice(0, 2)
          .map((i) => i.label),
      ),
    ).toEqual(new Set(["Brevanto 2"]));
  });

  it("adds the accounts of the picked invites to a group and reports the merged counts", async () => {
    await page.getByRole("checkbox", { name: "Select all listed accounts" }).check();
    const bar = panel("InviteCommunityBar");
    await bar.getByText("3 accounts selected").waitFor();
    await bar.getByLabel("Group to add them to").selectOption("g1");
    await bar.getByRole("button", { name: "Add to group" }).click();
    await bar
      .locator('[data-part="bulk-result"]')
      .getByText("Added 1 to Makers · 1 already in · 1 not added (group full)")
      .waitFor();
    expect(invites.members("g1").sort()).toEqual(["u5", "u6"]);
  });
});
