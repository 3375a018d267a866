// The end-to-end harness: the real `orrivale` of the test configuration on a desktop of its own.
//
//   const session = await startSession({ name: "paint" });   // X server, WM, bus, fake service
//   const product = await session.launch();                  // the executable, main window mapped
//   const page = await session.page("/index.html");          // its main page, in its own engine
//   await page.waitFor(() => document.querySelector("[data-component=App]"));
//   await session.stop();                                    // everything, by process id
//
// One session owns: a private Xvfb (display number chosen by the server itself), openbox (EWMH),
// xcompmgr when asked, a private D-Bus session bus with the accessibility bus on it, fresh HOME
// and XDG folders under the build's scratch folder, the project's fake service listening on the
// loopback port the build was configured with (its origin is the product's backend), optionally
// the collector's model service behind it, and the product itself with WebKit's remote inspector
// on a free loopback port. Requests to any other host go to a proxy address where nothing
// listens, so nothing leaves the machine.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { join, resolve } from "node:path";
import { startFakeService } from "../fake-service/server.mjs";
import { Page } from "./inspector.mjs";
import { ChildProcess, firstLine, sleep, waitUntil } from "./processes.mjs";
import { X11 } from "./x11.mjs";

const here = import.meta.dirname;
const repo = resolve(here, "../..");
const NOWHERE = "http://127.0.0.1:9";
/** The collector's paths of the service, which the model service answers in model mode. */
const COLLECTOR_PATHS = [
  "/api/integrations/desktop/sources",
  "/api/integrations/desktop/traces",
  "/api/integrations/desktop/trace-images",
  "/api/integrations/desktop/sync-progress",
  "/api/integrations/desktop/folder-files",
];

/**
 * The build's test configuration: written by CMake next to the e2e tests of a tree configured
 * with ORRIVALE_LOOPBACK_BACKEND=ON. ORR_E2E_CONFIG names it; by default build/loopback's.
 */
export function loadConfig() {
  const file = process.env.ORR_E2E_CONFIG ?? join(repo, "build/loopback/tests/e2e-shell/e2e-config.json");
  if (!existsSync(file)) {
    throw new Error(
      `no test configuration at ${file}: configure a tree with -DORRIVALE_LOOPBACK_BACKEND=ON ` +
        "(scripts/build.sh build/loopback -DORRIVALE_LOOPBACK_BACKEND=ON) or set ORR_E2E_CONFIG",
    );
  }
  return JSON.parse(readFileSync(file, "utf8"));
}

/** A loopback port that was free a moment ago. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** A fresh scratch folder for one session (outside /tmp: the collector skips folders there). */
export function scratchFolder(config, name) {
  const base = process.env.ORR_TEST_SCRATCH ?? config.scratch;
  const dir = join(base, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  return dir;
}

async function startXvfb(size) {
  // The server picks a free display number and writes it to fd 3; several harness runs (and the
  // tests of other checkouts) share this machine.
  const server = new ChildProcess(
    "Xvfb",
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", `${size}x24`, "-nolisten", "tcp", "-noreset", "+extension", "Composite"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  const number = await firstLine(server.child.stdio[3], "Xvfb display number").catch(async (error) => {
    await server.stop();
    throw new Error(`${error.message}\n${server.output}`);
  });
  return { server, display: `:${number.trim()}` };
}

async function startBus(env) {
  const bus = new ChildProcess("dbus-daemon", "dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], {
    env,
    readStdout: true,
  });
  const address = await firstLine(bus.child.stdout, "dbus-daemon address");
  return { bus, address: address.trim() };
}

/** Collector model state as the model service reports it. */
class ModelClient {
  constructor(origin) {
    this.origin = origin;
  }
  async control(verb, body = {}) {
    const response = await fetch(`${this.origin}/__model/${verb}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`model ${verb}: ${response.status} ${await response.text()}`);
    return response.json();
  }
  /** What the source list answers: the enabled coding projects and note folders. */
  setSources(sources) {
    return this.control("sources", sources);
  }
  /** { transcripts, images, folders, faults, requests } */
  state() {
    return this.control("state");
  }
  /** The next transcript chunk (after `skip` more) waits unanswered: untaken ("before") or taken ("after"). */
  hold(when, skip = 0) {
    return this.control("hold", { when, skip });
  }
  async held() {
    return (await this.control("held")).held;
  }
  release() {
    return this.control("release");
  }
}

/**
 * The desktop's notification server and tray watcher (fake_desktop_bus.py) on the session bus:
 * `calls` holds every call it received, `emit` makes it send a signal.
 */
class DesktopBus {
  constructor(child) {
    this.child = child;
    this.calls = [];
    this.ready = new Promise((resolve, reject) => {
      let buffer = "";
      child.child.stdout.on("data", (chunk) => {
        buffer += chunk.toString("utf8");
        for (let end = buffer.indexOf("\n"); end >= 0; end = buffer.indexOf("\n")) {
          const record = JSON.parse(buffer.slice(0, end));
          buffer = buffer.slice(end + 1);
          if (record.ready) resolve();
          else if (record.error) reject(new Error(record.error));
          else if (record.call) this.calls.push(record);
        }
      });
      child.exited.then(() => reject(new Error(`the fake desktop bus ended: ${child.output}`)));
    });
  }
  /** The calls of one method, in order. */
  callsOf(method) {
    return this.calls.filter((c) => c.call === method);
  }
  /** Waits until `count` calls of `method` arrived; returns them. */
  waitForCalls(method, count = 1, { timeoutMs = 15_000 } = {}) {
    return waitUntil(() => (this.callsOf(method).length >= count ? this.callsOf(method) : undefined),
      `${count} ${method} call(s) on the desktop bus`, { timeoutMs, intervalMs: 50 });
  }
  /** {emit: "ActionInvoked", id, action} or {emit: "NotificationClosed", id, reason} */
  emit(command) {
    this.child.child.stdin.write(`${JSON.stringify(command)}\n`);
  }
}

class Session {
  constructor(config, options) {
    this.config = config;
    this.options = options;
    this.processes = [];
    this.products = [];
    this.pages = [];
    this.scratch = scratchFolder(config, options.name ?? "session");
    this.home = join(this.scratch, "home");
    this.dataHome = join(this.home, ".local/share");
    this.runtimeDir = join(this.scratch, "runtime");
    for (const dir of [this.home, this.dataHome, join(this.home, ".cache"), join(this.home, ".config"), this.runtimeDir]) {
      mkdirSync(dir, { recursive: true });
    }
    chmodSync(this.runtimeDir, 0o700);
    this.backendUrl = config.backendUrl;
  }

  track(child) {
    this.processes.push(child);
    return child;
  }

  async start() {
    const { server, display } = await startXvfb(this.options.screen ?? "1920x1080");
    this.track(server);
    this.display = display;
    this.x11 = new X11(display);
    await this.x11.bindExtraKeysyms();

    const base = {
      PATH: process.env.PATH,
      LANG: "C.UTF-8",
      HOME: this.home,
      USER: process.env.USER ?? "root",
      LOGNAME: process.env.LOGNAME ?? process.env.USER ?? "root",
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: join(this.home, ".cache"),
      XDG_CONFIG_HOME: join(this.home, ".config"),
      XDG_RUNTIME_DIR: this.runtimeDir,
      DISPLAY: display,
      GDK_BACKEND: "x11",
    };
    const { bus, address } = await startBus(base);
    this.track(bus);
    this.env = { ...base, DBUS_SESSION_BUS_ADDRESS: address };

    this.track(new ChildProcess("openbox", "openbox", ["--sm-disable"], { env: this.env }));
    await waitUntil(
      () => this.x11.run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).then((out) => /window id/.test(out)),
      "openbox to manage the display",
    );
    if (this.options.compositor) {
      const compositor = this.track(new ChildProcess("xcompmgr", "xcompmgr", ["-n"], { env: this.env }));
      await sleep(300);
      if (!compositor.running) throw new Error(`xcompmgr ended at start: ${compositor.output}`);
    }
    // The accessibility bus, ready before the first window asks for it.
    const launcher = this.track(
      new ChildProcess("at-spi-bus-launcher", this.config.atspiBusLauncher, ["--launch-immediately"], { env: this.env }),
    );
    await waitUntil(
      () => this.busNames().includes("org.a11y.Bus"),
      "the accessibility bus",
    ).catch((error) => {
      throw new Error(`${error.message}\n${launcher.output}`);
    });

    if (this.options.desktop) {
      const child = this.track(new ChildProcess("fake desktop bus", "/usr/bin/python3", [join(here, "fake_desktop_bus.py")], {
        env: this.env,
        stdio: ["pipe", "pipe", "pipe"],
        readStdout: true,
      }));
      this.desktop = new DesktopBus(child);
      await this.desktop.ready;
    }

    try {
      this.fake = await startFakeService({ port: this.config.port, roots: this.options.roots });
    } catch (error) {
      if (error.code === "EADDRINUSE") {
        throw new Error(
          `the loopback port ${this.config.port} of this build's backend is taken by another process; ` +
            "reconfigure the tree with -DORRIVALE_LOOPBACK_PORT=<a free port>",
        );
      }
      throw error;
    }
    if (this.options.model) {
      const model = this.track(new ChildProcess("model service", this.config.modelServer, [], {
        stdio: ["pipe", "pipe", "pipe"],
        readStdout: true,
      }));
      const { port } = JSON.parse(await firstLine(model.child.stdout, "model service port"));
      this.model = new ModelClient(`http://127.0.0.1:${port}`);
      // The collector's own paths; the pages' folder and project registrations stay with the fake.
      for (const path of COLLECTOR_PATHS) this.fake.forward(path, this.model.origin);
    }
    return this;
  }

  busNames() {
    const out = execFileSync(
      "dbus-send",
      ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
      { env: this.env, encoding: "utf8" },
    );
    return [...out.matchAll(/string "([^"]+)"/g)].map((m) => m[1]);
  }

  /**
   * Starts the product and waits until its main window is mapped. `env` adds variables (the
   * product's own environment stays as the session made it). Returns { pid, child, inspector }.
   */
  async launch({ env = {}, waitForWindow = true } = {}) {
    const inspector = await freePort();
    const product = this.track(
      new ChildProcess("orrivale", this.config.product, [], {
        env: this.programEnv({ WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspector}`, ...env }),
      }),
    );
    product.inspector = inspector;
    this.products.push(product);
    this.product = product;
    if (waitForWindow) await this.mainWindow();
    return product;
  }

  /**
   * Starts the product as a returning user: the first start stores the token in the shell's cookie
   * store, the second takes it from there. Returns the second start's main page.
   */
  async launchSignedIn(token) {
    await this.launch();
    await (await this.page()).invoke("store_session_token", { url: this.backendUrl, token });
    await this.kill("SIGTERM");
    await this.launch();
    return this.page();
  }

  /**
   * The environment of a program on the session's desktop: its display, bus and home folders, and
   * every host but loopback behind a proxy address where nothing listens.
   */
  programEnv(extra = {}) {
    return {
      ...this.env,
      http_proxy: NOWHERE,
      https_proxy: NOWHERE,
      HTTP_PROXY: NOWHERE,
      HTTPS_PROXY: NOWHERE,
      all_proxy: NOWHERE,
      ALL_PROXY: NOWHERE,
      no_proxy: "127.0.0.1,localhost",
      NO_PROXY: "127.0.0.1,localhost",
      ...extra,
    };
  }

  /** The product's main window once it is mapped. */
  mainWindow({ timeoutMs = 30_000 } = {}) {
    const product = this.product;
    return waitUntil(
      async () => {
        if (!product.running) throw new Error(`the product ended: ${JSON.stringify(product.status)}\n${product.output}`);
        return (await this.x11.windowsOf(product.pid)).find((w) => w.mapped && w.name === "Orrivale");
      },
      "the main window to be mapped",
      { timeoutMs },
    );
  }

  /** The page of the running product whose URL contains `match` (or satisfies it). */
  async page(match = "/index.html", { timeoutMs = 20_000 } = {}) {
    const page = await Page.connect({
      port: this.product.inspector,
      match: typeof match === "string" ? (url) => url.includes(match) || (match === "/index.html" && url === "orrivale://localhost/") : match,
      session: this,
      timeoutMs,
    });
    this.pages.push(page);
    return page;
  }

  /** The X window that shows a page: the mapped window of the product of the page's size. */
  async windowFor(page) {
    const [width, height, title] = await page.evaluate(() => [window.innerWidth, window.innerHeight, document.title]);
    const windows = (await this.x11.windowsOf(this.product.pid)).filter(
      (w) => w.mapped && w.width === width && w.height >= height,
    );
    const found = windows.find((w) => w.name === title) ?? windows[0];
    if (!found) throw new Error(`no mapped window of ${width}x${height} shows ${page.url}`);
    return found;
  }

  /** Ends the running product: SIGTERM by default, or SIGKILL for a crash. */
  async kill(signal = "SIGTERM") {
    for (const page of this.pages.splice(0)) page.close();
    const product = this.product;
    if (!product) return undefined;
    return product.stop({ signal });
  }

  /** Ends every process of the session, newest first, and the fake service. */
  async stop() {
    for (const page of this.pages.splice(0)) page.close();
    for (const child of this.processes.reverse()) await child.stop();
    this.processes = [];
    await this.fake?.close();
  }
}

/** Starts a session (see the top of this file); stop it with `await session.stop()`. */
export async function startSession(options = {}) {
  const session = new Session(loadConfig(), options);
  try {
    return await session.start();
  } catch (error) {
    await session.stop();
    throw error;
  }
}

export { sleep, waitUntil };
