// Several signed-in members against the fake service: who a request comes from, by its bearer
// token (and, where the page signs in by cookie, the session cookie), and the reads every signed-in
// page makes at start answered empty.
import type { BrowserContext, Page } from "playwright-core";
import { browser, fake, newContext } from "./harness";

type Request = { headers: Record<string, string> };

/**
 * Answers the session reads for each of `accounts` (401 for anyone else), the assistant's empty
 * general conversation and the empty pursuit and path lists the side column reads. With `cookie`, a
 * request carrying the session cookie counts as its member.
 */
export function serveMembers<User extends { id: string }>(
  accounts: ReadonlyArray<{ token: string; user: User }>,
  { cookie = false }: { cookie?: boolean } = {},
): void {
  const byToken = new Map(accounts.map((a) => [a.token, a.user]));
  const fromCookie = (req: Request) => /(?:^|;\s*)orrivale_session=([^;]+)/.exec(req.headers.cookie ?? "")?.[1] ?? "";
  const who = (req: Request) =>
    byToken.get((req.headers.authorization ?? "").replace(/^Bearer /, "")) ??
    (cookie ? byToken.get(fromCookie(req)) : undefined);
  const guard = (answer: (user: User) => unknown) => (req: Request) => {
    const user = who(req);
    return user ? answer(user) : { status: 401, json: { detail: "Not authenticated" } };
  };
  fake.on(
    "GET",
    "/api/auth/me",
    guard((user) => ({ json: { user_id: user.id, user } })),
  );
  fake.on(
    "GET",
    /^\/api\/auth\/user\/[^/]+$/,
    guard((user) => ({ json: user })),
  );
  fake.on(
    "GET",
    "/api/user-profile",
    guard((user) => ({ json: { user_id: user.id } })),
  );
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  fake.on("GET", "/api/conversations/", { json: [] });
  fake.on("GET", "/api/pursuits", { json: [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
}

/**
 * A page of a fresh browser context signed in with `token`, `width` wide; the context joins
 * `opened`, for the test file to close after each test.
 */
export async function signedInPage(token: string, width: number, opened: BrowserContext[]): Promise<Page> {
  const { context } = await newContext(browser);
  opened.push(context);
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, token);
  const page = await context.newPage();
  await page.setViewportSize({ width, height: 800 });
  page.setDefaultTimeout(8_000);
  return page;
}

/** The status the service answers a call made with the page's own token (what its member may do). */
export async function callAs(page: Page, method: string, path: string, json?: unknown): Promise<number> {
  return page.evaluate(
    async ({ method, path, json }) => {
      const token = localStorage.getItem(`orrivale_session_token:${location.origin}`);
      const headers: Record<string, string> = { Authorization: `Bearer ${token}` };
      if (json !== undefined) headers["Content-Type"] = "application/json";
      const answer = await fetch(path, {
        method,
        headers,
        body: json === undefined ? undefined : JSON.stringify(json),
      });
      return answer.status;
    },
    { method, path, json },
  );
}
