// The project's fake of the Orrivale service, for the browser tests. It listens on loopback only,
// serves the built web interface with the runtime configuration filled in (the backend URL points
// at the fake itself, unless a test says otherwise), answers /api/ requests from a per-test script,
// streams server-sent events, accepts WebSockets, and logs every request it sees so tests can
// assert what reached the service and when. It can answer a signed-in account's start-up reads
// (signIn) and relay a path prefix to another fake (forward), as the end-to-end harness does with
// the collector's model service.
//
//   const fake = await startFakeService({ roots: { "/": distDir } });
//   fake.on("GET", "/api/auth/me", { json: { user_id: "u1" } });
//   ... fake.requests("GET", "/api/auth/me") ...
//   await fake.close();
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import { extname, join, normalize, resolve, sep } from "node:path";
import { parseMultipart } from "./multipart.mjs";
import { acceptWebSocket } from "./websocket.mjs";

const RUNTIME_CONFIG_COMMENT =
  "<!-- runtime-config: the web container replaces this with the environment's public config -->";

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".map": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".webp": "image/webp",
  ".woff2": "font/woff2",
  ".txt": "text/plain; charset=utf-8",
  "": "application/json",
};

const SESSION_COOKIE = "orrivale_session";

const ALLOWED_HEADERS = "Authorization, Content-Type, X-User-ID, sentry-trace, baggage, traceparent, Accept";

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

function matches(pattern, path) {
  return pattern instanceof RegExp ? pattern.test(path) : pattern === path;
}

/** A certificate for 127.0.0.1 made now, in a scratch folder outside /tmp. */
function makeCertificate(dir) {
  mkdirSync(dir, { recursive: true });
  const key = join(dir, `fake-service-${process.pid}-key.pem`);
  const cert = join(dir, `fake-service-${process.pid}-cert.pem`);
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
    "-keyout", key, "-out", cert,
  ], { stdio: "ignore" });
  const pair = { key: readFileSync(key), cert: readFileSync(cert) };
  rmSync(key, { force: true });
  rmSync(cert, { force: true });
  return pair;
}

export function scratchDir() {
  const base = process.env.ORR_TEST_SCRATCH || resolve(import.meta.dirname, "../../build/web-scratch");
  mkdirSync(base, { recursive: true });
  return base;
}

class EventStreamEndpoint {
  constructor() {
    this.streams = [];
    this.refusals = 0;
    this.opened = 0;
  }
  /** The next `n` connections are answered with status 500. */
  refuse(n) {
    this.refusals = n;
  }
  push(event) {
    for (const s of this.streams) s.write(`data: ${JSON.stringify(event)}\n\n`);
  }
  ping() {
    for (const s of this.streams) s.write(": ping\n\n");
  }
  /** Ends every open stream normally. */
  end() {
    for (const s of this.streams.splice(0)) s.end();
  }
  /** Drops every open stream without an end of stream. */
  drop() {
    for (const s of this.streams.splice(0)) s.destroy();
  }
}

export async function startFakeService(options = {}) {
  const roots = options.roots ?? {};
  const routes = [];
  const streams = new Map();
  const sockets = new Map();
  const assetFailures = [];
  const forwards = [];
  const log = [];
  let config = options.config ?? {};
  let origin = "";

  const rootEntries = () => Object.entries(roots).sort((a, b) => b[0].length - a[0].length);

  function runtimeConfigScript() {
    const filled = { VITE_BACKEND_URL: origin, ...config };
    const json = JSON.stringify(filled).replace(/</g, "\\u003c");
    return `<script>window.__ORRIVALE_CONFIG__=${json};</script>`;
  }

  function cors(req, res) {
    const from = req.headers.origin;
    if (from) {
      res.setHeader("Access-Control-Allow-Origin", from);
      res.setHeader("Access-Control-Allow-Credentials", "true");
      res.setHeader("Vary", "Origin");
    }
  }

  // The website's hosting rules (serve.json beside the served pages): the headers of every rule
  // whose glob matches the served file, as the host adds them; this fake's own no-store wins.
  function hostingHeaders(file) {
    for (const [, dir] of rootEntries()) {
      if (!file.startsWith(dir + sep)) continue;
      let rules;
      try {
        rules = JSON.parse(readFileSync(join(dir, "serve.json"), "utf8")).headers ?? [];
      } catch {
        return {};
      }
      const rel = file.slice(dir.length + 1).split(sep).join("/");
      const out = {};
      for (const rule of rules) {
        const glob = rule.source
          .split(/(\*\*\/|\*\*|\*)/)
          .map((part) => ({ "**/": "(?:.*/)?", "**": ".*", "*": "[^/]*" })[part] ?? part.replace(/[.+?^${}()|[\]\\]/g, "\\$&"))
          .join("");
        if (new RegExp(`^${glob}$`).test(rel)) for (const h of rule.headers) out[h.key] = h.value;
      }
      delete out["Cache-Control"];
      return out;
    }
    return {};
  }

  function staticFile(urlPath) {
    for (const [prefix, dir] of rootEntries()) {
      if (!urlPath.startsWith(prefix)) continue;
      let rel = urlPath.slice(prefix.length);
      if (rel.endsWith("/")) rel = rel.slice(0, -1);
      try {
        rel = decodeURIComponent(rel);
      } catch {
        /* keep the raw path */
      }
      const candidates = rel === "" ? ["index.html"] : [rel, `${rel}.html`, `${rel}/index.html`, "index.html"];
      for (const candidate of candidates) {
        const file = normalize(join(dir, candidate));
        if (file !== dir && !file.startsWith(dir + sep)) continue;
        try {
          if (statSync(file).isFile()) return file;
        } catch {
          /* next candidate */
        }
      }
    }
    return undefined;
  }

  async function answer(req, res, url, body, entry, raw) {
    const path = url.pathname;
    if (path.startsWith("/__fake/")) return control(req, res, path);
    // Pages on another origin (the shell's) reach relayed paths too: the preflight and the
    // answer's CORS headers are this fake's, whatever the other server does.
    const preflight = () => {
      res.writeHead(204, {
        "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
        "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] || ALLOWED_HEADERS,
        "Access-Control-Max-Age": "600",
      });
      return res.end();
    };
    const forward = forwards.find((f) => path.startsWith(f.prefix));
    if (forward) {
      if (path.startsWith("/api/")) cors(req, res);
      if (req.method === "OPTIONS" && req.headers.origin) return preflight();
      log.push(entry);
      return relay(req, res, forward.origin, body);
    }
    if (path.startsWith("/api/")) {
      cors(req, res);
      if (req.method === "OPTIONS") return preflight();
      log.push(entry);
      const stream = [...streams.entries()].find(([p]) => matches(p, path));
      if (stream) return openStream(req, res, stream[1]);
      const route = routes.find((r) => (r.method === "*" || r.method === req.method) && matches(r.path, path));
      if (!route) {
        res.writeHead(404, { "Content-Type": "application/json" });
        return res.end(JSON.stringify({ detail: "Not Found" }));
      }
      if (route.times !== undefined && --route.times <= 0) routes.splice(routes.indexOf(route), 1);
      const request = {
        method: req.method,
        path,
        query: Object.fromEntries(url.searchParams),
        // Every value of a repeated query key (`query` keeps the last).
        params: url.searchParams,
        headers: req.headers,
        body,
        raw,
        json: parseJson(body),
        form: parseMultipart(req.headers["content-type"], raw),
      };
      let reply = typeof route.answer === "function" ? await route.answer(request) : route.answer;
      reply = reply ?? { status: 204 };
      if (reply.delayMs) await sleep(reply.delayMs);
      // A reply that writes the response itself (a scripted stream, for instance).
      if (typeof reply.respond === "function") return reply.respond(req, res);
      if (reply.drop) return req.socket.destroy();
      const headers = { ...(reply.headers ?? {}) };
      let payload = reply.body ?? "";
      if (reply.json !== undefined) {
        payload = JSON.stringify(reply.json);
        headers["Content-Type"] ??= "application/json";
      }
      res.writeHead(reply.status ?? 200, reply.statusText, headers);
      return res.end(payload);
    }
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405);
      return res.end();
    }
    log.push(entry);
    if (assetFailures.some((p) => matches(p, path))) {
      res.writeHead(500, { "Content-Type": "text/plain" });
      return res.end("failed on purpose");
    }
    const file = staticFile(path);
    if (!file) {
      res.writeHead(404);
      return res.end();
    }
    let data = readFileSync(file);
    const type = MIME[extname(file)] ?? "application/octet-stream";
    if (extname(file) === ".html") data = Buffer.from(data.toString("utf8").replace(RUNTIME_CONFIG_COMMENT, runtimeConfigScript()));
    res.writeHead(200, { ...hostingHeaders(file), "Content-Type": type, "Content-Length": data.length, "Cache-Control": "no-store" });
    return res.end(data);
  }

  async function relay(req, res, target, body) {
    const headers = { ...req.headers };
    delete headers.host;
    delete headers.connection;
    delete headers["content-length"];
    const answer = await fetch(new URL(req.url, target), {
      method: req.method,
      headers,
      body: req.method === "GET" || req.method === "HEAD" ? undefined : body,
      redirect: "manual",
    });
    const payload = Buffer.from(await answer.arrayBuffer());
    const out = {};
    answer.headers.forEach((value, name) => {
      if (name !== "content-length" && name !== "transfer-encoding" && name !== "connection" && name !== "content-encoding") out[name] = value;
    });
    out["Content-Length"] = payload.length;
    res.writeHead(answer.status, out);
    res.end(payload);
  }

  function openStream(req, res, endpoint) {
    endpoint.opened += 1;
    if (endpoint.refusals > 0) {
      endpoint.refusals -= 1;
      res.writeHead(500, { "Content-Type": "text/plain" });
      return res.end("refused");
    }
    res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-store", Connection: "keep-alive" });
    res.flushHeaders();
    endpoint.streams.push(res);
    // The response's close, not the request's: the request closes as soon as its body was read.
    res.on("close", () => {
      const i = endpoint.streams.indexOf(res);
      if (i >= 0) endpoint.streams.splice(i, 1);
    });
  }

  function control(req, res, path) {
    if (path === "/__fake/log") {
      res.writeHead(200, { "Content-Type": "application/json" });
      return res.end(JSON.stringify(log));
    }
    if (path === "/__fake/reset" && req.method === "POST") {
      fake.reset();
      res.writeHead(204);
      return res.end();
    }
    res.writeHead(404);
    return res.end();
  }

  function parseJson(body) {
    if (!body) return undefined;
    try {
      return JSON.parse(body);
    } catch {
      return undefined;
    }
  }

  async function handle(req, res) {
    const url = new URL(req.url, origin);
    const chunks = [];
    let size = 0;
    for await (const chunk of req) {
      size += chunk.length;
      if (size > 16 * 1024 * 1024) {
        res.writeHead(413);
        return res.end();
      }
      chunks.push(chunk);
    }
    const raw = Buffer.concat(chunks);
    const body = raw.toString("utf8");
    const entry = {
      method: req.method,
      path: url.pathname,
      rawPath: req.url.split("?")[0],
      query: Object.fromEntries(url.searchParams),
      headers: req.headers,
      body,
      form: parseMultipart(req.headers["content-type"], raw),
      at: Date.now(),
    };
    try {
      await answer(req, res, url, body, entry, raw);
    } catch (error) {
      if (!res.headersSent) res.writeHead(500, { "Content-Type": "text/plain" });
      res.end(String(error?.stack ?? error));
    }
  }

  const server = options.https
    ? createHttpsServer(makeCertificate(scratchDir()), handle)
    : createHttpServer(handle);
  // Upgraded sockets are no longer the server's connections: they are ended by hand at close.
  const upgraded = new Set();
  server.on("upgrade", (req, socket) => {
    upgraded.add(socket);
    socket.on("close", () => upgraded.delete(socket));
    const path = new URL(req.url, origin).pathname;
    log.push({ method: "GET", path, rawPath: req.url.split("?")[0], query: Object.fromEntries(new URL(req.url, origin).searchParams), headers: req.headers, body: "", at: Date.now(), upgrade: true });
    const entry = [...sockets.entries()].find(([p]) => matches(p, path));
    if (!entry) {
      socket.end("HTTP/1.1 404 Not Found\r\n\r\n");
      return;
    }
    acceptWebSocket(req, socket, entry[1]);
  });
  await new Promise((r, fail) => {
    server.once("error", fail);
    server.listen(options.port ?? 0, "127.0.0.1", () => {
      server.off("error", fail);
      r();
    });
  });
  origin = `${options.https ? "https" : "http"}://127.0.0.1:${server.address().port}`;

  const fake = {
    get origin() {
      return origin;
    },
    log,
    /**
     * Scripts an answer: an object `{status, json, body, headers, delayMs, drop}`, or one whose
     * `respond(req, res)` writes the response itself, or a function of the request giving either.
     */
    on(method, path, answer, times) {
      routes.unshift({ method, path, answer, times });
      return fake;
    },
    /** As `on`, for the next request only. */
    once(method, path, answer) {
      return fake.on(method, path, answer, 1);
    },
    eventStream(path) {
      const endpoint = new EventStreamEndpoint();
      streams.set(path, endpoint);
      return endpoint;
    },
    webSocket(path, onConnection) {
      sockets.set(path, onConnection);
    },
    /** Answers matching static paths with status 500 (a replaced build). */
    failAsset(pattern) {
      assetFailures.push(pattern);
    },
    /**
     * Relays every request whose path starts with `prefix` to another server (`origin`) and its
     * answer back, so one origin can answer for a service made of several fakes.
     */
    forward(prefix, target) {
      forwards.push({ prefix, origin: target });
      return fake;
    },
    /**
     * Answers the reads a page makes at start-up for one signed-in account: who the token belongs
     * to (/api/auth/me), the user record and the profile. A request that carries neither the
     * account's bearer token nor its session cookie is answered 401, as the service answers it.
     */
    signIn({ token, user, profile = {} }) {
      const cookie = (req) =>
        (req.headers.cookie ?? "")
          .split(";")
          .map((part) => part.trim().split("="))
          .find(([name]) => name === SESSION_COOKIE)?.[1];
      const guard = (answer) => (req) =>
        req.headers.authorization === `Bearer ${token}` || cookie(req) === token
          ? answer(req)
          : { status: 401, json: { detail: "Not authenticated" } };
      fake.on("GET", "/api/auth/me", guard(() => ({ json: { user_id: user.id, user } })));
      fake.on("GET", `/api/auth/user/${encodeURIComponent(user.id)}`, guard(() => ({ json: user })));
      fake.on("GET", "/api/user-profile", guard(() => ({ json: { user_id: user.id, ...profile } })));
      return fake;
    },
    setConfig(next) {
      config = next;
    },
    requests(method, path) {
      return log.filter((e) => (!method || e.method === method) && (!path || matches(path, e.path)));
    },
    apiRequests() {
      return log.filter((e) => e.path.startsWith("/api/"));
    },
    reset() {
      routes.length = 0;
      streams.clear();
      sockets.clear();
      assetFailures.length = 0;
      forwards.length = 0;
      log.length = 0;
    },
    async close() {
      for (const endpoint of streams.values()) endpoint.drop();
      server.closeAllConnections?.();
      for (const socket of upgraded) socket.destroy();
      await new Promise((r) => server.close(r));
    },
  };
  return fake;
}

// The area models, for tests that reach the fake through this module alone.
export { installReading } from "./reading.mjs";
export { installCanvas } from "./canvas.mjs";
export { installResearch } from "./research.mjs";
export { installPersonalMail } from "./personal-mail.mjs";
export { installCalendar } from "./calendar.mjs";
export { installWorkspaceFiles } from "./workspace-files.mjs";
export { installLessons } from "./lessons.mjs";
export { installMarginNotes } from "./margin-notes.mjs";
export { installCoach } from "./coach.mjs";
export { installPursuits } from "./pursuits.mjs";
export { installApps, startSecondOrigin } from "./apps.mjs";
export { installPublicForms } from "./public-forms.mjs";
export { installOnboarding } from "./onboarding.mjs";
export { installVoice } from "./voice.mjs";
