import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OnboardingSession } from "./client";
import { PLAN_POLL_MS, readyLine, useOnboardingChat, type OnboardingChat } from "./useOnboardingChat";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const plan = { kind: "path" as const, timing: {}, steps: [] };
const base: OnboardingSession = {
  session_id: "s1",
  stage: "chat",
  messages: [{ id: 1, role: "pelloch", text: "Hi" }],
  plan: null,
  plan_status: "generating",
};

let root: Root;
let host: HTMLElement;
let chat: OnboardingChat;
let answers: OnboardingSession[];
let reads: number;
let posts: string[];

function Probe() {
  chat = useOnboardingChat("s1");
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  reads = 0;
  posts = [];
  answers = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init?: RequestInit) => {
      const path = new URL(url, "http://x").pathname;
      if (init?.method === "POST") {
        posts.push(path);
        return new Response(JSON.stringify({ ...base, stage: "claimed", plan, plan_status: "ready" }), { status: 200 });
      }
      reads += 1;
      return new Response(JSON.stringify(answers.shift() ?? base), { status: 200 });
    }),
  );
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("useOnboardingChat", () => {
  it("reads again every 2.5 s while the plan is drafted, then says the ready line once", async () => {
    answers.push(base, base, { ...base, stage: "claimed", plan, plan_status: "ready" });
    await act(async () => root.render(<Probe />));
    expect(reads).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(PLAN_POLL_MS - 1));
    expect(reads).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reads).toBe(2);
    expect(chat.planStatus).toBe("generating");
    await act(() => vi.advanceTimersByTimeAsync(PLAN_POLL_MS));
    expect(reads).toBe(3);
    expect(chat.planStatus).toBe("ready");
    await act(() => vi.advanceTimersByTimeAsync(PLAN_POLL_MS * 4));
    expect(reads).toBe(3);
    const said = () => chat.messages.filter((m) => m.text === readyLine("path")).length;
    expect(said()).toBe(1);
    // A claimed session's answers go to the review conversation; the ready line stays said once.
    await act(() => chat.send("Shorter please"));
    expect(posts).toEqual(["/api/onboarding/sessions/s1/review-messages"]);
    expect(said()).toBe(1);
  });
});
