import { describe, expect, it } from "vitest";
import { DEFAULT_GOOGLE_LOGIN, readConnectQuery } from "./connect-query";
import { coverWidth, matchSlots, repeatable, scatterSlots } from "./scatter";

const DECISION = "https://api.orrivale.com/api/mcp/oauth/decision";
const query = (o: Record<string, string>) => `?${new URLSearchParams(o)}`;

describe("readConnectQuery: which mode a decision address gives", () => {
  it.each([
    [DECISION, "consent"],
    ["https://orrivale.com/api/mcp/oauth/decision", "consent"],
    ["https://a.b.orrivale.com/v2/api/mcp/oauth/decision", "consent"],
    ["HTTPS://API.ORRIVALE.COM/api/mcp/oauth/decision", "consent"],
    ["http://localhost:8000/api/mcp/oauth/decision", "consent"],
    ["http://127.0.0.1:9/api/mcp/oauth/decision", "consent"],
    ["https://evilorrivale.com/api/mcp/oauth/decision", "sign-in"],
    ["https://orrivale.com.evil.test/api/mcp/oauth/decision", "sign-in"],
    ["https://orrivale.com@evil.test/api/mcp/oauth/decision", "sign-in"],
    ["http://api.orrivale.com/api/mcp/oauth/decision", "sign-in"],
    ["https://api.orrivale.com/api/mcp/oauth/decision/x", "sign-in"],
    ["javascript:alert(1)//api/mcp/oauth/decision", "sign-in"],
    ["/api/mcp/oauth/decision", "sign-in"],
  ])("%s → %s", (consent, mode) => {
    expect(readConnectQuery(query({ consent, consent_token: "ct" })).mode).toBe(mode);
  });

  it("without a consent token the page signs in", () => {
    expect(readConnectQuery(query({ consent: DECISION })).mode).toBe("sign-in");
  });

  it("carries each hidden field as given, empty when absent, and names an unnamed client", () => {
    expect(readConnectQuery(query({ consent: DECISION, consent_token: "ct", state: "<s>", scope: "a b" }))).toEqual({
      mode: "consent",
      action: DECISION,
      client: "This app",
      fields: { client_id: "", redirect_uri: "", state: "<s>", code_challenge: "", scope: "a b", consent_token: "ct" },
    });
  });
});

describe("readConnectQuery: the sign-in link", () => {
  it.each([
    ["https://api.orrivale.com/api/auth/google/login?x=1", "https://api.orrivale.com/api/auth/google/login?x=1"],
    ["http://localhost:8000/api/auth/google/login", "http://localhost:8000/api/auth/google/login"],
    ["http://api.orrivale.com/api/auth/google/login", DEFAULT_GOOGLE_LOGIN],
    ["https://api.orrivale.com/api/auth/x/login", DEFAULT_GOOGLE_LOGIN],
    ["not a url", DEFAULT_GOOGLE_LOGIN],
  ])("%s → %s", (login, href) => {
    expect(readConnectQuery(query({ login }))).toEqual({ mode: "sign-in", login: href });
  });
});

describe("the scattered covers", () => {
  it("the repeatable value is the sine's fractional part", () => {
    for (let k = 0; k < 50; k += 1) {
      const x = Math.sin(k * 127.1 + 311.7) * 43758.5453;
      expect(repeatable(k)).toBeCloseTo(x - Math.floor(x), 9);
    }
  });

  it.each([
    [{ width: 1440, height: 900 }, 26, 220],
    [{ width: 700, height: 900 }, 26, 175],
    [{ width: 4000, height: 3000 }, 26, 420],
    [{ width: 2800, height: 1800 }, 26, Math.sqrt((2800 * 1800) / 26 / 1.26)],
  ])("a window of %j with %d covers gives covers %d px wide", (view, count, width) => {
    expect(coverWidth(view, count)).toBeCloseTo(width, 6);
  });

  it("the same window gives the same cells, none over the text box", () => {
    const view = { width: 1440, height: 900 };
    const text = { width: 500, height: 300 };
    const a = scatterSlots(view, 26, text);
    expect(scatterSlots(view, 26, text)).toEqual(a);
    expect(a.length).toBeGreaterThan(10);
    const box = { left: 720 - 282, right: 720 + 282, top: 450 - 178, bottom: 450 + 178 };
    for (const s of a) {
      const w = (s.width * s.scale) / 2;
      const h = (s.height * s.scale) / 2;
      // Half a pixel of rounding either way.
      const over =
        s.x - w < box.right - 0.5 && s.x + w > box.left + 0.5 && s.y - h < box.bottom - 0.5 && s.y + h > box.top + 0.5;
      expect(over).toBe(false);
      expect(Math.abs(s.tilt)).toBeLessThanOrEqual(11);
      expect(s.scale).toBeGreaterThanOrEqual(0.32);
      expect(s.scale).toBeLessThanOrEqual(0.95);
    }
    // The farthest cells are taken first.
    const d = (s: { x: number; y: number }) => Math.hypot(s.x - 720, s.y - 450);
    expect(d(a[0]!)).toBeGreaterThan(d(a[a.length - 1]!));
  });

  it("after a resize each cover takes the nearest new cell", () => {
    const before = { width: 1000, height: 800 };
    const after = { width: 1100, height: 800 };
    const previous = [
      { x: 100, y: 100, width: 1, height: 1, scale: 1, tilt: 0 },
      { x: 900, y: 700, width: 1, height: 1, scale: 1, tilt: 0 },
    ];
    const next = [
      { x: 990, y: 700, width: 2, height: 2, scale: 1, tilt: 0 },
      { x: 110, y: 100, width: 2, height: 2, scale: 1, tilt: 0 },
    ];
    expect(matchSlots(previous, before, next, after)).toEqual([next[1], next[0]]);
    expect(matchSlots([...previous, null], before, next.slice(0, 1), after)).toEqual([null, next[0], null]);
  });
});
