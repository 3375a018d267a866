// The sign-in landing in Chromium against the fake service: the intro, the cards and their sign-in
// ways, invite addresses and the collage's covers.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";

useBrowserSuite({ mayBlock: webFonts });

const token = ["sess", "land", "0123456789abcdef"].join("_");
const ada = { id: "u7", name: "Ada", email: "ada@example.test", has_app_access: true };
/** In a browser the service's cookie carries the session it opens. */
const withCookie = { "Set-Cookie": `orrivale_session=${token}; Path=/; SameSite=Lax` };

/** A page whose intro already played in this browser session. */
async function landingPage(options: { introSeen?: boolean; gate?: boolean } = {}) {
  const { introSeen = true, gate = true } = options;
  fake.on("GET", "/api/auth/gate-status", { json: { enabled: gate } });
  const page = await context.newPage();
  if (introSeen) await page.addInitScript(() => sessionStorage.setItem("orrivale.onboarding.introSeen", "1"));
  return page;
}

/** Polls from the test's side, allowing for a loaded machine. */
const until = <T>(read: () => T | Promise<T>, options: { timeout?: number } = {}) =>
  expect.poll(read, { timeout: 5_000, ...options });

const card = (page: Page) => page.locator('[data-component="Landing"]').getAttribute("data-step");

describe("the intro", () => {
  it("plays on the first visit (logo, books, landing) and is skipped on the next one in the same session", async () => {
    const page = await landingPage({ introSeen: false });
    await page.addInitScript(() => {
      const stages: string[] = [];
      (window as unknown as { stages: string[] }).stages = stages;
      new MutationObserver(() => {
        const now = document.querySelector('[data-component="Landing"]')?.getAttribute("data-stage");
        if (now && stages.at(-1) !== now) stages.push(now);
      }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-stage"] });
    });
    await page.goto(`${fake.origin}/`);
    // The logo is the vector animation, drawn on its canvas.
    const logo = page.locator('[data-intro-logo="animated"] canvas');
    await until(() => logo.count()).toBe(1);
    await until(() =>
      logo.evaluate((c) => {
        const canvas = c as HTMLCanvasElement;
        const pixels = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
        return pixels.some((v, i) => i % 4 === 3 && v > 0);
      }),
    ).toBe(true);
    const stage = () => page.locator('[data-component="Landing"]').getAttribute("data-stage");
    await until(stage, { timeout: 15_000 }).toBe("landing");
    expect(await page.evaluate(() => (window as unknown as { stages: string[] }).stages)).toEqual([
      "logo",
      "books",
      "landing",
    ]);
    expect(await page.evaluate(() => sessionStorage.getItem("orrivale.onboarding.introSeen"))).toBe("1");
    await page.reload();
    await until(() => page.locator('[data-component="InviteGate"]').count()).toBe(1);
    expect(await page.evaluate(() => (window as unknown as { stages: string[] }).stages)).toEqual(["landing"]);
  });
});

describe("the phone sign-in", () => {
  async function phoneStep(page: Page) {
    await page.addInitScript(() => localStorage.setItem("orrivale.auth.hasSignedIn", "1"));
    await page.goto(`${fake.origin}/`);
    await page.getByRole("button", { name: "Continue with phone" }).click();
    return page.getByLabel("Phone number");
  }

  it.each([
    ["+0 416 555 0199", ""],
    ["+1 41655", "+141655"],
    ["+1 4165550199 12345", "+141655501991234"],
  ])("%j is kept as %j and a number must have 7 to 15 digits", async (typed, kept) => {
    const page = await landingPage();
    const field = await phoneStep(page);
    await field.fill(typed);
    const send = page.getByRole("button", { name: "Text me a code" });
    const digits = kept.replace(/\D/g, "").length;
    expect(await send.isDisabled()).toBe(!(digits >= 7 && digits <= 15));
    expect((await field.inputValue()).replace(/\s/g, "")).toBe(kept);
  });

  it("no account shows the stranger card; a code verifies as soon as it is complete, a wrong one clears the boxes", async () => {
    const page = await landingPage({ gate: false });
    let starts = 0;
    fake.on("POST", "/api/auth/phone/start", () =>
      ++starts === 1
        ? { json: { status: "no_account", invite_required: false } }
        : { json: { status: "code_sent", signup: true } },
    );
    fake.on("POST", "/api/auth/phone/verify", (req) =>
      (req.json as { code: string }).code === "123456"
        ? { json: { id: "u7", session_token: token, created: false }, headers: withCookie }
        : { status: 400, json: { detail: "That code is not right." } },
    );
    fake.signIn({ token, user: ada });
    const field = await phoneStep(page);
    await field.fill("+1 416 555 0199");
    await page.getByRole("button", { name: "Text me a code" }).click();
    await until(() => page.getByText("No account is on +1 416 555 0199 yet.").count()).toBe(1);
    await page.getByRole("button", { name: "Sign up with this number" }).click();
    await expect
      .poll(() => page.getByText("We texted a code to +1 416 555 0199. Enter it to create your account.").count())
      .toBe(1);
    const boxes = page.locator('[data-component="OtpRow"] input');
    await boxes.first().focus();
    await page.keyboard.type("654321");
    await until(() => page.getByRole("alert").textContent()).toBe("That code is not right.");
    await expect
      .poll(() => boxes.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value).join("")))
      .toBe("");
    await boxes.first().focus();
    await page.keyboard.type("123456");
    await until(() => page.locator('[data-component="App"]').getAttribute("data-status")).toBe("authenticated");
    expect(fake.requests("POST", "/api/auth/phone/verify")).toHaveLength(2);
  });
});

describe("e-mail", () => {
  it("log-in with an empty password asks for it", async () => {
    const page = await landingPage();
    await page.addInitScript(() => localStorage.setItem("orrivale.auth.hasSignedIn", "1"));
    await page.goto(`${fake.origin}/`);
    await page.getByLabel("Email").fill("ada@example.test");
    await page.getByRole("button", { name: "Continue", exact: true }).click();
    expect(await page.getByRole("alert").textContent()).toBe("Enter your password.");
    expect(fake.requests("POST", "/api/auth/email/login")).toHaveLength(0);
  });

  it("sign-up waits in 'Check your inbox' until the third poll confirms, then says 'You're in ✨' and opens the onboarding chapters", async () => {
    const page = await landingPage({ gate: false });
    await page.clock.install();
    let polls = 0;
    fake.on("POST", "/api/auth/email/signup", { json: { id: "u7", needs_verification: true } });
    fake.on("POST", "/api/auth/email/login", () =>
      ++polls < 3
        ? { status: 401, json: { detail: "Email not confirmed" } }
        : { json: { id: "u7", session_token: token, email: "ada@example.test" }, headers: withCookie },
    );
    fake.signIn({ token, user: ada });
    fake.on("GET", "/api/conversations/general", { json: { id: "gen-7", title: "Pelloch" } });
    // The confirmation shows briefly before the application takes over: record every text shown.
    await page.addInitScript(() => {
      const seen = new Set<string>();
      (window as unknown as { seen: Set<string> }).seen = seen;
      new MutationObserver(() => {
        for (const el of document.querySelectorAll("p, h2")) seen.add(el.textContent ?? "");
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(`${fake.origin}/`);
    await page.getByLabel("Name").fill("Ada");
    await page.getByLabel("Email").fill("ada@example.test");
    await page.getByLabel("Password", { exact: true }).fill("correct horse");
    await page.getByRole("button", { name: "Create account" }).click();
    await until(() => page.getByRole("heading", { name: "Check your inbox" }).count()).toBe(1);
    // From here the page's clock moves only when the test moves it.
    await page.clock.pauseAt(new Date((await page.evaluate(() => Date.now())) + 300));
    for (let i = 0; i < 3 && polls < 3; i++) {
      await page.clock.runFor(4_100);
      await until(() => polls).toBeGreaterThanOrEqual(i + 1);
    }
    // The third answer confirms: the card says so, and the application follows a moment later.
    const shown = () =>
      page.evaluate(() => [...(window as unknown as { seen: Set<string> }).seen].includes("You're in ✨"));
    await until(shown).toBe(true);
    await page.clock.runFor(3_000);
    await until(() => page.locator('[data-component="App"]').getAttribute("data-status"), { timeout: 8_000 }).toBe(
      "authenticated",
    );
    await until(() => page.locator('[data-component="OnboardingSignupCard"]').count()).toBe(1);
    expect(polls).toBe(3);
  });
});

describe("invite addresses", () => {
  it("/join/CODE of no group shows the ordinary landing with the code, and drops another held code", async () => {
    const page = await landingPage();
    fake.on("GET", "/api/invites/CODE7/community", { json: { community: null } });
    await page.addInitScript(() =>
      localStorage.setItem("orrivale.invite.pendingJoin", JSON.stringify({ code: "OTHER", at: Date.now() })),
    );
    await page.goto(`${fake.origin}/join/CODE7`);
    await until(() => page.getByRole("heading", { name: "Enter your invite" }).count()).toBe(1);
    expect(await page.locator("#invite-code").inputValue()).toBe("CODE7");
    expect(await page.evaluate(() => localStorage.getItem("orrivale.invite.pendingJoin"))).toBeNull();
    expect(await card(page)).toBe("invite");
  });
});

describe("the card on small windows", () => {
  const box = (page: Page, selector: string) => page.locator(selector).first().boundingBox();

  it("scrolls on a phone held sideways: its top and its Continue button can both be reached", async () => {
    const page = await landingPage();
    await page.addInitScript(() => localStorage.setItem("orrivale.auth.hasSignedIn", "1"));
    await page.setViewportSize({ width: 844, height: 390 });
    await page.goto(`${fake.origin}/`);
    const continueButton = page.getByRole("button", { name: "Continue", exact: true });
    await continueButton.waitFor();
    const scroller = page.locator('[data-part="card-scroller"]');
    const card = '[data-component="OnboardingAuthCard"], [data-component="AccountCard"]';
    await scroller.evaluate((el) => el.scrollTo(0, 0));
    expect((await box(page, card))!.y).toBeGreaterThanOrEqual(0);
    await scroller.evaluate((el) => el.scrollTo(0, el.scrollHeight));
    const button = (await continueButton.boundingBox())!;
    expect(button.y).toBeGreaterThanOrEqual(0);
    expect(button.y + button.height).toBeLessThanOrEqual(390);
  });

  it.each([360, 390])("fits a phone %i px wide", async (width) => {
    const page = await landingPage();
    await page.setViewportSize({ width, height: 740 });
    await page.goto(`${fake.origin}/`);
    await page.locator('[data-component="InviteGate"]').waitFor();
    const card = (await box(page, '[data-component="InviteGate"]'))!;
    expect(card.x).toBeGreaterThanOrEqual(0);
    expect(card.x + card.width).toBeLessThanOrEqual(width);
  });
});

describe("the collage", () => {
  const positions = (page: Page) =>
    page
      .locator("[data-cover-index]")
      .evaluateAll((els) => els.map((e) => `${(e as HTMLElement).style.left},${(e as HTMLElement).style.top}`));
  const covers = (page: Page) =>
    page
      .locator('[data-component="BookCollage"] [data-component="GeneratedBook"]')
      .evaluateAll((els) =>
        els.map((e) =>
          [e.getAttribute("data-cover-id"), e.getAttribute("data-color-layout"), e.getAttribute("aria-label")].join(
            "|",
          ),
        ),
      );

  it("the same window gives the same covers in the same places across reloads", async () => {
    const page = await landingPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`${fake.origin}/`);
    await until(async () => (await positions(page)).length).toBe(26);
    await page.waitForTimeout(900);
    const first = { at: await positions(page), covers: await covers(page) };
    await page.reload();
    await until(async () => (await positions(page)).length).toBe(26);
    await page.waitForTimeout(900);
    expect({ at: await positions(page), covers: await covers(page) }).toEqual(first);
  });

  it("every cover's picture and maker's mark comes from the built pages", async () => {
    const page = await landingPage();
    const answers: Array<{ path: string; type: string }> = [];
    page.on("response", (r) => {
      const path = new URL(r.url()).pathname;
      if (path.startsWith("/bookCovers/") || path.startsWith("/brand/"))
        answers.push({ path, type: `${r.status()} ${r.headers()["content-type"]}` });
    });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`${fake.origin}/`);
    await until(async () => (await positions(page)).length).toBe(26);
    const pictures = await page
      .locator('[data-component="BookCollage"] .cc-graphic-art')
      .evaluateAll((els) =>
        els.map((e) =>
          e instanceof HTMLImageElement
            ? new URL(e.src).pathname
            : /url\("([^"]+)"\)/.exec(e.getAttribute("style") ?? "")?.[1],
        ),
      );
    expect(pictures).toHaveLength(26);
    const wanted = [...new Set(pictures), "/brand/orrivale-logo-black.svg"].sort();
    await until(() => [...new Set(answers.map((a) => a.path))].sort()).toEqual(wanted);
    for (const a of answers) expect(`${a.path} ${a.type}`).toMatch(/ 200 image\/(webp|svg\+xml)$/);
  });

  it("a card growing by 60 px leaves the covers; by 100 px moves them 600 ms after its last change", async () => {
    const page = await landingPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`${fake.origin}/`);
    await until(async () => (await positions(page)).length).toBe(26);
    await page.waitForTimeout(900);
    const before = await positions(page);
    // The page's timers stand still from here; the card's size is still observed by the engine.
    await page.clock.install();
    await page.clock.pauseAt(new Date((await page.evaluate(() => Date.now())) + 1_000));
    const grow = async (px: number) => {
      await page.evaluate((h) => {
        const el = document.querySelector<HTMLElement>('[data-component="InviteGate"]')!;
        el.style.minHeight = `${el.getBoundingClientRect().height + h}px`;
      }, px);
      await page.waitForTimeout(150);
    };
    await grow(60);
    await page.clock.runFor(1_000);
    await page.waitForTimeout(100);
    expect(await positions(page)).toEqual(before);
    await grow(40);
    // The page clock moves in 50 ms steps with a real pause after each, so the page renders
    // between them as it would in real time; the covers move about 600 ms after the change.
    let movedAt = -1;
    for (let t = 50; t <= 1_200 && movedAt < 0; t += 50) {
      await page.clock.runFor(50);
      await page.waitForTimeout(30);
      if ((await positions(page)).join() !== before.join()) movedAt = t;
    }
    expect(movedAt).toBeGreaterThanOrEqual(600);
    expect(movedAt).toBeLessThanOrEqual(750);
  });

  it("without the intro the covers wait just outside the edges, then fly in to their slots", async () => {
    const page = await landingPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    // Which covers lie wholly outside the window, taken the moment each entry state shows.
    await page.addInitScript(() => {
      const seen: Record<string, boolean[]> = {};
      (window as unknown as { entries: typeof seen }).entries = seen;
      new MutationObserver(() => {
        const entry = document.querySelector('[data-component="BookCollage"]')?.getAttribute("data-entry");
        if (!entry || seen[entry]) return;
        seen[entry] = [...document.querySelectorAll("[data-cover-index]")].map((e) => {
          const r = e.getBoundingClientRect();
          return r.right <= 0 || r.left >= innerWidth || r.bottom <= 0 || r.top >= innerHeight;
        });
      }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-entry"] });
    });
    await page.goto(`${fake.origin}/`);
    const entries = () => page.evaluate(() => (window as unknown as { entries: Record<string, boolean[]> }).entries);
    await until(async () => Object.keys(await entries()).sort(), { timeout: 8_000 }).toEqual([
      "moving",
      "settled",
      "waiting",
    ]);
    const { waiting, settled } = await entries();
    expect(waiting).toEqual(Array(26).fill(true));
    // Settled, the covers lie at their slots, most of them inside the window.
    expect(settled!.filter(Boolean).length).toBeLessThan(13);
  });

  it("asks for no frames once the covers are still, and the pointer wakes it", async () => {
    const page = await landingPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    // Frame callbacks asked for and not yet run or cancelled, across the whole page.
    await page.addInitScript(() => {
      const pending = new Set<number>();
      const w = window as unknown as { pendingFrames: () => number; framesAsked: number };
      w.framesAsked = 0;
      const ask = window.requestAnimationFrame.bind(window);
      const cancel = window.cancelAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => {
        w.framesAsked++;
        const id = ask((t) => {
          pending.delete(id);
          callback(t);
        });
        pending.add(id);
        return id;
      };
      window.cancelAnimationFrame = (id) => {
        pending.delete(id);
        cancel(id);
      };
      w.pendingFrames = () => pending.size;
    });
    await page.goto(`${fake.origin}/`);
    const collage = page.locator('[data-component="BookCollage"]');
    await until(() => collage.getAttribute("data-entry"), { timeout: 8_000 }).toBe("settled");
    const pending = () => page.evaluate(() => (window as unknown as { pendingFrames: () => number }).pendingFrames());
    const asked = () => page.evaluate(() => (window as unknown as { framesAsked: number }).framesAsked);
    await until(pending).toBe(0);
    const before = await asked();
    await page.mouse.move(200, 200);
    await page.mouse.move(260, 240);
    await until(asked).toBeGreaterThan(before);
  });

  describe("under the pointer", () => {
    /** The centre of every cover as drawn now, and whether a cover above it covers that centre. */
    const drawn = (page: Page) =>
      page.evaluate(() => {
        const card = document.querySelector('[data-component="InviteGate"]')!.getBoundingClientRect();
        const rects = [...document.querySelectorAll("[data-cover-motion]")].map((e) => e.getBoundingClientRect());
        return rects.map((r, i) => {
          const x = r.left + r.width / 2;
          const y = r.top + r.height / 2;
          const inside = (o: DOMRect, m = 0) =>
            x >= o.left - m && x <= o.right + m && y >= o.top - m && y <= o.bottom + m;
          return { i, x, y, free: !rects.slice(i + 1).some((o) => inside(o)) && !inside(card, 60) };
        });
      });
    const grabbed = (page: Page) => page.locator('[data-component="BookCollage"]').getAttribute("data-grabbed");
    const pickFree = async (page: Page) =>
      (await drawn(page)).find((c) => c.free && c.x > 200 && c.x < 1080 && c.y > 150 && c.y < 650)!;

    it("a cover near the pointer leans toward it; a grabbed cover follows the drag and stays where dropped", async () => {
      const page = await landingPage();
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.goto(`${fake.origin}/`);
      await until(async () => (await positions(page)).length).toBe(26);
      await page.waitForTimeout(1_900);
      const cover = await pickFree(page);
      expect(cover).toBeTruthy();
      const centreOf = async (i: number) => (await drawn(page))[i]!;

      // Resting 80 px to its right, the lagging cursor pulls the cover that way.
      await page.mouse.move(cover.x + 80, cover.y);
      await until(async () => (await centreOf(cover.i)).x - cover.x, { timeout: 5_000 }).toBeGreaterThan(4);
      expect(await page.locator("[data-collage-glow]").evaluate((e) => getComputedStyle(e).opacity)).not.toBe("0");

      await page.mouse.move(cover.x, cover.y);
      await page.mouse.down();
      await page.mouse.move(cover.x - 160, cover.y + 60, { steps: 12 });
      expect(await grabbed(page)).toBe(String(cover.i));
      await page.waitForTimeout(800);
      await page.mouse.up();
      await page.mouse.move(1270, 790);
      await page.waitForTimeout(1_500);
      // Where it was dropped, give or take its toss (36 px), the pull and the parallax.
      const dropped = await centreOf(cover.i);
      expect(Math.abs(dropped.x - (cover.x - 160))).toBeLessThan(36 + 36 + 26);
      expect(Math.abs(dropped.y - (cover.y + 60))).toBeLessThan(36 + 36 + 26);
    });

    it("a press on the card is the card's, even over a cover dropped under it", async () => {
      const page = await landingPage();
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.goto(`${fake.origin}/`);
      await until(async () => (await positions(page)).length).toBe(26);
      await page.waitForTimeout(1_900);
      const field = page.getByPlaceholder("QVR-XXXX-XXXX-XXXX");
      const box = (await field.boundingBox())!;
      const at = { x: box.x + 20, y: box.y + box.height / 2 };
      // A cover dragged under the field.
      const cover = await pickFree(page);
      await page.mouse.move(cover.x, cover.y);
      await page.mouse.down();
      await page.mouse.move(at.x, at.y, { steps: 12 });
      await page.waitForTimeout(1_000);
      await page.mouse.up();
      await page.waitForTimeout(500);
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.move(at.x + 200, at.y + 150, { steps: 8 });
      expect(await grabbed(page)).toBeNull();
      await page.mouse.up();
      await expect.poll(() => field.evaluate((e) => document.activeElement === e)).toBe(true);
    });
  });
});
