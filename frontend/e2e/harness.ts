// Shared set-up of the browser tests: Debian's Chromium through playwright-core (never a
// downloaded browser), a context that lets no request leave the machine, and the project's fake
// service serving the built pages plus the core fixture page.
import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, expect } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { startFakeService } from "../../tests/fake-service/server.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installShellShim } from "../../tests/fake-service/shell-shim.mjs";
import { fixtureOutDir } from "../vite.e2e.config";

export interface FakeRequest {
  method: string;
  path: string;
  rawPath: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: string;
  at: number;
}

export interface FakeAnswer {
  status?: number;
  statusText?: string;
  json?: unknown;
  body?: string | Uint8Array;
  headers?: Record<string, string>;
  delayMs?: number;
  drop?: boolean;
}

export interface FakeEventStream {
  streams: unknown[];
  opened: number;
  refuse(n: number): void;
  push(event: unknown): void;
  ping(): void;
  end(): void;
  drop(): void;
}

export interface FakeSocket {
  url: string;
  send(data: unknown): void;
  close(code?: number): void;
  drop(): void;
  on(event: "message", fn: (text: string) => void): void;
  on(event: "close", fn: () => void): void;
}

export interface FakeService {
  origin: string;
  log: FakeRequest[];
  on(
    method: string,
    path: string | RegExp,
    answer: FakeAnswer | ((req: FakeRequest & { json?: unknown }) => unknown),
  ): FakeService;
  once(
    method: string,
    path: string | RegExp,
    answer: FakeAnswer | ((req: FakeRequest & { json?: unknown }) => unknown),
  ): FakeService;
  requests(method?: string, path?: string | RegExp): FakeRequest[];
  apiRequests(): FakeRequest[];
  failAsset(pattern: string | RegExp): void;
  eventStream(path: string | RegExp): FakeEventStream;
  webSocket(path: string | RegExp, onConnection: (conn: FakeSocket) => void): void;
  setConfig(config: Record<string, string>): void;
  signIn(account: { token: string; user: Record<string, unknown>; profile?: Record<string, unknown> }): FakeService;
  reset(): void;
  close(): Promise<void>;
}

export interface ShellCall {
  cmd: string;
  args: Record<string, unknown>;
  label: string;
  url: string;
}

export interface ShellShim {
  calls(cmd?: string): ShellCall[];
  answer(cmd: string, value: unknown): void;
  emit(event: string, payload?: unknown, label?: string): Promise<void>;
  clear(): void;
}

const distDir = resolve(import.meta.dirname, "../dist");

function chromiumPath(): string {
  const configured = process.env.ORR_CHROMIUM;
  if (configured) return configured;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch {
      /* try the next name */
    }
  }
  throw new Error("Chromium not found on PATH; set ORR_CHROMIUM to its executable");
}

export async function launchBrowser(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--ignore-certificate-errors",
      ...extraArgs,
    ],
  });
}

export async function startFake(
  options: { https?: boolean; config?: Record<string, string> } = {},
): Promise<FakeService> {
  return startFakeService({ ...options, roots: { "/": distDir, "/__e2e/": fixtureOutDir } });
}

function isLoopback(url: string): boolean {
  try {
    const { protocol, hostname } = new URL(url);
    if (protocol === "data:" || protocol === "blob:" || protocol === "about:") return true;
    return hostname === "127.0.0.1" || hostname === "localhost" || hostname === "[::1]";
  } catch {
    return false;
  }
}

/** A context whose requests to anything but loopback are aborted and recorded. */
export async function newContext(
  browser: Browser,
  options: {
    userAgent?: string;
    deviceScaleFactor?: number;
    hasTouch?: boolean;
    isMobile?: boolean;
    /** Host names the browser maps to loopback (`--host-resolver-rules`), let through as loopback. */
    mappedHosts?: readonly string[];
  } = {},
) {
  const { mappedHosts = [], ...contextOptions } = options;
  const context = await browser.newContext({ ignoreHTTPSErrors: true, ...contextOptions });
  const blocked: string[] = [];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (isLoopback(url) || mappedHosts.includes(new URL(url).hostname)) return route.continue();
    blocked.push(url);
    return route.abort("blockedbyclient");
  });
  return { context, blocked };
}

/** The main page's web fonts: the only requests of the built pages that try to leave (and are blocked). */
export const webFonts = (url: string): boolean => url.startsWith("https://fonts.g");

// What `useBrowserSuite` set up for the running test file. Imported bindings are live, so a test
// reads the browser and fake service of its own file and the context of its own test.
export let browser: Browser;
export let fake: FakeService;
export let context: BrowserContext;
export let blocked: string[];

/**
 * Registers the hooks most test files share: one browser and one fake service per file, and for
 * every test a reset fake and a fresh loopback-only context. After each test, no request may have
 * tried to leave, except those `mayBlock` lets pass ("any" skips the check).
 */
export function useBrowserSuite(options: { mayBlock?: "any" | ((url: string) => boolean) } = {}): void {
  const { mayBlock } = options;
  beforeAll(async () => {
    browser = await launchBrowser();
    fake = await startFake();
  });
  afterAll(async () => {
    await browser?.close();
    await fake?.close();
  });
  beforeEach(async () => {
    fake.reset();
    ({ context, blocked } = await newContext(browser));
  });
  afterEach(async () => {
    await context.close();
    if (mayBlock === "any") return;
    expect(mayBlock ? blocked.filter((u) => !mayBlock(u)) : blocked).toEqual([]);
  });
}

export async function withShell(
  context: BrowserContext,
  options: { platform?: "linux" | "macos"; answers?: Record<string, unknown> } = {},
): Promise<ShellShim> {
  return installShellShim(context, options);
}

/** Opens the core fixture page and waits for its modules. */
export async function openFixture(page: Page, fake: FakeService, query = ""): Promise<void> {
  await page.goto(`${fake.origin}/__e2e/index.html${query}`);
  await page.waitForFunction(() => document.body.dataset.ready === "1");
}

/**
 * Stops the page's installed clock a moment ahead of the page's own time, so from then on time
 * moves only by `runFor`. On a loaded machine that moment may have passed by the time the pause
 * arrives; then the next one is taken.
 */
export async function pauseClock(page: Page): Promise<void> {
  for (;;) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 10);
      return;
    } catch (e) {
      if (!String(e).includes("to the past")) throw e;
    }
  }
}

export async function waitFor(check: () => boolean, timeoutMs = 5_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Solid PNGs of the given colours (160 × 100 unless told), drawn by the browser, as base64. */
export async function solidPngs(colours: string[], size = { width: 160, height: 100 }): Promise<string[]> {
  const scratch = await browser.newPage();
  try {
    return await scratch.evaluate(
      ({ list, width, height }) =>
        list.map((fill) => {
          const c = document.createElement("canvas");
          c.width = width;
          c.height = height;
          const x = c.getContext("2d")!;
          x.fillStyle = fill;
          x.fillRect(0, 0, width, height);
          return c.toDataURL("image/png").replace(/^data:image\/png;base64,/, "");
        }),
      { list: colours, ...size },
    );
  } finally {
    await scratch.close();
  }
}

/** The shell's answer to `capture_screen_only`: the pointer's one screen, or none when there is no picture. */
export function capturedScreen(base64: string | null | undefined, size = { width: 0, height: 0 }) {
  return base64
    ? { screens: [{ index: 0, base64, ...size, is_cursor_display: true }], screenshot_status: "captured" }
    : { screens: [], screenshot_status: "failed" };
}

/**
 * The shell's answers for an agent window summoned with nothing captured: the user's empty
 * summon context, and a window at the screen's top left on a screen of scale 1.
 */
export const emptySummonAnswers = {
  get_agent_init_data: () => ({
    user_id: "u1",
    selected_text: "",
    conversation_id: null,
    screenshot_base64: null,
    screenshot_status: "failed",
    source_url: null,
    page_text: null,
  }),
  "plugin:window|outer_position": () => ({ x: 0, y: 0 }),
  "plugin:window|scale_factor": () => 1,
};
