import { describe, expect, it } from "vitest";
import { dispatchAddress, isAnalyticsFreePath, posterNumber, type Address } from "./dispatch";
import { joinRedirectAllowed, takeFreshPendingJoin } from "../lib/session/pending-join";
import { initialScreen } from "./screens";
import { inviteCodeOf } from "../lib/session/invite";
import { generalRetryMs } from "./Home";
import { PENDING_JOIN_KEY } from "../lib/keys/storage-keys";

const at = (url: string): Address => {
  const u = new URL(url);
  return { host: u.host, pathname: u.pathname, search: u.search, hash: u.hash };
};

describe("the main page's dispatch", () => {
  it.each([
    [
      "https://app.orrivale.com/?type=signup",
      { kind: "public", page: "EmailVerifiedPage", event: "email_confirmation_tab_viewed" },
    ],
    [
      "https://app.orrivale.com/#type=signup&access_token=x",
      { kind: "public", page: "EmailVerifiedPage", event: "email_confirmation_tab_viewed" },
    ],
    ["https://app.orrivale.com/?type=signup#error=expired", { kind: "app" }],
    ["https://app.orrivale.com/student-ambassadors/", { kind: "public", page: "StudentAmbassadorsPage" }],
    ["https://app.orrivale.com/focus-group", { kind: "public", page: "FocusGroupPage" }],
    ["https://app.orrivale.com/p/tok%20en/", { kind: "public", page: "BrevantoPathPage", token: "tok en" }],
    ["https://app.orrivale.com/p/%E0%A4%A", { kind: "app" }],
    ["https://brevanto.orrivale.com/", { kind: "public", page: "BrevantoPage", pixel: true }],
    ["https://brevanto.orrivale.com/alumni", { kind: "public", page: "BrevantoAlumni" }],
    ["https://staging.orrivale.com/brevanto", { kind: "public", page: "BrevantoPage", pixel: true }],
    ["https://orrivale.com/brevanto?x=1#y", { kind: "replace", url: "https://brevanto.orrivale.com/?x=1#y" }],
    [
      "https://www.orrivale.com/brevanto/critical-minerals",
      { kind: "replace", url: "https://brevanto.orrivale.com/critical-minerals" },
    ],
    ["https://orrivale.com/brevanto/alumni", { kind: "public", page: "BrevantoAlumni" }],
    ["https://orrivale.com/", { kind: "public", page: "LandingPage" }],
    ["https://orrivale.com/careers/", { kind: "public", page: "CareersPage" }],
    ["https://www.orrivale.com/support", { kind: "public", page: "SupportPage" }],
    ["https://orrivale.com/?auth=success", { kind: "app" }],
    ["https://orrivale.com/#type=recovery", { kind: "app" }],
    ["https://app.orrivale.com/careers/", { kind: "app" }],
    ["orrivale://localhost/", { kind: "app" }],
    ["https://app.orrivale.com/chat/abc", { kind: "app" }],
  ])("%s", (url, expected) => expect(dispatchAddress(at(url))).toEqual(expected));

  it("analytics stays off on three paths", () => {
    expect(["/focus-group", "/careers/", "/student-ambassadors"].map(isAnalyticsFreePath)).toEqual([true, true, true]);
    expect(["/", "/careers/apply", "/chat"].map(isAnalyticsFreePath)).toEqual([false, false, false]);
  });

  it("reads a poster number", () => {
    expect([posterNumber("/brevanto/7"), posterNumber("/brevanto/x"), posterNumber("/brevanto")]).toEqual([
      7,
      null,
      null,
    ]);
  });
});

describe("the first screen of an address", () => {
  it.each([
    ["/social/abc", "Community"],
    ["/social/abc/", "Community"],
    ["/social/abc/shelf/1", "Home"],
    ["/social", "Social"],
    ["/chat", "Chat"],
    ["/chat/abc", "Chat"],
    ["/chatter", "Home"],
    ["/pursuits", "Pursuits"],
    ["/pursuits/p1", "PursuitWorkspace"],
    ["/captures/c1", "Captures"],
    ["/profile", "Profile"],
    ["/profile/@ada", "PublicProfile"],
    ["/learn/v4/p1", "PathV4Overview"],
    ["/learn/v4/p1/session/c1", "PathV4Session"],
    ["/settings", "Settings"],
    ["/nowhere", "Home"],
  ])("%s starts %s", (path, screen) => expect(initialScreen(path)).toBe(screen));
});

describe("invites and the general conversation", () => {
  it("an address's invite code comes from the query or a join path", () => {
    expect(inviteCodeOf({ pathname: "/", search: "?i=Q1" })).toBe("Q1");
    expect(inviteCodeOf({ pathname: "/join/AB%20C", search: "" })).toBe("AB C");
    expect(inviteCodeOf({ pathname: "/chat", search: "" })).toBeNull();
  });

  it("a pending join younger than a day is kept, an older one deleted", () => {
    const now = 10 * 86_400_000;
    localStorage.setItem(PENDING_JOIN_KEY, JSON.stringify({ code: "C1", at: now - 86_399_999 }));
    expect(takeFreshPendingJoin(now)).toBe("C1");
    localStorage.setItem(PENDING_JOIN_KEY, JSON.stringify({ code: "C1", at: now - 86_400_000 }));
    expect(takeFreshPendingJoin(now)).toBeNull();
    expect(localStorage.getItem(PENDING_JOIN_KEY)).toBeNull();
    expect([
      joinRedirectAllowed("/chat", false),
      joinRedirectAllowed("/welcome/plan", false),
      joinRedirectAllowed("/join/x", false),
      joinRedirectAllowed("/", true),
    ]).toEqual([true, false, false, false]);
  });

  it("retries the general conversation after 1, 2, 4, 8 then 10 seconds", () => {
    expect([0, 1, 2, 3, 4, 9].map(generalRetryMs)).toEqual([1_000, 2_000, 4_000, 8_000, 10_000, 10_000]);
  });
});
