import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseResearchJob } from "../../lib/research";
import { PursuitResearchResult } from "./PursuitResearchResult";
import type { ResearchJobControl } from "./useResearchJob";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function control(job: Record<string, unknown>, resume = vi.fn(async () => true)): ResearchJobControl {
  return {
    job: parseResearchJob({ id: "j1", ...job }),
    loadFailed: false,
    busy: false,
    error: null,
    reload: vi.fn(),
    resume,
    stop: vi.fn(),
    skip: vi.fn(),
    react: vi.fn(),
  };
}

function show(c: ResearchJobControl, options: { canContinue?: boolean; replyInConversation?: boolean } = {}) {
  act(() =>
    root.render(
      <MemoryRouter>
        <PursuitResearchResult control={c} canContinue {...options} />
      </MemoryRouter>,
    ),
  );
}

const continueButton = () => [...host.querySelectorAll("button")].find((b) => b.textContent === "Continue")!;
const typeReply = (value: string) =>
  act(() => {
    const field = host.querySelector("textarea")!;
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });

describe("a paused job asking for input, in the pursuit's own view", () => {
  it("keeps Continue disabled until the reply holds more than blanks, sends it, and empties the field", async () => {
    const resume = vi.fn(async () => true);
    show(control({ status: "paused", pause_kind: "input", version: 4, objective: "Find a venue" }, resume));
    const field = host.querySelector("textarea")!;
    expect(host.querySelector(`label[for="${field.id}"]`)?.textContent).toBe("Your reply");
    expect(field.maxLength).toBe(2000);
    expect(field.rows).toBe(2);
    expect(continueButton().disabled).toBe(true);
    typeReply("   \n ");
    expect(continueButton().disabled).toBe(true);
    typeReply("Near the station");
    expect(continueButton().disabled).toBe(false);
    await act(async () => continueButton().click());
    expect(resume).toHaveBeenCalledWith("Near the station");
    expect(host.querySelector("textarea")!.value).toBe("");
  });

  it("without the owner's leave to continue, Continue stays disabled", () => {
    show(control({ status: "paused", pause_kind: "input" }), { canContinue: false });
    typeReply("Yes");
    expect(continueButton().disabled).toBe(true);
  });

  it("a paused job that asks nothing continues without a reply", () => {
    show(control({ status: "paused", pause_kind: "handoff_unavailable" }));
    expect(host.querySelector("textarea")).toBeNull();
    expect(continueButton().disabled).toBe(false);
  });
});

describe("what every state shows", () => {
  it.each<[string, Record<string, unknown>, string[]]>([
    ["running without parts", { status: "running" }, ["Looking into it…"]],
    ["stopping", { status: "cancelling" }, ["Stopping…"]],
    ["failed with its error", { status: "weird", error: "The site blocked us." }, ["The site blocked us."]],
    ["failed without one", { status: "failed" }, ["Research couldn't finish."]],
    [
      "a stored login waiting for its code",
      { status: "running", saved_sign_in: "waiting_for_code", outreach_drafts: [{ id: "d1", subject: "Hello" }] },
      ["Enter the sign-in code you were sent", "Review draft: Hello"],
    ],
  ])("%s", (_, job, texts) => {
    show(control(job));
    for (const t of texts) expect(host.textContent).toContain(t);
  });

  it("links the sign-in code to the hand-off over this page and drafts to personal mail", () => {
    show(
      control({ status: "running", saved_sign_in: "waiting_for_code", outreach_drafts: [{ id: "d1", subject: "Hi" }] }),
    );
    const hrefs = [...host.querySelectorAll("a")].map((a) => a.getAttribute("href"));
    expect(hrefs).toEqual(["/?browser=j1", "/chat/email?draft=d1"]);
  });
});
