import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { IdentityConfirm } from "./IdentityConfirm";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
/** The seed answers in order (the last one repeats) and every request the step made. */
let seeds: unknown[];
let requests: Array<{ method: string; path: string; body: unknown }>;
let postStatus: number;

beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  requests = [];
  postStatus = 204;
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    const method = init?.method ?? "GET";
    requests.push({ method, path: url.pathname, body: init?.body ? JSON.parse(String(init.body)) : null });
    if (method === "GET") {
      const seed = seeds.length > 1 ? seeds.shift() : seeds[0];
      if (seed instanceof Error) return new Response("{}", { status: 500 });
      return new Response(JSON.stringify(seed), { status: 200, headers: { "Content-Type": "application/json" } });
    }
    return new Response(null, { status: postStatus });
  });
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const settle = () => act(async () => await vi.advanceTimersByTimeAsync(0));
const show = async (session: string | null, onDone = vi.fn()) => {
  await act(async () => root.render(<IdentityConfirm key={session} session={session} onDone={onDone} />));
  await settle();
  return onDone;
};
const step = () => host.querySelector("[data-component=IdentityConfirm]")?.getAttribute("data-step");
const click = async (name: string) => {
  const button = [...host.querySelectorAll("button")].find((b) => b.textContent === name);
  if (!button) throw new Error(`no button "${name}" in ${host.innerHTML}`);
  await act(async () => button.click());
  await settle();
};
const posts = () => requests.filter((r) => r.method === "POST").map((r) => [r.path.split("/").pop(), r.body]);

const MATCH = {
  found: true,
  pending: false,
  confidence: 0.9,
  summary: "Ada, a compiler engineer in Leeds.",
  sources: ["https://www.linkedin.com/in/ada", "javascript:alert(1)", "https://github.com/ada", "https://a.example/x"],
  facts: [{ field: "Role", value: "Compiler engineer" }],
};

describe("identity confirmation", () => {
  it("finishes at once without a session and asks nothing", async () => {
    seeds = [MATCH];
    const done = await show(null);
    expect(done).toHaveBeenCalledOnce();
    expect(requests).toEqual([]);
  });

  it('keeps asking every 700 ms while pending, then asks "Is this you?" and confirms', async () => {
    seeds = [{ pending: true }, { pending: true }, MATCH];
    const done = await show("s1");
    expect(step()).toBe("looking");
    expect(host.textContent).toContain("Looking you up");
    await act(async () => await vi.advanceTimersByTimeAsync(1400));
    expect(requests.filter((r) => r.method === "GET")).toHaveLength(3);
    expect(host.querySelector("h1")?.textContent).toBe("Is this you?");
    expect(host.textContent).toContain("Ada, a compiler engineer in Leeds. Confirming lets Pelloch pitch your path");
    const links = [...host.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]);
    // Three sources at most; one that is not a web address is shown as text, never linked.
    expect(links).toEqual([
      ["linkedin.com/in/ada", "https://www.linkedin.com/in/ada"],
      ["github.com/ada", "https://github.com/ada"],
    ]);
    expect(host.textContent).toContain("Compiler engineer");
    await click("Yes, this is me");
    expect(posts()).toEqual([["confirm", { is_them: true }]]);
    expect(done).toHaveBeenCalledOnce();
  });

  it('says "Did we find you?" with little confidence, and a rejection switches to links', async () => {
    seeds = [{ ...MATCH, confidence: 0.4, summary: null }];
    const done = await show("s1");
    expect(host.querySelector("h1")?.textContent).toBe("Did we find you?");
    expect(host.textContent).toContain(
      "We looked you up and could not place you with any confidence. We found someone by your name online.",
    );
    await click("This isn't me");
    expect(posts()).toEqual([["confirm", { is_them: false }]]);
    expect(host.querySelector("h1")?.textContent).toBe("Where can we find you?");
    expect(host.textContent).toContain(
      "Sorry about that. Add a link or two and we will get it right. Pelloch reads them once",
    );
    expect(done).not.toHaveBeenCalled();
  });

  it.each([
    ["still pending after 45 s", [{ pending: true }], 45_000, "Our search is taking longer than it should."],
    ["not found", [{ found: false, pending: false }], 0, "Your name on its own was not enough to place you."],
    ["a failed lookup", [new Error("500")], 0, "Your name on its own was not enough to place you."],
  ])("asks for links when %s", async (_name, answers, wait, lead) => {
    seeds = answers as unknown[];
    await show("s1");
    await act(async () => await vi.advanceTimersByTimeAsync(wait));
    expect(step()).toBe("links");
    expect(host.textContent).toContain(lead);
    const reads = requests.filter((r) => r.method === "GET").length;
    await act(async () => await vi.advanceTimersByTimeAsync(5_000));
    expect(requests.filter((r) => r.method === "GET")).toHaveLength(reads);
  });

  it("sends the links with https added, or nothing when all is empty", async () => {
    seeds = [{ found: false }];
    const done = await show("s1");
    const inputs = [...host.querySelectorAll("input")];
    const type = async (el: HTMLInputElement | HTMLTextAreaElement, value: string) => {
      const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), "value")!.set!;
      await act(async () => {
        setter.call(el, value);
        el.dispatchEvent(new Event("input", { bubbles: true }));
      });
    };
    await type(inputs[0]!, "github.com/ada");
    await type(host.querySelector("textarea")!, "  Compiler engineer  ");
    await click("That's me");
    expect(posts()).toEqual([["links", { links: ["https://github.com/ada"], about: "Compiler engineer" }]]);
    expect(done).toHaveBeenCalledOnce();
  });

  it("skips, sends nothing when empty, and finishes even when a post fails", async () => {
    seeds = [{ found: false }];
    let done = await show("s1");
    await click("That's me");
    expect(posts()).toEqual([]);
    expect(done).toHaveBeenCalledOnce();
    done = await show("s2");
    await click("Skip");
    expect(done).toHaveBeenCalledOnce();
    postStatus = 500;
    seeds = [MATCH];
    done = await show("s3");
    await click("Yes, this is me");
    expect(done).toHaveBeenCalledOnce();
  });
});
