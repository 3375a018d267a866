// The workspace file viewer over the main window, against the fake service's workspace model:
// its title, each way a file is shown, the download rules (nothing is asked of an address
// outside the workspace download path), the image preview fallback and loading failures.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, solidPngs, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installWorkspaceFiles } from "../../tests/fake-service/workspace-files.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "files", "4d7be10c2f"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

interface Files {
  put(file: Record<string, unknown>): void;
  remove(path: string, owner?: string | null): void;
  failDownload(path: string, owner?: string | null): void;
}

let page: Page;
let files: Files;
const viewer = () => page.locator('[data-component="WorkspaceFileReader"]');

beforeEach(async () => {
  fake.signIn({ token: TOKEN, user: USER });
  files = installWorkspaceFiles(fake) as Files;
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
});

async function openFile(path: string, extra = "") {
  await page.goto(`${fake.origin}/settings?workspace=${encodeURIComponent(path)}${extra}`);
  await viewer().waitFor();
}

describe("the workspace file viewer", () => {
  it("titles saved research sources 'Saved sources', and closing restores the title and the address", async () => {
    files.put({ path: "sources/browser-research-ab12-c3.md", content: "# Found\n\n- a source" });
    await openFile("sources/browser-research-ab12-c3.md", "&keep=1");
    await viewer().getByRole("heading", { name: "Found" }).waitFor();
    expect(await page.title()).toBe("Saved sources | Orrivale");
    await viewer().getByRole("button", { name: "Close file" }).click();
    await expect.poll(() => viewer().count()).toBe(0);
    expect(await page.evaluate(() => location.search)).toBe("?keep=1");
    expect(await page.title()).not.toContain("Saved sources");
  });

  it.each([
    ["an .html page, in a frame that runs scripts but cannot reach the app", "report/page.html"],
    ["an .htm page likewise", "report/page.htm"],
  ])("shows %s", async (_name, path) => {
    files.put({
      path,
      content:
        "<p>Chart</p><script>try { parent.document.title; document.body.dataset.reach = 'yes'; } catch { document.body.dataset.reach = 'no'; }</script>",
      mime_type: "text/html",
    });
    await openFile(path);
    const frame = viewer().locator('iframe[data-component="WorkspaceHtmlFrame"]');
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts");
    const inside = (await (await frame.elementHandle())!.contentFrame())!;
    await inside.locator("body[data-reach]").waitFor();
    expect(await inside.locator("body").getAttribute("data-reach")).toBe("no");
  });

  it("sizes an .html page's frame by its content, and again when the content grows", async () => {
    files.put({
      path: "report/tall.html",
      content:
        '<div id="box" style="height:340px">Report</div><button id="grow" onclick="box.style.height=\'610px\'">More</button>',
      mime_type: "text/html",
    });
    await openFile("report/tall.html");
    const frame = viewer().locator('iframe[data-component="WorkspaceHtmlFrame"]');
    await expect.poll(async () => Math.round((await frame.boundingBox())?.height ?? 0)).toBeGreaterThanOrEqual(340);
    const first = Math.round((await frame.boundingBox())!.height);
    expect(first).toBeLessThan(420);
    await page.frameLocator('iframe[data-component="WorkspaceHtmlFrame"]').locator("#grow").click();
    await expect.poll(async () => Math.round((await frame.boundingBox())!.height)).toBe(first + 270);
  });

  it("copies a link that opens the same file, of the same owner, in the viewer", async () => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    files.put({ path: "notes/a b&c.md", content: "# Plan", owner: "u2" });
    await openFile("notes/a b&c.md", "&owner=u2");
    await viewer().getByRole("button", { name: "Copy link" }).click();
    await viewer().getByRole("button", { name: "Copied" }).waitFor();
    const link = new URL(await page.evaluate(() => navigator.clipboard.readText()));
    expect([link.pathname, link.searchParams.get("workspace"), link.searchParams.get("owner")]).toEqual([
      "/chat",
      "notes/a b&c.md",
      "u2",
    ]);
  });

  it("shows Markdown as an article and other text as it stands", async () => {
    files.put({ path: "notes/plan.md", content: "# Plan\n\n**Bold** step" });
    files.put({ path: "notes/raw.txt", content: "# not a heading\n  indented" });
    await openFile("notes/plan.md");
    await viewer().locator('[data-component="WorkspaceMarkdown"] strong').getByText("Bold").waitFor();
    await openFile("notes/raw.txt");
    await expect.poll(() => viewer().locator("pre").textContent()).toBe("# not a heading\n  indented");
  });

  it("refuses a download outside the workspace download path without asking for it", async () => {
    files.put({ path: "x/data.bin", bytes: Buffer.from("zz"), download_url: "https://elsewhere.test/data.bin" });
    await openFile("x/data.bin");
    await viewer().getByText("Download this file to open it on your device.").waitFor();
    await viewer().getByRole("button", { name: "Download" }).click();
    await viewer().getByText("Download unavailable").waitFor();
    expect(fake.requests().filter((r) => r.path.includes("download"))).toEqual([]);
  });

  it("saves a workspace download, and says so when the file changed", async () => {
    files.put({ path: "x/data.csv", bytes: Buffer.from("a,b\n1,2\n"), mime_type: "text/csv" });
    await openFile("x/data.csv");
    const saved = page.waitForEvent("download");
    await viewer().getByRole("button", { name: "Download" }).click();
    expect((await saved).suggestedFilename()).toBe("data.csv");
    expect(fake.requests("GET", "/api/pelloch/workspace/download")).toHaveLength(1);

    files.remove("x/data.csv");
    await viewer().getByRole("button", { name: "Download" }).click();
    await viewer().getByText("File changed or could not be downloaded").waitFor();
  });

  it("shows an image through the preview when its download fails, with its size", async () => {
    const [png] = await solidPngs(["#2a7"], { width: 40, height: 30 });
    const bytes = Buffer.from(png!, "base64");
    files.put({ path: "pics/tide.png", bytes, mime_type: "image/png", owner: "u2" });
    files.failDownload("pics/tide.png", "u2");
    await openFile("pics/tide.png", "&owner=u2");
    const caption = viewer().locator('[data-part="caption"]');
    await caption.waitFor();
    expect(await caption.textContent()).toBe(`40 × 30 · ${bytes.length} B`);
    expect(fake.requests("GET", "/api/pelloch/workspace/preview")[0]?.query).toEqual({
      path: "pics/tide.png",
      owner: "u2",
    });
    // A click beside the image closes the viewer.
    await viewer()
      .locator('[data-part="image-stage"]')
      .click({ position: { x: 5, y: 5 } });
    await expect.poll(() => viewer().count()).toBe(0);
  });

  it("says so when the file cannot be opened, and opens it on Try again", async () => {
    await openFile("notes/late.md");
    await viewer().getByText("This file couldn't be opened.").waitFor();
    files.put({ path: "notes/late.md", content: "Here now" });
    await viewer().getByRole("button", { name: "Try again" }).click();
    await viewer().getByText("Here now").waitFor();
  });
});
