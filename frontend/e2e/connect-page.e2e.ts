// The MCP client sign-in page in Chromium, served by the fake as the website serves it: which
// mode its query gives, the consent form's post, and that no other page can frame it.
import { describe, expect, it } from "vitest";
import { seriousAxeFindings } from "./axe";
import { context, fake, useBrowserSuite, webFonts } from "./harness";

useBrowserSuite({ mayBlock: webFonts });

const decision = () => `${fake.origin}/api/mcp/oauth/decision`;
const connectAt = (query: Record<string, string>) => `${fake.origin}/connect.html?${new URLSearchParams(query)}`;
const mode = (page: import("playwright-core").Page) =>
  page.locator('[data-component="ConnectPage"]').getAttribute("data-mode");

describe("the connect page", () => {
  it("posts the hidden fields with decision=approve to the service's decision address", async () => {
    fake.on("POST", "/api/mcp/oauth/decision", {
      body: "<!doctype html><title>decided</title>",
      headers: { "Content-Type": "text/html" },
    });
    const page = await context.newPage();
    await page.goto(
      connectAt({
        consent: decision(),
        consent_token: "ct-1",
        client_name: 'Claude"><img src=x onerror=alert(1)>',
        client_id: "cid",
        redirect_uri: "https://claude.example/cb",
        state: "st&=1",
        code_challenge: "cc",
      }),
    );
    const client = 'Claude"><img src=x onerror=alert(1)>';
    await page.getByRole("heading", { name: `Connect ${client} to Orrivale.` }).waitFor();
    expect(await page.locator("img").count()).toBe(0);
    await page.getByRole("button", { name: `Connect ${client}` }).click();
    await page.waitForURL(decision());
    const [post] = fake.requests("POST", "/api/mcp/oauth/decision");
    expect(Object.fromEntries(new URLSearchParams(post!.body))).toEqual({
      client_id: "cid",
      redirect_uri: "https://claude.example/cb",
      state: "st&=1",
      code_challenge: "cc",
      scope: "",
      consent_token: "ct-1",
      decision: "approve",
    });
  });

  it("'Not now' posts decision=deny, and an unnamed client is 'This app'", async () => {
    fake.on("POST", "/api/mcp/oauth/decision", { body: "ok", headers: { "Content-Type": "text/plain" } });
    const page = await context.newPage();
    await page.goto(connectAt({ consent: decision(), consent_token: "ct-2" }));
    await page.getByRole("button", { name: "Connect This app" }).waitFor();
    await page.getByRole("button", { name: "Not now" }).click();
    await page.waitForURL(decision());
    expect(new URLSearchParams(fake.requests("POST", "/api/mcp/oauth/decision")[0]!.body).get("decision")).toBe("deny");
  });

  it.each<{ name: string; query: Record<string, string> }>([
    {
      name: "a look-alike domain",
      query: { consent: "https://evilorrivale.com/api/mcp/oauth/decision", consent_token: "t" },
    },
    { name: "no consent token", query: { consent: "https://api.orrivale.com/api/mcp/oauth/decision" } },
    {
      name: "an http login on a public host",
      query: { login: "http://api.orrivale.com/api/auth/google/login" },
    },
  ])("with $name it offers the built-in sign-in", async ({ query }) => {
    const page = await context.newPage();
    await page.goto(connectAt(query));
    expect(await mode(page)).toBe("sign-in");
    const link = page.getByRole("link", { name: "Sign in with Google" });
    expect(await link.getAttribute("href")).toBe("https://api.orrivale.com/api/auth/google/login");
    await page.getByText("Signing in approves the Claude connector.").waitFor();
  });

  it("is served so that no page can frame it", async () => {
    const page = await context.newPage();
    const response = await page.goto(`${fake.origin}/connect.html`);
    expect(response!.headers()["content-security-policy"]).toBe("frame-ancestors 'none'");
    expect(response!.headers()["x-frame-options"]).toBe("DENY");
    fake.on("GET", "/api/framer", {
      body: `<!doctype html><title>framer</title><iframe src="${fake.origin}/connect.html"></iframe>`,
      headers: { "Content-Type": "text/html" },
    });
    await page.goto(`${fake.origin}/api/framer`);
    const frame = page.frames().find((f) => f !== page.mainFrame());
    await expect
      .poll(() =>
        frame?.evaluate(() => document.querySelector('[data-component="ConnectPage"]') !== null).catch(() => false),
      )
      .toBe(false);
    await expect
      .poll(() => page.evaluate(() => (document.querySelector("iframe") as HTMLIFrameElement).contentDocument))
      .toBe(null);
  });

  it.each([
    { width: 1200, height: 800, colorScheme: "light" as const },
    { width: 360, height: 740, colorScheme: "dark" as const },
  ])(
    "axe finds nothing serious at $width px in $colorScheme, in either mode",
    async ({ width, height, colorScheme }) => {
      const queries: Record<string, string>[] = [
        { consent: decision(), consent_token: "t", client_name: "Claude" },
        {},
      ];
      for (const query of queries) {
        const page = await context.newPage();
        await page.setViewportSize({ width, height });
        await page.emulateMedia({ colorScheme, reducedMotion: "reduce" });
        await page.goto(connectAt(query));
        await page.locator('[data-component="CoverField"]').waitFor({ state: "attached" });
        expect(await seriousAxeFindings(page)).toEqual([]);
        await page.close();
      }
    },
  );
});
