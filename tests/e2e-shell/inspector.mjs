// Driving a page inside the product's own engine through WebKit's remote inspector.
//
// WebKitGTK serves its inspector over HTTP when the UI process starts with
// WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port>: the page at / lists the inspectable pages, and
// each has a WebSocket that speaks WebKit's inspector protocol, multiplexed by target (a page's
// target changes when a navigation swaps its web process). Only evaluation is done here; clicks
// and typing go through the X server as a person's would (see Page.click and Page.type).
import { sleep, waitUntil } from "./processes.mjs";

const decodeHtml = (text) =>
  text.replace(/&(amp|lt|gt|quot|#39);/g, (_, e) => ({ amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'" })[e]);

/** The inspectable pages: [{ title, url, socket }] (socket: the WebSocket path). */
export async function listTargets(port) {
  const response = await fetch(`http://127.0.0.1:${port}/`);
  const html = await response.text();
  const targets = [];
  const row = /<div class="targetname">(.*?)<\/div><div class="targeturl">(.*?)<\/div>.*?(\/socket\/\d+\/\d+\/WebPage)/g;
  for (const match of html.matchAll(row)) {
    targets.push({ title: decodeHtml(match[1]), url: decodeHtml(match[2]), socket: match[3] });
  }
  return targets;
}

class InspectorError extends Error {}

/** One page of the product, found by its URL. */
export class Page {
  constructor({ port, socket, url, session }) {
    this.port = port;
    this.socket = socket;
    this.url = url;
    this.session = session;
    this.nextId = 1;
    this.pending = new Map();
    this.target = undefined;
    this.closed = false;
  }

  static async connect({ port, match, session, timeoutMs = 20_000 }) {
    const test = typeof match === "function" ? match : (url) => url.includes(match);
    const target = await waitUntil(
      async () => (await listTargets(port)).find((t) => test(t.url)),
      `an inspectable page whose URL matches ${match}`,
      { timeoutMs, intervalMs: 150 },
    );
    const page = new Page({ port, socket: target.socket, url: target.url, session });
    await page.open(timeoutMs);
    return page;
  }

  open(timeoutMs) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(`ws://127.0.0.1:${this.port}${this.socket}`);
      this.ws = ws;
      const timer = setTimeout(() => reject(new InspectorError(`the page ${this.url} announced no target`)), timeoutMs);
      ws.onmessage = (event) => {
        const message = JSON.parse(event.data);
        if (message.method === "Target.targetCreated" && message.params.targetInfo.type === "page") {
          if (!message.params.targetInfo.isProvisional && !this.target) {
            this.target = message.params.targetInfo.targetId;
            clearTimeout(timer);
            resolve(this);
          }
        } else if (message.method === "Target.didCommitProvisionalTarget") {
          this.dropCommandsOf(message.params.oldTargetId);
          this.target = message.params.newTargetId;
        } else if (message.method === "Target.targetDestroyed") {
          this.dropCommandsOf(message.params.targetId);
          if (message.params.targetId === this.target) this.target = undefined;
        } else if (message.method === "Target.dispatchMessageFromTarget") {
          const inner = JSON.parse(message.params.message);
          const waiter = inner.id !== undefined ? this.pending.get(inner.id) : undefined;
          if (waiter) {
            this.pending.delete(inner.id);
            if (inner.error) waiter.reject(new InspectorError(inner.error.message));
            else waiter.resolve(inner.result);
          }
        }
      };
      ws.onclose = () => {
        this.closed = true;
        for (const waiter of this.pending.values()) waiter.reject(new InspectorError(`the page ${this.url} went away`));
        this.pending.clear();
      };
      ws.onerror = () => reject(new InspectorError(`cannot reach the inspector of ${this.url}`));
    });
  }

  // A command sent to a document that the page then leaves is never answered: it fails instead, so
  // that a poll running across a navigation asks the new document again.
  dropCommandsOf(targetId) {
    for (const [id, waiter] of this.pending) {
      if (waiter.target !== targetId) continue;
      this.pending.delete(id);
      waiter.reject(new InspectorError(`the page ${this.url} left the document the command went to`));
    }
  }

  async command(method, params = {}) {
    const deadline = Date.now() + 10_000;
    while (!this.target && !this.closed && Date.now() < deadline) await sleep(50);
    if (this.closed || !this.target) throw new InspectorError(`the page ${this.url} has no target`);
    const id = this.nextId++;
    const target = this.target;
    const result = new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, target }));
    this.ws.send(
      JSON.stringify({
        id,
        method: "Target.sendMessageToTarget",
        params: { targetId: target, message: JSON.stringify({ id, method, params }) },
      }),
    );
    return result;
  }

  /**
   * Runs script in the page and returns its value (JSON-compatible; a promise is awaited). Takes an
   * expression text, or a function with JSON arguments: page.evaluate((a, b) => a + b, 1, 2).
   */
  async evaluate(script, ...args) {
    const body = typeof script === "function" ? `(${script})(...${JSON.stringify(args)})` : `(${script})`;
    // A value comes back in the answer itself, as JSON text, so a script that reloads or leaves the
    // page right after it returns is still answered; only a promise needs a second message.
    const evaluated = await this.command("Runtime.evaluate", {
      expression: `(() => { const v = ${body}; return v && typeof v.then === "function" ? Promise.resolve(v) : JSON.stringify({ v }); })()`,
      objectGroup: "e2e",
    });
    if (evaluated.wasThrown) throw new InspectorError(evaluated.result.description ?? "the script threw");
    if (evaluated.result.type === "string") return JSON.parse(evaluated.result.value).v;
    const settled = await this.command("Runtime.awaitPromise", {
      promiseObjectId: evaluated.result.objectId,
      returnByValue: true,
    });
    if (settled.wasThrown) {
      const reason = settled.result.value ?? settled.result.description;
      throw new InspectorError(typeof reason === "string" ? reason : JSON.stringify(reason));
    }
    return settled.result.value;
  }

  /** Waits until the script's value is truthy and returns it; `args` go to a function script. */
  waitFor(script, { timeoutMs = 15_000, what, args = [] } = {}) {
    return waitUntil(() => this.evaluate(script, ...args), what ?? `the page to satisfy ${script}`, { timeoutMs });
  }

  /** The text of the first element the selector matches (null when none does). */
  text(selector) {
    return this.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
  }

  /** A native command through the page's own bridge, as the page's code calls it. */
  invoke(command, args = {}) {
    return this.evaluate((c, a) => window.__ORRIVALE_IPC__.invoke(c, a), command, args);
  }

  /** The centre of the element in the window's X coordinates. */
  async pointOf(selector, win) {
    const visible = () =>
      this.waitFor(
        (s) => {
          const element = document.querySelector(s);
          if (!element) return null;
          element.scrollIntoView({ block: "center", inline: "center" });
          const r = element.getBoundingClientRect();
          return r.width > 0 && r.height > 0
            ? { x: r.left + r.width / 2, y: r.top + r.height / 2, innerWidth: window.innerWidth, innerHeight: window.innerHeight }
            : null;
        },
        { what: `a visible element ${selector}`, args: [selector] },
      );
    await visible();
    // A person clicks what they see: while something lies over the element's centre (the start-up
    // curtain, a sheet on its way out) the click would land on that. Wait a moment for it to go;
    // an element that stays covered is clicked where it is, as before.
    await this.waitFor(
      (s) => {
        const element = document.querySelector(s);
        if (!element) return false;
        const r = element.getBoundingClientRect();
        const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return !!top && (top === element || element.contains(top));
      },
      { what: `nothing over ${selector}`, args: [selector], timeoutMs: 5_000 },
    ).catch(() => undefined);
    const box = await visible();
    // The web view fills the window below anything the shell draws above it (a menu bar).
    return { x: box.x + (win.width - box.innerWidth), y: box.y + (win.height - box.innerHeight) };
  }

  /** Clicks the element with the real pointer. */
  async click(selector) {
    const win = await this.session.windowFor(this);
    await this.session.x11.activate(win.id);
    const point = await this.pointOf(selector, win);
    await this.session.x11.click(win.id, point.x, point.y);
  }

  /**
   * Rests the real pointer on the element until the page sees it there, then clicks, as a person
   * does; without activating the window first. The island lets the pointer through to the
   * application below until it rests over one of its controls, so a click that comes with the
   * pointer's arrival falls through.
   */
  async hoverClick(selector) {
    const win = await this.session.windowFor(this);
    const point = await this.pointOf(selector, win);
    await this.session.x11.move(win.id, point.x, point.y);
    await this.waitFor((s) => document.querySelector(s)?.matches(":hover") === true, {
      args: [selector],
      what: `the pointer over ${selector}`,
    });
    await this.session.x11.clickHere();
  }

  /**
   * Clicks the element with the real pointer until it holds the focus. On a loaded machine the
   * first click can land while the page still lays out or before the window manager has given the
   * window the input focus; a second click on a field is harmless.
   */
  async clickToFocus(selector, { attempts = 4 } = {}) {
    for (let attempt = 1; ; attempt++) {
      await this.click(selector);
      try {
        return await this.waitFor((s) => document.hasFocus() && document.activeElement === document.querySelector(s), {
          args: [selector],
          what: `the focus in ${selector}`,
          timeoutMs: 5_000,
        });
      } catch (error) {
        if (attempt >= attempts) throw error;
      }
    }
  }

  /** Clicks the element, then types the text as key presses. */
  async type(selector, text) {
    await this.click(selector);
    await this.session.x11.type(text);
  }

  close() {
    this.ws?.close();
  }
}
