// The public pages in Chromium against the fake service: which page each host and path shows,
// the forms' requests and answers, the programme path's live reads, and axe over every page.
// The maker's host names are mapped to loopback, so each page is reached at its real address.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installPublicForms } from "../../tests/fake-service/public-forms.mjs";
import { seriousAxeFindings } from "./axe";
import { fake, launchBrowser, newContext, pauseClock, useBrowserSuite, webFonts } from "./harness";

useBrowserSuite({ mayBlock: webFonts });

interface FakePath {
  phase: string;
  goal: string;
  steps: { title: string; type: string; time: string }[];
  submitted: boolean;
  name: string;
  phone: string;
  headline: string;
  read: string;
  signals: string[];
  failures: unknown[];
  ended: boolean;
  linkedEmail: string | null;
}
interface PublicForms {
  records(endpoint: string): Record<string, unknown>[];
  failNext(endpoint: string, answer: unknown): void;
  addPath(token: string, fields?: Record<string, unknown>): FakePath;
}

const until = <T>(read: () => T | Promise<T>, timeout = 5_000) => expect.poll(read, { timeout });
const HOSTS = ["orrivale.com", "www.orrivale.com", "brevanto.orrivale.com", "app.orrivale.com", "staging.orrivale.com"];

let mapped: Browser;
let ctx: BrowserContext;
let blockedHere: string[];
beforeAll(async () => {
  mapped = await launchBrowser([`--host-resolver-rules=${HOSTS.map((h) => `MAP ${h} 127.0.0.1`).join(", ")}`]);
});
afterAll(async () => {
  await mapped?.close();
});
beforeEach(async () => {
  fake.on("GET", "/api/auth/me", { status: 401, json: { detail: "Not authenticated" } });
  ({ context: ctx, blocked: blockedHere } = await newContext(mapped, { mappedHosts: HOSTS }));
});
afterEach(async () => {
  await ctx.close();
  expect(blockedHere.filter((u) => !webFonts(u))).toEqual([]);
});

const at = (host: string, path: string) => `http://${host}:${new URL(fake.origin).port}${path}`;

async function open(host: string, path: string, options: { clock?: boolean } = {}): Promise<Page> {
  const page = await ctx.newPage();
  if (options.clock) await page.clock.install();
  await page.goto(at(host, path));
  return page;
}

/** The root that shows: the application's, or a public page's. */
const shown = (page: Page) =>
  page
    .waitForFunction(() => {
      if (document.querySelector('[data-component="App"]')) return "App";
      const pub = document.querySelector('#root [data-component$="Page"], #root [data-component="BrevantoAlumni"]');
      return pub?.getAttribute("data-component") ?? false;
    })
    .then((handle) => handle.jsonValue());

describe("which page a host and path show", () => {
  it.each([
    { host: "orrivale.com", path: "/", page: "LandingPage" },
    { host: "orrivale.com", path: "/careers/", page: "CareersPage" },
    { host: "app.orrivale.com", path: "/careers/", page: "App" },
    { host: "www.orrivale.com", path: "/support", page: "SupportPage" },
    { host: "orrivale.com", path: "/?auth=success", page: "App" },
    { host: "orrivale.com", path: "/#auth=success", page: "App" },
    { host: "orrivale.com", path: "/?user_id=u1", page: "App" },
    { host: "www.orrivale.com", path: "/careers#type=recovery", page: "App" },
    { host: "brevanto.orrivale.com", path: "/", page: "BrevantoPage" },
    { host: "brevanto.orrivale.com", path: "/alumni", page: "BrevantoAlumni" },
    { host: "orrivale.com", path: "/brevanto/alumni/", page: "BrevantoAlumni" },
    { host: "staging.orrivale.com", path: "/brevanto", page: "BrevantoPage" },
    { host: "app.orrivale.com", path: "/focus-group", page: "FocusGroupPage" },
    { host: "app.orrivale.com", path: "/?type=signup", page: "EmailVerifiedPage" },
  ])("$host$path shows $page", async ({ host, path, page: expected }) => {
    const page = await open(host, path);
    expect(await shown(page)).toBe(expected);
  });

  it("the main host's programme address moves to the programme's own host, keeping query and fragment", async () => {
    await ctx.route("https://brevanto.orrivale.com/**", (route) =>
      route.fulfill({ status: 200, body: "programme", contentType: "text/plain" }),
    );
    const page = await open("orrivale.com", "/brevanto/critical-minerals?ref=poster#top");
    await until(() => page.url()).toBe("https://brevanto.orrivale.com/critical-minerals?ref=poster#top");
  });

  it("each page names the document while it shows", async () => {
    for (const [host, path, title] of [
      ["orrivale.com", "/support", "Support | Orrivale"],
      ["orrivale.com", "/careers", "Careers | Orrivale"],
      ["app.orrivale.com", "/focus-group", "Join a focus group | Orrivale"],
      ["brevanto.orrivale.com", "/", "Brevanto · Cohort 002 | Orrivale"],
    ] as const) {
      const page = await open(host, path);
      await shown(page);
      await until(() => page.title()).toBe(title);
      await page.close();
    }
  });
});

describe("the waitlist and the careers form", () => {
  it("the waitlist keeps the form after a failure, then posts the trimmed address with the campaign", async () => {
    const forms = installPublicForms(fake) as PublicForms;
    forms.failNext("/api/waitlist", { status: 500, json: { detail: "down" } });
    const page = await open("orrivale.com", "/?utm_source=poster&utm_campaign=fall");
    await page.getByLabel("Your email").fill("  ada@example.test ");
    await page.getByRole("button", { name: "Join waitlist" }).click();
    await page.getByText("That did not go through. Try again.").waitFor();
    await page.getByRole("button", { name: "Join waitlist" }).click();
    await page.getByText("Email noted. Curiosity looks good on you.").waitFor();
    await page.getByText("ada@example.test added to the waitlist").waitFor();
    expect(forms.records("/api/waitlist")).toEqual([
      {
        email: "ada@example.test",
        source: "landing",
        referrer: null,
        utm_source: "poster",
        utm_medium: null,
        utm_campaign: "fall",
      },
    ]);
  });

  it("a careers answer without ok is a failure, and a second submit while one is in flight is ignored", async () => {
    const forms = installPublicForms(fake) as PublicForms;
    forms.failNext("/api/career-applications", { json: { ok: false } });
    const page = await open("orrivale.com", "/careers");
    await page.getByLabel("Name").fill("Ada");
    await page.getByLabel("Email").fill("ada@example.test");
    await page.getByLabel("Which role interests you?").selectOption("Design");
    await page.getByLabel("What have you built, and what would you like to explore here?").fill("A loom.");
    await page.getByRole("button", { name: "Apply" }).click();
    await page.getByText(/We couldn’t save your application\. Please try again, or email/).waitFor();
    fake.once("POST", "/api/career-applications", { delayMs: 400, json: { ok: true } });
    await page.evaluate(() => {
      const form = document.querySelector("#apply") as HTMLFormElement;
      form.requestSubmit();
      form.requestSubmit();
    });
    await page
      .getByText("Thanks for applying! Your application is with our team. We’ll be in touch if there’s a fit.")
      .waitFor();
    expect(fake.requests("POST", "/api/career-applications")).toHaveLength(2);
    expect(JSON.parse(fake.requests("POST", "/api/career-applications")[1]!.body)).toEqual({
      name: "Ada",
      email: "ada@example.test",
      role: "Design",
      links: "",
      introduction: "A loom.",
      source: "careers",
    });
  });

  it.each([
    { answer: { status: 429, json: {} }, text: "Too many attempts today. Please try again tomorrow." },
    { answer: { json: {} }, text: "We couldn’t confirm your signup. Please try again." },
    { answer: { status: 500, json: {} }, text: "We couldn’t save your signup. Please try again." },
  ])("a student-ambassador signup answered $answer.status shows its words", async ({ answer, text }) => {
    const forms = installPublicForms(fake) as PublicForms;
    forms.failNext("/api/student-ambassadors", answer);
    const page = await open("app.orrivale.com", "/student-ambassadors");
    await page.getByLabel("Name").fill("Ada");
    await page.getByLabel("Email").fill("ada@example.test");
    await page.getByLabel("Which university would you like to host a group at?").fill("U of T");
    await page.getByLabel("What program and year are you in?").fill("CS, 2nd");
    await page.getByRole("button", { name: "Sign up" }).click();
    await page.getByText(text).waitFor();
    expect(JSON.parse(fake.requests("POST", "/api/student-ambassadors")[0]!.body)).toMatchObject({
      source: "careers",
      university: "U of T",
      program: "CS, 2nd",
    });
  });
});

describe("the focus group", () => {
  async function fillRequired(page: Page) {
    await page.getByLabel("Your name").fill("Ada");
    await page.getByLabel("Email address").fill("ada@example.test");
    await page.getByRole("checkbox", { name: "Work", exact: true }).check();
    await page.getByRole("checkbox", { name: /Oct 6 Morning$/ }).check();
    await page.getByRole("checkbox", { name: /Oct 18 Evening$/ }).check();
  }

  it("refuses four challenges before any request; a retry after a 422 and a time-out keeps its submission id", async () => {
    const forms = installPublicForms(fake) as PublicForms;
    const page = await open("app.orrivale.com", "/focus-group", { clock: true });
    await fillRequired(page);
    const submit = page.getByRole("button", { name: "Sign up" });
    const challenges = page.getByRole("group", { name: /What gets hard/ });
    for (const c of ["Planning the work", "Finding information", "Other", "Making decisions together"])
      await challenges.getByRole("checkbox", { name: c }).check();
    await submit.click();
    await page.getByText("Choose up to three collaboration challenges.").waitFor();
    expect(fake.requests("POST", "/api/focus-group")).toHaveLength(0);
    await challenges.getByRole("checkbox", { name: "Other" }).uncheck();

    forms.failNext("/api/focus-group", {
      status: 422,
      json: { detail: [{ msg: "Value error, That address can't get mail" }, { msg: "second" }] },
    });
    await submit.click();
    await page.getByText("That address can't get mail", { exact: true }).waitFor();

    // The next answer never comes: at 20 s the page gives up.
    forms.failNext("/api/focus-group", { delayMs: 60_000, json: { ok: true } });
    await pauseClock(page);
    await submit.click();
    await until(() => fake.requests("POST", "/api/focus-group").length).toBe(2);
    await page.clock.runFor(20_000);
    await page
      .getByText("We couldn't reach the signup service. Your answers are still here; please try again.")
      .waitFor();
    await page.clock.resume();

    await submit.click();
    await page.getByRole("dialog", { name: "Thanks for signing up!" }).waitFor();
    await page.getByText("You’re on the list.").waitFor();
    const sent = fake.requests("POST", "/api/focus-group").map((r) => JSON.parse(r.body) as Record<string, unknown>);
    expect(sent).toHaveLength(3);
    expect(new Set(sent.map((b) => b.submission_id)).size).toBe(1);
    expect(sent[2]).toMatchObject({
      timezone: "America/Toronto",
      group_types: ["Work"],
      availability: ["2026-10-06:morning", "2026-10-18:evening"],
      challenges: ["Planning the work", "Finding information", "Making decisions together"],
    });
    expect(forms.records("/api/focus-group")).toHaveLength(1);
  });

  it("without a kind of group or a time in the grid it sends nothing", async () => {
    installPublicForms(fake);
    const page = await open("app.orrivale.com", "/focus-group");
    await page.getByLabel("Your name").fill("Ada");
    await page.getByLabel("Email address").fill("ada@example.test");
    await page.getByRole("button", { name: "Sign up" }).click();
    await page.getByText("Select at least one kind of group work.").waitFor();
    await page.getByRole("checkbox", { name: "Hobby" }).check();
    await page.getByRole("button", { name: "Sign up" }).click();
    await page.getByText("Select at least one available time in the grid.").waitFor();
    expect(fake.requests("POST", "/api/focus-group")).toHaveLength(0);
  });
});

describe("the e-mail confirmation tab", () => {
  it("drops its parameters at once, counts down from 10 and then closes itself", async () => {
    const page = await ctx.newPage();
    await page.addInitScript(() => {
      (window as unknown as { closes: number }).closes = 0;
      window.close = () => void ((window as unknown as { closes: number }).closes += 1);
    });
    await page.clock.install();
    await page.goto(at("app.orrivale.com", "/confirm?type=signup&token_hash=abc#access_token=x"));
    await page.getByText("Your email has been verified").waitFor();
    await pauseClock(page);
    expect(await page.evaluate(() => window.location.href)).toBe(at("app.orrivale.com", "/confirm"));
    const countdown = page.getByText(/^This tab will close itself in \d+s$/);
    const left = Number(/(\d+)s$/.exec((await countdown.textContent()) ?? "")?.[1]);
    expect(left).toBeGreaterThan(8);
    await page.clock.runFor((left - 1) * 1_000);
    await page.getByText("This tab will close itself in 1s").waitFor();
    await page.clock.runFor(1_000);
    await page.getByText("Closing this tab…").waitFor();
    expect(await page.evaluate(() => (window as unknown as { closes: number }).closes)).toBe(1);
    await page.clock.runFor(400);
    await page.getByText("You can close it whenever you like.").waitFor();
  });
});

describe("the programme pages", () => {
  it("the artboard is scaled to 0.88 of the window's fit and follows a resize", async () => {
    const page = await open("brevanto.orrivale.com", "/");
    await page.setViewportSize({ width: 1440, height: 1800 });
    const scale = () => page.locator(".brv-artboard").getAttribute("data-scale");
    await until(scale).toBe("0.8800");
    await page.setViewportSize({ width: 800, height: 900 });
    await until(scale).toBe((0.88 * (800 / 1440)).toFixed(4));
    expect(await page.getByRole("link", { name: "Alumni" }).getAttribute("href")).toBe("/alumni");
  });

  it("an alumni card opens the story, closed by its own button", async () => {
    const page = await open("orrivale.com", "/brevanto/alumni");
    await page.getByRole("heading", { name: "Meet the alumni" }).waitFor();
    await page.locator('[data-alumnus="jonah"]').click();
    const story = page.getByRole("dialog", { name: "Jonah Reyes" });
    await story.getByText("What took shape:").waitFor();
    await story.getByRole("button", { name: "Close alumni story" }).click();
    await until(() => story.count()).toBe(0);
  });
});

describe("the programme path page", () => {
  const reads = () => fake.requests("GET", /^\/api\/brevanto\/path\//).length;

  it("reads again 4 s after each read ends, totals the steps, keeps the path through a failure and stops on 404", async () => {
    const forms = installPublicForms(fake) as PublicForms;
    const path = forms.addPath("tok", { goal: "Weld a stool", phase: "shaping", name: "Ada", phone: "+14165550100" });
    path.failures.push({ status: 503, json: {} });
    const page = await open("app.orrivale.com", "/p/tok", { clock: true });
    await page.getByText("Couldn't reach your path. Retrying…").waitFor();
    await pauseClock(page);
    await page.clock.runFor(4_000);
    await page.getByText("Pelloch is getting to know you. Your path will build here, step by step.").waitFor();
    await page.getByText("Shaping with Pelloch…").waitFor();
    expect(reads()).toBe(2);

    // A slow read: the next one is timed from its end, not its start.
    path.steps.push({ title: "Pick a welder", type: "decide", time: "45 min" });
    path.steps.push({ title: "First beads", type: "do", time: "1.5 hours" });
    path.failures.push({ delayMs: 800, json: { ...path, failures: undefined } });
    await page.clock.runFor(4_000);
    await until(() => reads()).toBe(3);
    await page.clock.runFor(3_000);
    await page.getByText("≈2.5 hrs total").waitFor();
    await page.clock.runFor(3_900);
    expect(reads()).toBe(3);
    await page.clock.runFor(100);
    await until(() => reads()).toBe(4);

    path.failures.push({ status: 500, json: {} });
    await page.clock.runFor(4_000);
    await until(() => reads()).toBe(5);
    await page.getByText("First beads").waitFor();
    expect(await page.getByText("Couldn't reach your path. Retrying…").count()).toBe(0);

    path.ended = true;
    await page.clock.runFor(4_000);
    await page.getByText("This path link isn't active.").waitFor();
    await page.clock.runFor(12_000);
    expect(reads()).toBe(6);
  });

  it("a single 20-minute step totals in minutes; submitting locks the path in with the applicant's name", async () => {
    const forms = installPublicForms(fake) as PublicForms;
    const path = forms.addPath("t2", {
      phase: "ready",
      goal: "Weld a stool",
      name: "Ada",
      phone: "+14165550100",
      headline: "A maker who finishes",
      read: "Ada ships small things weekly.",
      signals: ["Hands-on", "Self-starter"],
      steps: [{ title: "Sketch it", type: "plan", time: "20 min" }],
    });
    const page = await open("app.orrivale.com", "/p/t2");
    await page.getByText("≈20 mins total").waitFor();
    await page.getByText("Path ready").waitFor();
    await page.getByText("Hands-on").waitFor();
    await page.getByRole("button", { name: "Looks good - submit application" }).click();
    const dialog = page.getByRole("dialog", { name: "Lock it in." });
    expect(await dialog.getByLabel("Phone").inputValue()).toBe("+14165550100");
    const send = dialog.getByRole("button", { name: "Submit application" });
    await dialog.getByLabel("Email").fill("ada@example");
    expect(await send.isDisabled()).toBe(true);
    await dialog.getByLabel("Email").fill("ada@example.test");
    await dialog.getByLabel("Name").fill("Ada Lovelace");
    await send.click();
    await page.getByText("Application submitted.").waitFor();
    expect(JSON.parse(fake.requests("POST", "/api/brevanto/path/t2/submit")[0]!.body)).toEqual({
      name: "Ada Lovelace",
      email: "ada@example.test",
    });
    expect(path.submitted).toBe(true);
  });

  it("saving signs up (a password of 8 at least) and links the path to the new account", async () => {
    const forms = installPublicForms(fake) as PublicForms;
    const path = forms.addPath("t3", { goal: "Weld a stool", name: "Ada" });
    fake.on("POST", "/api/auth/email/signup", { json: { id: "u9", needs_verification: true } });
    const page = await open("app.orrivale.com", "/p/t3");
    const save = page.getByRole("form", { name: "Save your path & assessment" });
    await save.getByLabel("Email").fill("ada@example.test");
    await save.getByLabel("Password").fill("short12");
    await save.evaluate((f) => (f as HTMLFormElement).requestSubmit());
    await page.getByText("Password must be at least 8 characters.").waitFor();
    expect(fake.requests("POST", "/api/auth/email/signup")).toHaveLength(0);
    await save.getByLabel("Password").fill("longer123");
    await save.getByRole("button", { name: "Save" }).click();
    await page.getByText("Saved to your Orrivale account.").waitFor();
    await page
      .getByText(
        "Check your email to confirm your account. Your path and Pelloch's read are waiting in your dashboard.",
      )
      .waitFor();
    expect(path.linkedEmail).toBe("ada@example.test");
  });
});

describe("axe-core over the public pages", () => {
  const PAGES: [string, string][] = [
    ["orrivale.com", "/"],
    ["orrivale.com", "/support"],
    ["orrivale.com", "/careers"],
    ["app.orrivale.com", "/student-ambassadors"],
    ["app.orrivale.com", "/focus-group"],
    ["app.orrivale.com", "/?type=signup"],
    ["brevanto.orrivale.com", "/"],
    ["brevanto.orrivale.com", "/alumni"],
    ["app.orrivale.com", "/p/axe"],
  ];
  it.each([
    { width: 1200, height: 800, colorScheme: "light" as const },
    { width: 360, height: 740, colorScheme: "light" as const },
    { width: 1200, height: 800, colorScheme: "dark" as const },
    { width: 360, height: 740, colorScheme: "dark" as const },
  ])("no serious findings at $width px in $colorScheme", async ({ width, height, colorScheme }) => {
    const forms = installPublicForms(fake) as PublicForms;
    forms.addPath("axe", {
      phase: "shaping",
      goal: "Weld a stool",
      headline: "A maker",
      read: "Finishes things.",
      signals: ["Hands-on"],
      steps: [{ title: "Sketch it", type: "plan", time: "20 min" }],
    });
    const findings: string[] = [];
    for (const [host, path] of PAGES) {
      const page = await ctx.newPage();
      await page.setViewportSize({ width, height });
      await page.emulateMedia({ colorScheme, reducedMotion: "reduce" });
      await page.goto(at(host, path));
      await shown(page);
      if (path === "/p/axe") await page.getByText("Sketch it").waitFor();
      if (colorScheme === "dark")
        await page.waitForFunction(() => document.documentElement.classList.contains("dark-mode"));
      findings.push(...(await seriousAxeFindings(page)).map((f) => `${host}${path}: ${f}`));
      await page.close();
    }
    expect(findings).toEqual([]);
  });
});
