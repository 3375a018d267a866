// The learning-path screens in the built pages against the fake service's path model: a path is
// created from the create page, forms on the overview as the service pushes its planning, and
// its assistant answers from the dock or the floating panel.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
import { requestBodies, type ChatService } from "./chat-harness";
import { fakeMicrophone } from "./fake-audio";
// @ts-expect-error plain JavaScript module of the fake service
import { installLearningPaths } from "../../tests/fake-service/learning-paths.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installConversations } from "../../tests/fake-service/conversations.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

interface Model {
  created: Array<{ id: string; body: Record<string, unknown> }>;
  seed(fields: Record<string, unknown>): string;
  outline(id: string, milestones: Array<Record<string, unknown>>): unknown[];
  addLessons(id: string, lessons: Array<Record<string, unknown>>): Array<{ id: string }>;
  setStatus(id: string, status: string): void;
  get(id: string): { path: Record<string, unknown> };
  push(id: string, event: Record<string, unknown>): void;
  openStreams(id: string): number;
}

const TOKEN = ["sess", "paths", "91c0d2"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

let page: Page;
let model: Model;
let chats: ChatService;

beforeEach(async () => {
  chats = installConversations(fake) as ChatService;
  model = installLearningPaths(fake) as Model;
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Ada's space" } });
  fake.on("GET", "/api/communities", { json: [] });
  fake.on("GET", "/api/dms/conversations", { json: [] });
  fake.on("GET", "/api/pursuits", { json: [] });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
  await context.addInitScript((token) => {
    localStorage.setItem("orrivale_user_id", "u1");
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
  page.setDefaultTimeout(8000);
});

async function openAt(path: string, width = 1280, height = 860) {
  await page.setViewportSize({ width, height });
  await page.goto(`${fake.origin}${path}`);
}

const pathGets = (id: string) => fake.requests("GET", `/api/lp4/paths/${encodeURIComponent(id)}`).length;

/** A path with an outline and its first lessons, as planning leaves it. */
function formedPath(goal = "how espresso extraction works"): string {
  const id = model.seed({ goal_text: goal, status: "active" });
  model.outline(id, [{ title: "Grind" }, { title: "Pressure" }]);
  model.addLessons(id, [
    { title: "Why extraction matters", kind: "opening" },
    { title: "Burr sizes", batch_index: 1 },
    { title: "Nine bars", batch_index: 2 },
  ]);
  model.setStatus(id, "active");
  chats.addConversation({ id: `path-chat-${id}`, title: "Path chat", kind: "learning_path" });
  return id;
}

describe("creating a path", () => {
  it("starts a mastery path only after the button is held for 1,100 ms, once", async () => {
    await page.clock.install();
    await openAt("/learn/v4/new");
    const goal = page.getByRole("textbox", { name: "Your goal" });
    await goal.fill("  why planes actually stay up  ");
    await page.getByRole("radio", { name: /Make it an orrivale/ }).check();
    const hold = page.getByRole("button", { name: "Hold to set out" });
    const box = (await hold.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);

    await page.mouse.down();
    await page.clock.runFor(1000);
    await page.mouse.up();
    await page.clock.runFor(2000);
    expect(fake.requests("POST", "/api/lp4/paths")).toHaveLength(0);

    await page.mouse.down();
    await page.clock.runFor(1100);
    await expect.poll(() => fake.requests("POST", "/api/lp4/paths").length).toBe(1);
    await page.mouse.up();
    expect(model.created[0]!.body).toEqual({ goal_text: "why planes actually stay up", depth: "mastery" });
    await page.clock.runFor(300);
    await page.waitForURL(`**/learn/v4/${model.created[0]!.id}`);
    expect(fake.requests("POST", "/api/lp4/paths")).toHaveLength(1);
  });

  it("lists each web link once, refuses one without a scheme, and keeps the form after a failure", async () => {
    fake.on("POST", "/api/lp4/paths", { status: 500, json: { detail: "down" } });
    await openAt("/learn/v4/new", 360, 780);
    await page.getByRole("textbox", { name: "Your goal" }).fill("money");
    const link = page.getByRole("textbox", { name: "A link to learn from" });
    for (const typed of ["https://a.test/money", "https://a.test/money", "b.test/no-scheme"]) {
      await link.fill(typed);
      await link.press("Enter");
    }
    await expect.poll(() => page.getByRole("list", { name: "Links" }).getByRole("listitem").count()).toBe(1);
    await page.getByRole("textbox", { name: "Your goal" }).press("Control+Enter");
    await page.getByText("Couldn't start the path - is the backend running?").waitFor();
    expect(await page.getByRole("textbox", { name: "Your goal" }).inputValue()).toBe("money");
    expect(await page.getByRole("button", { name: "Take a look" }).isEnabled()).toBe(true);
  });
});

describe("the create page by keyboard alone, at 360 px", () => {
  it("reaches every control with Tab and starts a held path with Space", async () => {
    await page.clock.install();
    await openAt("/learn/v4/new", 360, 740);
    await page.getByRole("textbox", { name: "Your goal" }).focus();
    await page.keyboard.type("how money gets created");
    const focused = async () =>
      page.evaluate(() => {
        const el = document.activeElement as HTMLElement | null;
        return el?.getAttribute("aria-label") ?? el?.textContent?.trim() ?? el?.tagName ?? "";
      });
    await page.keyboard.press("Tab");
    await page.keyboard.press("ArrowDown");
    expect(await page.getByRole("radio", { name: /Make it an orrivale/ }).isChecked()).toBe(true);
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("A link to learn from");
    await page.keyboard.type("https://example.test/money");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Add");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Remove example.test/money");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Hold to set out");
    await page.keyboard.down(" ");
    await page.clock.runFor(1100);
    await page.keyboard.up(" ");
    await expect.poll(() => fake.requests("POST", "/api/lp4/paths").length).toBe(1);
    expect(model.created[0]!.body).toEqual({
      goal_text: "how money gets created",
      depth: "mastery",
      source_urls: ["https://example.test/money"],
    });
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
  });
});

describe("the overview following the service", () => {
  it("shows the planning room, then reads the path again on each pushed event as it forms", async () => {
    const id = model.seed({ goal_text: "why the sky is dark at night" });
    chats.addConversation({ id: `path-chat-${id}`, title: "Path chat", kind: "learning_path" });
    await openAt(`/learn/v4/${id}`);
    await page.locator('[data-component="PathPlanningRoom"]').waitFor();
    await page.getByText("Pelloch is drawing up your plan").waitFor();
    await expect.poll(() => model.openStreams(id)).toBe(1);
    // The first read and the one after the stream opened.
    await expect.poll(() => pathGets(id)).toBeGreaterThanOrEqual(2);
    const before = pathGets(id);

    model.outline(id, [{ title: "Olbers' question" }, { title: "A finite age" }]);
    await page.getByRole("heading", { name: "The journey" }).waitFor();
    expect(pathGets(id)).toBe(before + 1);
    const steps = page.locator('[data-component="JourneyStep"]');
    expect(await steps.count()).toBe(2);
    expect(await page.getByText("Charting the path").count()).toBe(0);

    model.addLessons(id, [
      { title: "The dark sky", kind: "opening" },
      { title: "Starlight", batch_index: 1 },
    ]);
    await expect.poll(() => steps.count()).toBe(3);
    expect(await steps.nth(0).getAttribute("data-state")).toBe("current");
    // A milestone after an unfinished opening lesson is locked.
    expect(await steps.nth(1).getAttribute("data-locked")).toBe("true");
    const cont = page.getByRole("link", { name: "Continue: The dark sky" });
    expect(await cont.getAttribute("href")).toMatch(new RegExp(`/learn/v4/${id}/session/${id}-c1$`));
    // Opening the overview asked the service to prepare the next lessons, once.
    expect(requestBodies("POST", `/api/lp4/paths/${id}/prepare`)).toEqual([{ retry: false }]);
  });

  it("encodes an id holding '/' and '?' in every request it makes", async () => {
    const id = model.seed({ id: "a/b?c", goal_text: "odd ids", status: "active" });
    model.outline(id, [{ title: "One" }]);
    model.addLessons(id, [{ title: "Preface", kind: "opening" }]);
    await openAt(`/learn/v4/${encodeURIComponent(id)}`);
    await page.getByRole("heading", { name: "The journey" }).waitFor();
    const raw = fake.log.map((r) => (r as unknown as { rawPath: string }).rawPath).filter((p) => p.includes("a%2Fb"));
    expect(raw).toEqual(expect.arrayContaining(["/api/lp4/paths/a%2Fb%3Fc", "/api/lp4/paths/a%2Fb%3Fc/events"]));
    expect(fake.log.some((r) => (r as unknown as { rawPath: string }).rawPath.startsWith("/api/lp4/paths/a/b"))).toBe(
      false,
    );
  });

  it("says a re-plan the service dropped did not take, 20 s after it began", async () => {
    await page.clock.install();
    const id = formedPath();
    await openAt(`/learn/v4/${id}`);
    await page.getByRole("heading", { name: "The journey" }).waitFor();
    await expect.poll(() => model.openStreams(id)).toBe(1);
    model.push(id, { type: "lp4:steer", tier: 2, status: "working" });
    await page.getByText("Pelloch is reworking this path").waitFor();
    for (let i = 0; i < 3; i++) await page.clock.runFor(6000);
    expect(await page.getByText("That didn't take").count()).toBe(0);
    await page.clock.runFor(6000);
    await page
      .getByText("That re-plan didn't take, and the plan is unchanged. Ask again and it will.")
      .waitFor({ timeout: 5000 });
    expect(await page.getByText("Pelloch is reworking this path").count()).toBe(0);
    await page.getByRole("button", { name: "Dismiss" }).click();
    expect(await page.getByText("That didn't take").count()).toBe(0);
  });
});

describe("lessons being written", () => {
  it("shows the building notice while the next lesson is not ready, and drops it once it is", async () => {
    const id = formedPath();
    const entry = model.get(id) as unknown as { checkpoints: Array<{ id: string; reading_ready: boolean }> };
    entry.checkpoints[0]!.reading_ready = false;
    await openAt(`/learn/v4/${id}`);
    await page.getByText("Building your lessons").waitFor();
    await page.getByText("This takes a little while. You can leave and come back later.").waitFor();
    (model as unknown as { updateLesson(p: string, c: string, f: object): void }).updateLesson(
      id,
      entry.checkpoints[0]!.id,
      { reading_ready: true },
    );
    await page.getByRole("link", { name: "Continue: Why extraction matters" }).waitFor();
    expect(await page.getByText("Building your lessons").count()).toBe(0);
  });
});

describe("going further", () => {
  it("is offered once every lesson and milestone is done, and asks the service once", async () => {
    const id = formedPath();
    const entry = model.get(id) as unknown as {
      checkpoints: Array<{ status: string }>;
      path: { outline: Array<{ status: string }> };
    };
    for (const c of entry.checkpoints) c.status = "complete";
    for (const m of entry.path.outline) m.status = "done";
    await openAt(`/learn/v4/${id}`);
    await page
      .getByText("You've finished every lesson - Pelloch can chart the next stretch at mastery depth.")
      .waitFor();
    await page.getByRole("button", { name: "Go further" }).click();
    await page.getByText("Pelloch is charting the rest - lessons land here as they're planned.").waitFor();
    // The line shows as the request leaves; the fake logs it when it arrives.
    await expect.poll(() => fake.requests("POST", `/api/lp4/paths/${id}/go-further`).length).toBe(1);
    await page.waitForTimeout(300);
    expect(fake.requests("POST", `/api/lp4/paths/${id}/go-further`)).toHaveLength(1);
  });
});

describe("the overview on a phone", () => {
  it("draws the numbered timeline: the preface, the current milestone with its lessons, later ones folded", async () => {
    const id = formedPath();
    const lessons = model.get(id) as unknown as { checkpoints: Array<{ id: string; status: string }> };
    lessons.checkpoints[0]!.status = "complete";
    await openAt(`/learn/v4/${id}`, 360, 760);
    const rows = page.locator('[data-component="PathTimelineRow"]');
    await expect.poll(() => rows.count()).toBe(3);
    await page.getByRole("link", { name: "Revisit where it all started" }).waitFor();
    expect(await page.getByText("3 lessons").count()).toBe(1);
    expect(await rows.nth(1).getAttribute("data-current")).toBe("true");
    expect(await rows.nth(1).getByRole("link", { name: "Open Burr sizes" }).count()).toBe(1);
    // The later milestone's lesson waits behind the lock.
    expect(await rows.nth(2).locator('[data-gate="locked"]').count()).toBe(1);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
    await page.getByRole("button", { name: "About this path" }).click();
    await page.getByText("Nothing written about this path yet.").waitFor();
  });
});

describe("the edition look", () => {
  it("lays a titled path with a cover out as a spread with chapters, its colours and spot pictures in the margins", async () => {
    const id = model.seed({
      goal_text: "how tides work",
      status: "active",
      display_title: "The Pull of the Moon",
      path: { cover_image_url: "/bookCovers/dover-apis.webp", cover_spot_urls: ["/bookCovers/deco-architecture.webp"] },
    });
    model.outline(id, [{ title: "Gravity" }, { title: "Coastlines" }]);
    model.addLessons(id, [{ title: "Two bulges", kind: "opening" }]);
    chats.addConversation({ id: `path-chat-${id}`, title: "Path chat", kind: "learning_path" });
    await context.addInitScript(() => localStorage.setItem("lp4.pelloch.dock", "floating"));
    await openAt(`/learn/v4/${id}`, 1920, 1000);
    const spread = page.locator('[data-component="PathV4Overview"][data-edition]');
    await spread.waitFor();
    await spread.locator('[data-component="GeneratedBook"]').waitFor();
    await page.getByText("Chapter I", { exact: true }).waitFor();
    await page.getByText("Chapter II", { exact: true }).waitFor();
    expect(await page.getByText(/^Stage \d/).count()).toBe(0);
    expect(await page.getByText(/Editions · No\. \d+/).count()).toBe(1);
    const paper = await spread.evaluate((el) => getComputedStyle(el).getPropertyValue("--edition-paper").trim());
    expect(await spread.evaluate((el) => getComputedStyle(el).backgroundColor)).not.toBe("rgba(0, 0, 0, 0)");
    expect(paper).toMatch(/^#[0-9a-f]{6}$/);
    // 1,920 px leaves two margins of 298 px: a picture in each row of each.
    const spots = page.locator('[data-component="EditionBackdrop"] img');
    expect(await spots.count()).toBe(4);
    const first = await spots.first().getAttribute("style");
    await page.reload();
    await spots.first().waitFor();
    expect(await spots.first().getAttribute("style")).toBe(first);
    // A narrow window leaves no room in the margins.
    await page.setViewportSize({ width: 1300, height: 1000 });
    await expect.poll(() => spots.count()).toBe(0);
  });
});

describe("the cover flying in from the library", () => {
  /** A titled path with a cover, and a record of every flying copy the page puts up. */
  async function editionPath() {
    const id = model.seed({
      goal_text: "how tides work",
      status: "active",
      display_title: "The Pull of the Moon",
      path: { cover_image_url: "/bookCovers/dover-apis.webp" },
    });
    model.outline(id, [{ title: "Gravity" }]);
    chats.addConversation({ id: `path-chat-${id}`, title: "Path chat", kind: "learning_path" });
    await context.addInitScript(() => {
      const flights: Array<{ duration: unknown; bookHidden: boolean }> = [];
      (window as unknown as { flights: typeof flights }).flights = flights;
      new MutationObserver((records) => {
        for (const record of records)
          for (const node of record.addedNodes)
            if (node instanceof HTMLElement && node.dataset.part === "cover-flight") {
              const book = document.querySelector<HTMLElement>('[data-part="spread-book"]');
              flights.push({
                duration: node.getAnimations()[0]?.effect?.getTiming().duration,
                bookHidden: !!book && getComputedStyle(book).visibility === "hidden",
              });
            }
      }).observe(document, { childList: true, subtree: true });
    });
    return id;
  }

  const flights = () => page.evaluate(() => (window as unknown as { flights: unknown[] }).flights);

  it("flies the pressed card's cover to the spread's book, which shows once it lands", async () => {
    await editionPath();
    await openAt("/pursuits", 1440, 900);
    await page.locator('[data-component="OrrivaleCard"]').getByRole("link", { name: "The Pull of the Moon" }).click();
    const book = page.locator('[data-part="spread-book"]');
    await book.waitFor();
    await expect.poll(flights).toEqual([{ duration: 480, bookHidden: true }]);
    await page.locator('[data-part="cover-flight"]').waitFor({ state: "detached" });
    expect(await book.evaluate((el) => getComputedStyle(el).visibility)).toBe("visible");
  });

  it.each([
    ["a window under 1024 px", { width: 1000, reduce: false }],
    ["reduced motion", { width: 1440, reduce: true }],
  ])("shows the book at once with %s", async (_name, { width, reduce }) => {
    await editionPath();
    if (reduce) await page.emulateMedia({ reducedMotion: "reduce" });
    await openAt("/pursuits", width, 900);
    await page.locator('[data-component="OrrivaleCard"]').getByRole("link", { name: "The Pull of the Moon" }).click();
    const book = page.locator('[data-part="spread-book"]');
    await book.waitFor();
    expect(await book.evaluate((el) => getComputedStyle(el).visibility)).toBe("visible");
    expect(await flights()).toEqual([]);
  });
});

describe("the path's actions and notices", () => {
  it("makes, copies and revokes a share link from the actions sheet; a path with a token shows its link at once", async () => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    const id = formedPath();
    await openAt(`/learn/v4/${id}`, 360, 760);
    await page.getByRole("button", { name: "More options for this path" }).click();
    const sheet = page.getByRole("dialog", { name: "This path" });
    await sheet.getByText("A private link anyone with an account can open").waitFor();
    expect(await sheet.getByRole("button", { name: /Rename this path/ }).count()).toBe(1);
    await sheet.getByRole("button", { name: /Share a link/ }).click();
    const share = page.getByRole("dialog", { name: "Share this path" });
    await share.getByRole("button", { name: "Make a share link" }).click();
    const link = share.getByRole("textbox", { name: "Share link" });
    await link.waitFor();
    const token = model.get(id).path.share_token as string;
    expect(await link.inputValue()).toBe(`https://app.example.test/shared/${token}`);
    await share.getByRole("button", { name: "Copy link" }).click();
    await share.getByRole("button", { name: "Copied" }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(`https://app.example.test/shared/${token}`);
    await page.keyboard.press("Escape");

    // Opened again, the link the path now holds shows without asking the service.
    await page.getByRole("button", { name: "More options for this path" }).click();
    await page
      .getByRole("dialog", { name: "This path" })
      .getByRole("button", { name: /Share a link/ })
      .click();
    await share.getByRole("textbox", { name: "Share link" }).waitFor();
    expect(fake.requests("POST", `/api/sharing/${id}/generate-link`)).toHaveLength(1);
    await share.getByRole("button", { name: "Revoke link" }).click();
    await share.getByRole("button", { name: "Make a share link" }).waitFor();
    expect(model.get(id).path.share_token).toBeNull();
  });

  it("puts the path in front of the chosen groups the user is still in, and takes it away from all", async () => {
    fake.on("GET", "/api/communities", {
      json: [
        { id: "g1", name: "Tango", member_count: 1, membership_status: "active" },
        { id: "g2", name: "Rowing", member_count: 12, membership_status: "active" },
        { id: "g3", name: "Old club", member_count: 3, membership_status: "left" },
      ],
    });
    const id = formedPath();
    const published = model as unknown as { publishedTo(p: string): string[] };
    await openAt(`/learn/v4/${id}`);
    await page.getByRole("button", { name: "Share to a group" }).click();
    const dialog = page.getByRole("dialog", { name: "Share to a group" });
    await dialog.getByText("1 member", { exact: true }).waitFor();
    expect(await dialog.getByText("Old club").count()).toBe(0);
    const share = dialog.getByRole("button", { name: "Share", exact: true });
    expect(await share.isDisabled()).toBe(true);
    await dialog.getByRole("button", { name: /Rowing/ }).click();
    await dialog.getByRole("button", { name: /Tango/ }).click();
    expect(await dialog.locator('[data-part="publish-summary"]').textContent()).toBe("Rowing and 1 more");
    await share.click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect(published.publishedTo(id)).toEqual(["g2", "g1"]);
    expect(JSON.parse(fake.requests("PUT", `/api/communities/path-publications/${id}`)[0]!.body)).toMatchObject({
      path_version: 1,
    });

    // Opened again: the saved choice is selected, and the same choice cannot be saved twice.
    await page.getByRole("button", { name: "Share to a group" }).click();
    await expect.poll(() => dialog.getByRole("button", { name: /Tango/ }).getAttribute("aria-pressed")).toBe("true");
    expect(await share.isDisabled()).toBe(true);
    await dialog.getByRole("button", { name: "Remove from all" }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect(published.publishedTo(id)).toEqual([]);
  });

  it("says the re-cut journey is ready for 8 s once the new version arrives", async () => {
    await page.clock.install();
    const id = formedPath();
    await openAt(`/learn/v4/${id}`, 360, 760);
    await page.locator('[data-component="PathTimelineRow"]').first().waitFor();
    await expect.poll(() => model.openStreams(id)).toBe(1);
    model.push(id, { type: "lp4:steer", tier: 2, status: "working" });
    await page.getByText("Pelloch is re-cutting this path around you").waitFor();
    (model as unknown as { replan(p: string, m: object[]): void }).replan(id, [{ title: "Tamping" }]);
    const ready = page.getByText("Your cut is ready. The journey below is the new one.");
    await ready.waitFor();
    await page.getByRole("heading", { name: "Tamping" }).waitFor();
    await page.clock.runFor(7000);
    expect(await ready.count()).toBe(1);
    await page.clock.runFor(1100);
    await expect.poll(() => ready.count()).toBe(0);
  });

  it("offers the full path once the one-lesson preface is read, and charts it", async () => {
    const id = model.seed({ goal_text: "how tides work", status: "active", path: { scope: "piece" } });
    model.addLessons(id, [{ title: "The moon's pull", kind: "opening", status: "complete" }]);
    model.setStatus(id, "active");
    chats.addConversation({ id: `path-chat-${id}`, title: "Path chat", kind: "learning_path" });
    await openAt(`/learn/v4/${id}`, 360, 760);
    await page.getByText("You've read the preface - Pelloch can chart the full path from here.").waitFor();
    await page.getByRole("button", { name: "Go further" }).click();
    await page.getByText("Pelloch is charting the full path - lessons land here as they're planned.").waitFor();
    // The line shows as the request leaves; the fake logs it when it arrives.
    await expect.poll(() => fake.requests("POST", `/api/lp4/paths/${id}/go-further`).length).toBe(1);
  });
});

describe("the path's assistant", () => {
  it("docks on the left on desktop; Enter on the empty pill of the floating chat opens it and sends nothing", async () => {
    const id = formedPath();
    await openAt(`/learn/v4/${id}`);
    const dock = page.locator('[data-component="PathChatDock"]');
    await dock.waitFor();
    await page.getByRole("button", { name: "Float the chat" }).click();
    await page.locator('[data-component="AskPellochPill"]').waitFor();
    expect(await page.evaluate(() => localStorage.getItem("lp4.pelloch.dock"))).toBe("floating");

    await page.getByRole("textbox", { name: "Ask Pelloch" }).focus();
    await page.keyboard.press("Enter");
    await page.locator('[data-component="PathChatPanel"]').waitFor();
    await page.locator('[data-component="PathChatPanel"] textarea').waitFor();
    // The conversation's history is in, so a pending question would have gone out by now.
    await page
      .locator('[data-component="PathChatPanel"]')
      .getByText("Ask Pelloch a question to get started.")
      .waitFor();
    expect(fake.requests("POST", "/api/pelloch/chat")).toHaveLength(0);
    await page.getByRole("button", { name: "Close the chat" }).click();

    await page.getByRole("textbox", { name: "Ask Pelloch" }).fill("Why nine bars?");
    await page.keyboard.press("Enter");
    const turn = await chats.nextTurn();
    const sent = turn.body.messages as Array<{ role: string; content: string }>;
    expect(sent.filter((m) => m.role === "user").map((m) => m.content)).toEqual(["Why nine bars?"]);
    expect(turn.body).toMatchObject({
      conversation_id: `path-chat-${id}`,
      surface: { kind: "learning_path_v4", session_id: id },
    });
    turn.send({ type: "text", content: "Because pressure pushes water through the puck." });
    turn.storeReply();
    turn.done();
    await page.getByText("Because pressure pushes water through the puck.").waitFor();
  });

  it("takes a dictated question and an emoji in the pill and sends them as the first message", async () => {
    await context.addInitScript(() => localStorage.setItem("lp4.pelloch.dock", "floating"));
    await fakeMicrophone(page, { recognition: false });
    fake.on("POST", "/api/transcription/transcribe", { json: { text: "why nine bars" } });
    const id = formedPath();
    await openAt(`/learn/v4/${id}`);
    const pill = page.locator('[data-component="AskPellochPill"]');
    await pill.getByRole("button", { name: "Dictate" }).click();
    await pill.getByRole("button", { name: "Stop dictation" }).click();
    const field = page.getByRole("textbox", { name: "Ask Pelloch" });
    await expect.poll(() => field.inputValue()).toBe("why nine bars");
    await expect.poll(() => page.locator('[data-component="PathChatPanel"]').count()).toBe(0);
    await field.press("End");
    await pill.getByRole("button", { name: "Insert emoji" }).click();
    await page.getByRole("option", { name: "Insert 🔥" }).first().click();
    expect(await field.inputValue()).toBe("why nine bars🔥");
    await field.press("Enter");
    const turn = await chats.nextTurn();
    const sent = turn.body.messages as Array<{ role: string; content: string }>;
    expect(sent.filter((m) => m.role === "user").map((m) => m.content)).toEqual(["why nine bars🔥"]);
    await page.locator('[data-component="PathChatPanel"]').waitFor();
  });

  it("floats on a tablet even when the stored dock is the left one", async () => {
    await context.addInitScript(() => localStorage.setItem("lp4.pelloch.dock", "left"));
    const id = formedPath();
    await openAt(`/learn/v4/${id}`, 800, 1000);
    await page.locator('[data-component="AskPellochPill"]').waitFor();
    expect(await page.locator('[data-component="PathChatDock"]').count()).toBe(0);
    await page.getByRole("textbox", { name: "Ask Pelloch" }).click();
    await page.locator('[data-component="PathChatPanel"]').waitFor();
    expect(await page.getByRole("button", { name: "Dock the chat to the left" }).count()).toBe(0);
  });

  it("reads a stored dock width, follows the arrow keys on its edge and stores what it settles on", async () => {
    await context.addInitScript(() => localStorage.setItem("lp4.pelloch.dock-width", "10000"));
    const id = formedPath();
    await openAt(`/learn/v4/${id}`, 1920, 1000);
    const edge = page.getByRole("separator", { name: "Resize the chat" });
    await edge.waitFor();
    expect(await edge.getAttribute("aria-valuenow")).toBe("1360");
    await edge.focus();
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => page.evaluate(() => localStorage.getItem("lp4.pelloch.dock-width"))).toBe("1336");
    const width = await page
      .locator('[data-component="PathChatDock"]')
      .evaluate((el) => el.getBoundingClientRect().width);
    expect(Math.round(width)).toBe(1336);
  });
});
