/**
 * The checks a group app's requests pass before anything reaches the service: the names it gives
 * for collections, records, connections, functions and tasks, the targets of `room.open`, the
 * files of `room.save`, and the focus gate of the actions that need a click in the app.
 */

/** A failed bridge call: the code the app sees on its error, and its text. */
export class AppCallError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = "AppCallError";
  }
}

// A name starts with a letter, a digit or "_", so "." and ".." (and "%2e%2e", whose "%" is not
// allowed) can never stand as a path step.
const NAME = /^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$/;
const RECORD_ID = /^[A-Za-z0-9_][A-Za-z0-9_.:-]{0,127}$/;

/** `value` when it is a name an app may use in a path, else an "invalid" error naming `param`. */
export function appName(value: unknown, param: string): string {
  if (typeof value !== "string" || value === "") throw new AppCallError("invalid", `${param} is required`);
  if (!NAME.test(value)) throw new AppCallError("invalid", `${param} is not a name an app can use`);
  return value;
}

/** A record id an app may send: the same rule, a little longer. */
export function recordId(value: unknown, param = "id"): string {
  const text = typeof value === "number" && Number.isInteger(value) ? String(value) : value;
  if (typeof text !== "string" || text === "") throw new AppCallError("invalid", `${param} is required`);
  if (!RECORD_ID.test(text)) throw new AppCallError("invalid", `${param} is not a name an app can use`);
  return text;
}

const CHANNEL_ID = /^[A-Za-z0-9-]{1,64}$/;

/** Another app of the room, by its channel id. */
export function appChannel(value: unknown): string {
  if (typeof value !== "string" || value === "") throw new AppCallError("invalid", "app is required");
  if (!CHANNEL_ID.test(value)) throw new AppCallError("invalid", "app is not a channel of this room");
  return value;
}

/** What `room.read` may read of the room. */
export const ROOM_READS = ["room", "channels", "shelf", "paths", "progress"] as const;
export function roomRead(value: unknown): (typeof ROOM_READS)[number] {
  if (typeof value !== "string" || value === "") throw new AppCallError("invalid", "kind is required");
  const kind = ROOM_READS.find((k) => k === value);
  if (!kind) throw new AppCallError("invalid", `kind is one of ${ROOM_READS.join(", ")}`);
  return kind;
}

export const OPEN_REFUSED = "An app opens a channel of this room, a page of Orrivale or a website.";
export const OPEN_NEEDS_CLICK = "An app opens things only when someone clicks in it.";
export const PICK_NEEDS_CLICK = "An app picks a file only when someone clicks in it.";
export const SAVE_REFUSED = "An app hands over only files it keeps.";
export const URL_LIMIT = 2000;

export type OpenTarget =
  { kind: "channel"; channel: string } | { kind: "page"; path: string } | { kind: "web"; url: string };

// Pages that act as soon as they open (joining a group, starting a sign-in or a claim, pairing a
// device, the admin console) and query keys that carry a sign-in: an app may open none of them.
const ACTING_PAGES = [
  /^\/join(\/|$)/i,
  /^\/admin(\/|$)/i,
  /^\/connect-device(\/|$)/i,
  /^\/connect\//i,
  /^\/discord-import(\/|$)/i,
];
const ACTING_KEYS = new Set(["auth", "session_token", "user_id", "community_invite", "token", "access_token", "code"]);

/**
 * What `room.open` may open for a target the app sent: a channel of the room, a page of this
 * interface on the page's own origin (never one that acts on opening), or a web address.
 */
export function openTarget(target: unknown, pageOrigin: string): OpenTarget {
  const refuse = () => new AppCallError("invalid", OPEN_REFUSED);
  if (!target || typeof target !== "object" || Array.isArray(target)) throw refuse();
  const { channel, path, url } = target as Record<string, unknown>;
  if (typeof channel === "string" && channel !== "") {
    if (!/^[A-Za-z0-9-]{1,64}$/.test(channel)) throw refuse();
    return { kind: "channel", channel };
  }
  if (typeof path === "string" && path !== "") {
    if (!path.startsWith("/") || path.length > URL_LIMIT) throw refuse();
    let resolved: URL;
    try {
      resolved = new URL(path, pageOrigin);
    } catch {
      throw refuse();
    }
    if (resolved.origin !== new URL(pageOrigin).origin) throw refuse();
    if (ACTING_PAGES.some((page) => page.test(resolved.pathname))) throw refuse();
    for (const key of resolved.searchParams.keys()) if (ACTING_KEYS.has(key.toLowerCase())) throw refuse();
    return { kind: "page", path: `${resolved.pathname}${resolved.search}${resolved.hash}` };
  }
  if (typeof url === "string" && url !== "") {
    if (url.length > URL_LIMIT) throw refuse();
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      throw refuse();
    }
    if (!/^https?:$/.test(parsed.protocol) || parsed.username || parsed.password) throw refuse();
    return { kind: "web", url: parsed.href };
  }
  throw refuse();
}

/** Whether `room.save` may hand over `url`: a file under the apps' public folder of a known origin. */
export function savableFile(url: unknown, origins: readonly string[]): string {
  if (typeof url !== "string") throw new AppCallError("invalid", SAVE_REFUSED);
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new AppCallError("invalid", SAVE_REFUSED);
  }
  const known = origins.flatMap((o) => {
    try {
      return [new URL(o).origin];
    } catch {
      return [];
    }
  });
  if (parsed.username || parsed.password || !known.includes(parsed.origin))
    throw new AppCallError("invalid", SAVE_REFUSED);
  if (!parsed.pathname.startsWith("/storage/v1/object/public/app-assets/") || /(^|\/)\.\.?(\/|$)/.test(parsed.pathname))
    throw new AppCallError("invalid", SAVE_REFUSED);
  return parsed.href;
}

/**
 * The gate of the actions that need someone's click in the app (opening, picking a file): focus
 * must be in the app's frame, and one action is let through per `spacingMs`, at most `cap` while
 * the frame keeps the focus (a new click into the frame starts a new count).
 */
export function focusGate({ spacingMs = 1000, cap = 5, now = () => Date.now() } = {}) {
  let last = -Infinity;
  let used = 0;
  return {
    /** Focus entered the frame again: the count starts over. */
    entered() {
      used = 0;
    },
    allow(focused: boolean): boolean {
      if (!focused) return false;
      const t = now();
      if (t - last < spacingMs || used >= cap) return false;
      last = t;
      used += 1;
      return true;
    },
  };
}
