import { describe, expect, it } from "vitest";
import { wipeLocalSession } from "./sign-out";

describe("signing out on this device", () => {
  it("forgets a held invite code with the person, and keeps the interface preferences", () => {
    localStorage.setItem("orrivale.invite.pendingJoin", JSON.stringify({ code: "TANGO", at: Date.now() }));
    localStorage.setItem("orrivale.onboarding.sessionId", "s1");
    localStorage.setItem("orrivale-ui", "{}");
    wipeLocalSession();
    expect(localStorage.getItem("orrivale.invite.pendingJoin")).toBeNull();
    expect(localStorage.getItem("orrivale.onboarding.sessionId")).toBeNull();
    expect(localStorage.getItem("orrivale-ui")).toBe("{}");
  });
});
