import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const themeSource = readFileSync(resolve(import.meta.dirname, "theme.js"), "utf8");
const staleBuildSource = readFileSync(resolve(import.meta.dirname, "stale-build.js"), "utf8");

function memoryStorage(entries: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(entries));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k) => (map.has(k) ? map.get(k)! : null),
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (k) => void map.delete(k),
    setItem: (k, v) => void map.set(k, String(v)),
  };
}

function blockedStorage(): Storage {
  const refuse = () => {
    throw new DOMException("The operation is insecure.", "SecurityError");
  };
  return { length: 0, clear: refuse, getItem: refuse, key: refuse, removeItem: refuse, setItem: refuse };
}

interface FakePage {
  win: Record<string, unknown>;
  doc: Document;
  reload: ReturnType<typeof vi.fn>;
  listeners: Map<string, Set<(e: unknown) => void>>;
  fire(type: string, event: unknown): void;
}

function fakePage(opts: {
  href?: string;
  local?: Storage;
  session?: Storage | (() => Storage);
  prefersDark?: boolean;
}): FakePage {
  const doc = document.implementation.createHTMLDocument("t");
  const meta = doc.createElement("meta");
  meta.setAttribute("name", "theme-color");
  meta.setAttribute("content", "#fefefd");
  doc.head.appendChild(meta);
  const url = new URL(opts.href ?? "https://app.orrivale.test/");
  const reload = vi.fn();
  const listeners = new Map<string, Set<(e: unknown) => void>>();
  const win: Record<string, unknown> = {
    document: doc,
    location: { href: url.href, origin: url.origin, pathname: url.pathname, search: url.search, reload },
    matchMedia: (q: string) => ({ matches: q.includes("dark") && !!opts.prefersDark, media: q }),
    addEventListener: (type: string, fn: (e: unknown) => void) => {
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type)!.add(fn);
    },
    removeEventListener: (type: string, fn: (e: unknown) => void) => listeners.get(type)?.delete(fn),
  };
  Object.defineProperty(win, "localStorage", { get: () => opts.local ?? memoryStorage() });
  Object.defineProperty(win, "sessionStorage", {
    get: () => (typeof opts.session === "function" ? opts.session() : (opts.session ?? memoryStorage())),
  });
  return {
    win,
    doc,
    reload,
    listeners,
    fire(type, event) {
      for (const fn of [...(listeners.get(type) ?? [])]) fn(event);
    },
  };
}

function run(source: string, page: FakePage): void {
  new Function("window", source)(page.win);
}

function ui(version: number, theme: string): string {
  return JSON.stringify({ state: { theme }, version });
}

describe("theme before first paint", () => {
  const cases: Array<{ name: string; stored?: string; dark: boolean; expectDark: boolean }> = [
    { name: "nothing stored follows a light system", dark: false, expectDark: false },
    { name: "nothing stored follows a dark system", dark: true, expectDark: true },
    { name: "version 5 dark is a pick", stored: ui(5, "dark"), dark: false, expectDark: true },
    {
      name: "version 5 light is a pick even when the system is dark",
      stored: ui(5, "light"),
      dark: true,
      expectDark: false,
    },
    {
      name: "version 4 light was the old default, so the system decides",
      stored: ui(4, "light"),
      dark: true,
      expectDark: true,
    },
    { name: "version 4 dark is a pick", stored: ui(4, "dark"), dark: false, expectDark: true },
    { name: "version 3 dark does not count", stored: ui(3, "dark"), dark: false, expectDark: false },
    { name: "explicit system follows a dark system", stored: ui(5, "system"), dark: true, expectDark: true },
    { name: "malformed JSON leaves the page light", stored: "{not json", dark: true, expectDark: false },
  ];
  it.each(cases)("$name", ({ stored, dark, expectDark }) => {
    const local = memoryStorage(stored === undefined ? {} : { "orrivale-ui": stored });
    const page = fakePage({ local, prefersDark: dark });
    run(themeSource, page);
    const root = page.doc.documentElement;
    expect(root.classList.contains("dark-mode")).toBe(expectDark);
    expect(root.style.colorScheme).toBe(expectDark ? "dark" : "");
    expect(page.doc.querySelector('meta[name="theme-color"]')!.getAttribute("content")).toBe(
      expectDark ? "#2e2e2e" : "#fefefd",
    );
  });

  const invites: Array<{ name: string; href: string; signedIn: boolean; paper: boolean }> = [
    { name: "an invite path for a visitor is paper", href: "https://x.test/join/abc", signedIn: false, paper: true },
    { name: "an invite query for a visitor is paper", href: "https://x.test/?i=abc", signedIn: false, paper: true },
    {
      name: "an invite path for a signed-in user follows the stored theme",
      href: "https://x.test/join/abc",
      signedIn: true,
      paper: false,
    },
    { name: "a bare /join/ is not an invite", href: "https://x.test/join/", signedIn: false, paper: false },
    {
      name: "a parameter merely ending in i is not an invite",
      href: "https://x.test/?hi=1",
      signedIn: false,
      paper: false,
    },
  ];
  it.each(invites)("$name", ({ href, signedIn, paper }) => {
    const local = memoryStorage({ "orrivale-ui": ui(5, "dark"), ...(signedIn ? { orrivale_user_id: "u1" } : {}) });
    const page = fakePage({ href, local });
    run(themeSource, page);
    const root = page.doc.documentElement;
    expect(root.style.background.replace(/\s/g, "")).toBe(paper ? "rgb(244,244,244)" : "");
    expect(root.classList.contains("dark-mode")).toBe(!paper);
  });

  it("blocked storage leaves the page light and does not throw", () => {
    const page = fakePage({ local: blockedStorage(), prefersDark: true });
    expect(() => run(themeSource, page)).not.toThrow();
    expect(page.doc.documentElement.classList.contains("dark-mode")).toBe(false);
  });
});

describe("stale-build reload during start-up", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-26T10:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  function failed(page: FakePage, tag: string, attr: "src" | "href", ref: string) {
    const el = page.doc.createElement(tag);
    el.setAttribute(attr, ref);
    page.fire("error", { target: el });
  }

  const cases: Array<{ name: string; tag: string; attr: "src" | "href"; ref: string; reloads: boolean }> = [
    { name: "an own /assets/ script", tag: "script", attr: "src", ref: "/assets/main-abc.js", reloads: true },
    { name: "an own /assets/ style sheet", tag: "link", attr: "href", ref: "/assets/core-abc.css", reloads: true },
    {
      name: "an absolute own-origin asset",
      tag: "script",
      attr: "src",
      ref: "https://app.orrivale.test/assets/x.js",
      reloads: true,
    },
    {
      name: "a script of another origin",
      tag: "script",
      attr: "src",
      ref: "https://cdn.other.test/assets/x.js",
      reloads: false,
    },
    { name: "an own script outside /assets/", tag: "script", attr: "src", ref: "/reader-frame.js", reloads: false },
    { name: "a failed image", tag: "img", attr: "src", ref: "/assets/cover.webp", reloads: false },
  ];
  it.each(cases)("$name: reload $reloads", ({ tag, attr, ref, reloads }) => {
    const session = memoryStorage();
    const page = fakePage({ session });
    run(staleBuildSource, page);
    failed(page, tag, attr, ref);
    expect(page.reload).toHaveBeenCalledTimes(reloads ? 1 : 0);
    expect(session.getItem("orrivale.reloaded-for-build")).toBe(reloads ? String(Date.now()) : null);
  });

  it("reloads at most once within 60,000 ms, then again after the window", () => {
    const session = memoryStorage();
    // The reloaded page runs the script again with the same session storage.
    const first = fakePage({ session });
    run(staleBuildSource, first);
    failed(first, "script", "src", "/assets/a.js");
    expect(first.reload).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(59_999);
    const second = fakePage({ session });
    run(staleBuildSource, second);
    failed(second, "script", "src", "/assets/a.js");
    expect(second.reload).not.toHaveBeenCalled();

    vi.advanceTimersByTime(1);
    failed(second, "script", "src", "/assets/a.js");
    expect(second.reload).toHaveBeenCalledTimes(1);
  });

  it("blocked session storage cancels the reload", () => {
    const page = fakePage({ session: blockedStorage });
    run(staleBuildSource, page);
    failed(page, "script", "src", "/assets/a.js");
    expect(page.reload).not.toHaveBeenCalled();
  });

  it("stops listening at the load event", () => {
    const page = fakePage({});
    run(staleBuildSource, page);
    page.fire("load", {});
    failed(page, "script", "src", "/assets/a.js");
    expect(page.reload).not.toHaveBeenCalled();
    expect(page.listeners.get("error")?.size ?? 0).toBe(0);
  });
});
