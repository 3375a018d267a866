// Saved sign-ins in Settings against the fake's vault model: the suggested rows, adding and
// changing a login, removing one, the refused save, and the password kept out of every answer,
// the page's storage and the console.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, waitFor, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installSignIns } from "../../tests/fake-service/sign-ins.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "vault", "51be07c3d2"].join("_");
const USER = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true };
const PASSWORD = ["pw", "Tz81", "kq"].join("-");

interface Entry {
  host: string;
  label?: string;
  login?: string;
  status?: string | null;
  code_method?: string;
  last_used_at?: string | null;
  last_result?: string | null;
}

interface Model {
  available: boolean;
  entries: Entry[];
  secrets: Map<string, { password: string; authenticator_key: string | null }>;
  fail(method: string, status: number, detail?: string): void;
}

async function open(
  setup: (model: Model) => void = () => {},
): Promise<{ page: Page; model: Model; console: string[] }> {
  fake.signIn({ token: TOKEN, user: USER });
  const model = installSignIns(fake) as Model;
  setup(model);
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  const page = await context.newPage();
  page.setDefaultTimeout(8_000);
  const console: string[] = [];
  page.on("console", (message) => console.push(message.text()));
  await page.goto(`${fake.origin}/settings`);
  return { page, model, console };
}

const row = (page: Page, host: string) => page.locator(`[data-sign-in-host="${host}"]`);

describe("the saved sign-ins card", () => {
  it("lists the suggested sites first, then other saved sites, with their status lines", async () => {
    const { page } = await open((model) => {
      model.entries.push(
        { host: "a.example", label: "A Example", login: "ada", code_method: "authenticator" },
        { host: "linkedin.com", label: "LinkedIn", login: "ada@example.test", status: "needs_attention" },
      );
    });
    await page.locator('[data-component="SavedSignInsCard"]').waitFor();
    const hosts = await page
      .locator("[data-sign-in-host]")
      .evaluateAll((rows) => rows.map((r) => r.getAttribute("data-sign-in-host")));
    expect(hosts).toEqual(["x.com", "linkedin.com", "a.example"]);
    await row(page, "x.com").getByText("I'll ask you to sign in to X each time it's needed.").waitFor();
    await row(page, "x.com").getByRole("button", { name: "Add login" }).waitFor();
    await row(page, "linkedin.com").getByText("ada@example.test on LinkedIn").waitFor();
    await row(page, "linkedin.com").getByText("LinkedIn didn't accept this password. Update it.").waitFor();
    await row(page, "linkedin.com").getByRole("button", { name: "Update" }).waitFor();
    await row(page, "a.example").getByText("Codes from your authenticator app").waitFor();
  });

  it("is hidden when the service runs no vault", async () => {
    const { page } = await open((model) => {
      model.available = false;
    });
    await page.locator('[data-component="Settings"]').waitFor();
    await waitFor(() => fake.apiRequests().some((r) => r.path === "/api/sign-ins"));
    await page.waitForLoadState("networkidle");
    expect(await page.locator('[data-component="SavedSignInsCard"]').count()).toBe(0);
  });

  it("adds a website's login, sending the password once and never showing or keeping it", async () => {
    const { page, model, console } = await open();
    await page.getByRole("button", { name: "Add a website" }).click();
    const dialog = page.getByRole("dialog", { name: "Add a website" });
    expect(await page.locator("#root").evaluate((root) => (root as HTMLElement).inert)).toBe(true);
    // The whole window, at a desktop width too.
    const viewport = page.viewportSize()!;
    expect(viewport.width).toBeGreaterThan(1000);
    expect(await dialog.boundingBox()).toEqual({ x: 0, y: 0, width: viewport.width, height: viewport.height });
    await dialog.getByLabel("Website").fill("  www.b.example  ");
    await dialog.getByLabel("Email, phone or username").fill(" ada ");
    const save = dialog.getByRole("button", { name: "Save login" });
    expect(await save.isDisabled()).toBe(true);
    await dialog.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await dialog.getByLabel("Authenticator app").check();
    expect(await save.isDisabled()).toBe(true);
    await dialog.getByRole("textbox", { name: "Setup key" }).fill("JBSWY3DP");
    await save.click();
    await dialog.waitFor({ state: "detached" });
    expect(await page.locator("#root").evaluate((root) => (root as HTMLElement).inert)).toBe(false);
    await row(page, "b.example").getByText("Codes from your authenticator app").waitFor();

    const put = fake.apiRequests().find((r) => r.method === "PUT" && r.path === "/api/sign-ins");
    expect(JSON.parse(put?.body ?? "null")).toEqual({
      website: "www.b.example",
      login: "ada",
      password: PASSWORD,
      code_method: "authenticator",
      authenticator_key: "JBSWY3DP",
    });
    expect(model.secrets.get("b.example")?.password).toBe(PASSWORD);
    const stored = await page.evaluate(
      () => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }),
    );
    expect(stored).not.toContain(PASSWORD);
    expect(await page.content()).not.toContain(PASSWORD);
    expect(console.join("\n")).not.toContain(PASSWORD);
  });

  it("changes a suggested site's login in its own row and sends no key for text codes", async () => {
    const { page, model } = await open((m) => {
      m.entries.push({ host: "x.com", label: "X", login: "ada", code_method: "authenticator" });
    });
    await row(page, "x.com").getByRole("button", { name: "Change" }).click();
    const dialog = page.getByRole("dialog", { name: "Change your X login" });
    expect(await dialog.getByLabel("Website").count()).toBe(0);
    await dialog.getByText("Type it again to save a change.").waitFor();
    await dialog.getByLabel("X email, phone or username").fill("ada2");
    await dialog.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await dialog.getByLabel("Ask me").check();
    await dialog.getByRole("button", { name: "Save login" }).click();
    await row(page, "x.com").getByText("ada2 on X").waitFor();
    expect(await page.locator("[data-sign-in-host]").count()).toBe(2);
    expect(model.secrets.get("x.com")).toEqual({ password: PASSWORD, authenticator_key: null });
  });

  it("keeps the dialog open with the service's message when a save is refused", async () => {
    const { page, model } = await open();
    model.fail("PUT", 422, "That website doesn't take sign-ins.");
    await row(page, "linkedin.com").getByRole("button", { name: "Add login" }).click();
    const dialog = page.getByRole("dialog", { name: "Add your LinkedIn login" });
    await dialog.getByLabel("LinkedIn email, phone or username").fill("ada");
    await dialog.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await dialog.getByRole("button", { name: "Save login" }).click();
    await dialog.getByRole("alert").getByText("That website doesn't take sign-ins.").waitFor();
    expect(model.entries).toEqual([]);
    model.fail("PUT", 500);
    await dialog.getByRole("button", { name: "Save login" }).click();
    await dialog.getByRole("alert").getByText("This login couldn't be saved. Try again.").waitFor();
  });

  it("removes a login after the confirmation, and keeps it when the removal fails", async () => {
    const { page, model } = await open((m) => {
      m.entries.push({ host: "a.example", label: "A Example", login: "ada" });
    });
    model.fail("DELETE", 500);
    await row(page, "a.example").getByRole("button", { name: "Remove" }).click();
    const confirm = page.getByRole("dialog", { name: "Remove your A Example login?" });
    await confirm
      .getByText("It's deleted for good. Next time a task needs A Example, I'll ask you to sign in yourself.")
      .waitFor();
    await confirm.getByRole("button", { name: "Remove" }).click();
    await confirm.getByText("This login couldn't be removed. Try again.").waitFor();
    expect(model.entries).toHaveLength(1);
    await confirm.getByRole("button", { name: "Remove" }).click();
    await confirm.waitFor({ state: "detached" });
    await row(page, "a.example").waitFor({ state: "detached" });
    expect(model.entries).toEqual([]);
    expect(await page.locator("[data-sign-in-host]").count()).toBe(2);
  });

  it("can be used with the keyboard alone", async () => {
    const { page, model } = await open();
    const add = page.getByRole("button", { name: "Add a website" });
    await add.waitFor();
    await add.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Add a website" });
    await dialog.getByLabel("Website").waitFor();
    // Focus moves into the dialog and Tab walks its fields in order.
    await expect.poll(() => dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);
    await dialog.getByLabel("Website").focus();
    await page.keyboard.type("c.example");
    await page.keyboard.press("Tab");
    await page.keyboard.type("ada");
    await page.keyboard.press("Tab");
    await page.keyboard.type(PASSWORD);
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
    await row(page, "c.example").waitFor();
    expect(model.secrets.get("c.example")?.password).toBe(PASSWORD);
    // Escape closes the dialog without saving.
    await page.getByRole("button", { name: "Add a website" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Add a website" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Add a website" }).waitFor({ state: "detached" });
  });
});
