import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { signInWithEmail, signUpWithEmail } from "./email";
import { preflightAccessCode, redeemAccessCode, loadGateStatus } from "./invite";
import { authReturnError } from "./oauth";
import { startPhoneSignIn, verifyPhoneCode } from "./phone";

type Reply = { status: number; body?: unknown; text?: string } | Error;

/** Answers the next service calls in order and records what was sent. */
function serviceAnswers(...replies: Reply[]) {
  const sent: Array<{ url: string; body: unknown }> = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({ url, body: init.body ? JSON.parse(String(init.body)) : undefined });
      const reply = replies.shift();
      if (!reply) throw new Error("unexpected request");
      if (reply instanceof Error) throw reply;
      const text = reply.text ?? (reply.body === undefined ? "" : JSON.stringify(reply.body));
      return new Response(reply.status === 204 ? null : text, { status: reply.status });
    }),
  );
  return sent;
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("e-mail sign-up and sign-in answers", () => {
  it.each([
    {
      name: "an invite redeemed elsewhere names the code",
      run: () => signUpWithEmail("a@b.test", "pw", "A", " ABC "),
      reply: { status: 403, body: { detail: "Invite code Already Redeemed" } },
      expected: {
        success: false,
        inviteUsed: true,
        error: "Invite code ABC was already redeemed by another account. Enter a different invite to continue.",
      },
    },
    {
      name: "without a code the invite text says so",
      run: () => signUpWithEmail("a@b.test", "pw", "A"),
      reply: { status: 403, text: "this invite was already redeemed" },
      expected: {
        success: false,
        inviteUsed: true,
        error: "That invite code was already redeemed by another account. Enter a different invite to continue.",
      },
    },
    {
      name: "a string detail is the error",
      run: () => signUpWithEmail("a@b.test", "pw", "A"),
      reply: { status: 409, body: { detail: "Email already registered" } },
      expected: { success: false, error: "Email already registered" },
    },
    {
      name: "a non-string detail falls back to the body text",
      run: () => signUpWithEmail("a@b.test", "pw", "A"),
      reply: { status: 422, body: { detail: [{ msg: "x" }] } },
      expected: { success: false, error: '{"detail":[{"msg":"x"}]}' },
    },
    {
      name: "an empty failure uses the sign-up fallback",
      run: () => signUpWithEmail("a@b.test", "pw", "A"),
      reply: { status: 500, text: "" },
      expected: { success: false, error: "Failed to create account" },
    },
    {
      name: "a sign-up without a token waits for verification",
      run: () => signUpWithEmail("a@b.test", "pw", "A"),
      reply: { status: 200, body: { id: "u1", needs_verification: false } },
      expected: { success: true, needsVerification: true },
    },
    {
      name: "a sign-up that never reached the service shows the error's message",
      run: () => signUpWithEmail("a@b.test", "pw", "A"),
      reply: new TypeError("Load failed"),
      expected: { success: false, error: "Load failed" },
    },
    {
      name: "a sign-in without a session asks to verify first",
      run: () => signInWithEmail("a@b.test", "pw"),
      reply: { status: 200, body: { id: "u1", needs_verification: true } },
      expected: { success: false, error: "Check your email to verify your account before logging in." },
    },
    {
      name: "an empty sign-in failure uses its fallback",
      run: () => signInWithEmail("a@b.test", "pw"),
      reply: { status: 400, text: "" },
      expected: { success: false, error: "Failed to sign in" },
    },
    {
      name: "a sign-in that never reached the service shows the plain fallback, not the engine's words",
      run: () => signInWithEmail("a@b.test", "pw"),
      reply: new TypeError("Load failed"),
      expected: { success: false, error: "An unexpected error occurred" },
    },
  ])("$name", async ({ run, reply, expected }) => {
    serviceAnswers(reply);
    expect(await run()).toEqual(expected);
  });

  it("a signed-in user's id is kept; the token stays with the service's cookie outside the shell", async () => {
    serviceAnswers({
      status: 200,
      body: { id: 7, session_token: ["t", "k", "n"].join("-"), email: "a@b.test", name: "A" },
    });
    const result = await signInWithEmail("a@b.test", "pw", "CODE");
    expect(result.success).toBe(true);
    expect(result.user).toMatchObject({ id: "7", provider: "email", email: "a@b.test" });
    expect(localStorage.getItem("orrivale_user_id")).toBe("7");
    expect(Object.keys(localStorage).filter((k) => k.startsWith("orrivale_session_token"))).toEqual([]);
  });
});

describe("invite codes", () => {
  it.each([
    {
      name: "preflight, another 401 detail",
      run: () => preflightAccessCode("x"),
      reply: { status: 401, body: { detail: "Code expired" } },
      text: "Code expired",
    },
    {
      name: "preflight, the used-code detail",
      run: () => preflightAccessCode("x"),
      reply: { status: 401, body: { detail: "Invalid or already used access code" } },
      text: "Enter a valid unused invite code to create an account.",
    },
    {
      name: "redeem, the used-code detail",
      run: () => redeemAccessCode("x"),
      reply: { status: 401, body: { detail: "Invalid or already used access code" } },
      text: "Invalid or already used access code",
    },
    {
      name: "redeem, not a 401",
      run: () => redeemAccessCode("x"),
      reply: { status: 500, body: { detail: "boom" } },
      text: "Could not verify access code",
    },
    {
      name: "gate status failing",
      run: () => loadGateStatus(),
      reply: { status: 503 },
      text: "Could not load access settings",
    },
  ])("$name", async ({ run, reply, text }) => {
    serviceAnswers(reply);
    await expect(run()).rejects.toThrow(text);
  });
});

describe("phone sign-in", () => {
  it("leaves an empty invite code out of the request and reads the answer", async () => {
    const sent = serviceAnswers({ status: 200, body: { status: "no_account", invite_required: true } });
    expect(await startPhoneSignIn("+15550100", false, "  ")).toEqual({ status: "no_account", inviteRequired: true });
    expect(sent[0]?.body).toEqual({ phone_number: "+15550100", signup: false });
  });

  it.each([
    {
      name: "start, formatted detail",
      run: () => startPhoneSignIn("+1"),
      reply: { status: 400, body: { detail: [{ loc: ["body", "phone_number"], msg: "bad" }] } },
      error: "phone_number: bad",
    },
    {
      name: "start, no detail",
      run: () => startPhoneSignIn("+1"),
      reply: { status: 500, text: "oops" },
      error: "Could not send a code just now. Try again.",
    },
    {
      name: "verify, no detail",
      run: () => verifyPhoneCode("+1", "123"),
      reply: { status: 400, body: {} },
      error: "That code didn't work. Try again.",
    },
    {
      name: "verify, thrown",
      run: () => verifyPhoneCode("+1", "123"),
      reply: new TypeError("Failed to fetch"),
      error: "Could not sign you in just now. Try again.",
    },
  ])("$name", async ({ run, reply, error }) => {
    serviceAnswers(reply);
    expect(await run()).toEqual({ status: "error", error });
  });
});

describe("OAuth return errors", () => {
  it.each([
    {
      search: "?auth=invite_used",
      code: "ZED",
      text: "Invite code ZED was already redeemed by another account. Enter a different invite to continue.",
    },
    {
      search: "?auth=access_required",
      code: undefined,
      text: "A valid invite code is required to create or activate an Orrivale account.",
    },
    { search: "?auth=account_archived", code: undefined, text: null },
    { search: "", code: undefined, text: null },
  ])("$search", ({ search, code, text }) => {
    window.history.replaceState(null, "", `/${search}`);
    expect(authReturnError(code)).toBe(text);
  });
});

describe("OAuth return addresses", () => {
  it.each([
    {
      name: "a failed return with a token",
      address: "/?auth=invite_used&session_token=abc&x=1",
      left: "/?auth=invite_used&x=1",
      returned: false,
    },
    {
      name: "a successful return in the query",
      address: "/chat?auth=success&user_id=u1&session_token=abc&x=1#top",
      left: "/chat?x=1#top",
      returned: true,
    },
    {
      name: "a successful return in the fragment",
      address: "/?x=1#auth=success&user_id=u1&session_token=abc",
      left: "/?x=1",
      returned: true,
    },
    { name: "no return at all", address: "/?x=1#top", left: "/?x=1#top", returned: false },
  ])("$name leaves $left", async ({ address, left, returned }) => {
    window.history.replaceState(null, "", address);
    const { completeOAuthReturn } = await import("./oauth");
    expect(await completeOAuthReturn()).toBe(returned);
    expect(`${location.pathname}${location.search}${location.hash}`).toBe(left);
    // Outside the shell no token is ever kept; the user id is.
    expect(Object.keys(localStorage).filter((k) => k.startsWith("orrivale_session_token"))).toEqual([]);
    expect(localStorage.getItem("orrivale_user_id")).toBe(returned ? "u1" : null);
  });
});

describe("a password reset link", () => {
  beforeEach(() => vi.resetModules());

  it.each([
    {
      name: "type in the query, token in the fragment",
      address: "/?type=recovery&x=1#token=rt1",
      recovering: true,
      left: "/?x=1",
    },
    { name: "both in the fragment", address: "/?x=1#type=recovery&token=rt1", recovering: true, left: "/?x=1" },
    { name: "another type", address: "/?type=signup#token=rt1", recovering: false, left: null },
  ])("$name", async ({ address, recovering, left }) => {
    window.history.replaceState(null, "", address);
    const email = await import("./email");
    expect(email.isPasswordRecovery()).toBe(recovering);
    if (!left) return;
    const sent = serviceAnswers(
      { status: 200, body: { email: "ada@example.test" } },
      { status: 401, body: { detail: "no" } },
    );
    expect(await email.updatePasswordAndSignIn("new-password")).toEqual({ status: "sign-in-required" });
    expect(sent[0]).toEqual({
      url: expect.stringMatching(/\/api\/auth\/email\/password\/reset$/),
      body: { token: "rt1", password: "new-password" },
    });
    expect(sent[1]?.body).toMatchObject({ email: "ada@example.test", password: "new-password" });
    expect(`${location.pathname}${location.search}${location.hash}`).toBe(left);
    expect(email.isPasswordRecovery()).toBe(false);
  });
});
