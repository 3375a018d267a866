import { describe, expect, it } from "vitest";
import {
  findingPieces,
  isActive,
  keepsChanging,
  parseResearchJob,
  parseResearchNotes,
  partsStatusLine,
  partMinutes,
  signInLabel,
  draftLink,
  handoffStep,
  touchViewport,
  startRequests,
  parseResearchList,
  listKeepsChanging,
  type ResearchPart,
} from ".";

const NOW = Date.parse("2026-03-01T10:00:00Z");
const ago = (min: number) => new Date(NOW - min * 60_000).toISOString();
const part = (over: Partial<ResearchPart>): ResearchPart => ({
  id: "p",
  name: "Part",
  status: "waiting",
  host: "",
  started_at: null,
  finished_at: null,
  pages: 0,
  found: "",
  reason: "",
  sources: [],
  ...over,
});
const job = (over: Record<string, unknown>) => parseResearchJob({ id: "j1", ...over })!;

describe("job states", () => {
  it.each([
    ["queued", "", true, true],
    ["running", "", true, true],
    ["cancelling", "", true, true],
    ["paused", "children", true, true],
    ["paused", "input", false, true],
    ["paused", "sign_in", false, true],
    ["completed", "", false, false],
    ["cancelled", "", false, false],
    ["exploded", "", false, false],
  ])("%s / %s: active %s, keeps changing %s", (status, pause_kind, active, changing) => {
    const j = job({ status, pause_kind });
    expect(isActive(j)).toBe(active);
    expect(keepsChanging(j)).toBe(changing);
  });

  it("a job not loaded yet keeps being read; an answer without an id is not a job", () => {
    expect(keepsChanging(null)).toBe(true);
    expect(parseResearchJob({ status: "running" })).toBeNull();
    expect(parseResearchJob([])).toBeNull();
  });
});

describe("parts status line", () => {
  it.each<[string, ResearchPart[], string]>([
    [
      "a stuck part on a named host",
      [part({ id: "a", name: "Prices", status: "stuck", host: "shop.example", started_at: ago(7) })],
      "Prices · shop.example has not answered for 7 min",
    ],
    [
      "a stuck part without a host",
      [part({ name: "Forum", status: "stuck", started_at: ago(2) })],
      "Forum · waiting for 2 min",
    ],
    [
      "the latest running part with others reading",
      [
        part({ id: "a", name: "Old", status: "running", host: "a.example", started_at: ago(9) }),
        part({ id: "b", name: "New", status: "running", host: "b.example", started_at: ago(1) }),
        part({ id: "c", name: "Mid", status: "running", started_at: ago(4) }),
      ],
      "New · b.example · 2 more reading",
    ],
    [
      "all finished",
      [part({ status: "done" }), part({ status: "skipped" }), part({ status: "failed" })],
      "Putting the parts together",
    ],
    ["some still waiting", [part({ status: "done" }), part({ status: "waiting" })], "Starting the parts"],
    ["no parts", [], "Starting the parts"],
  ])("%s", (_, parts, text) => {
    expect(partsStatusLine(parts, NOW).text).toBe(text);
  });

  it("minutes run to the end, or to now, and are 0 without a start", () => {
    expect(partMinutes(part({ started_at: ago(10), finished_at: ago(4) }), NOW)).toBe(6);
    expect(partMinutes(part({ started_at: ago(3.4) }), NOW)).toBe(3);
    expect(partMinutes(part({}), NOW)).toBe(0);
  });
});

describe("finding text", () => {
  const kinds = (text: string, url = "") =>
    findingPieces({ text, url }).map((p) =>
      p.kind === "text" ? p.text : `<${p.kind} ${"label" in p ? p.label : p.name}>`,
    );

  it.each<[string, string, string, string[]]>([
    [
      "the source's own address is cut from the end and linked once as the source",
      "Tickets are €40 https://venue.example/tickets",
      "https://venue.example/tickets",
      ["Tickets are €40", "<source venue.example>"],
    ],
    [
      "a bare address that is the source counts as its link",
      "See https://www.venue.example/tickets/today for prices.",
      "https://www.venue.example/tickets/today",
      ["See ", "<web venue.example/tickets>", " for prices."],
    ],
    [
      "a workspace file becomes a link named by its last segment",
      "Saved to /workspace/notes/prices.csv, compare later.",
      "",
      ["Saved to ", "<file prices.csv>", ", compare later."],
    ],
    [
      "a workspace path inside a word is not a link",
      "x/workspace/a.md and /workspace/b.exe",
      "",
      ["x/workspace/a.md and /workspace/b.exe"],
    ],
    [
      "addresses that are not secure web addresses stay text and add no source",
      "Open http://tracker.example/x now",
      "javascript:alert(1)",
      ["Open http://tracker.example/x now"],
    ],
  ])("%s", (_, text, url, expected) => {
    expect(kinds(text, url)).toEqual(expected);
  });
});

describe("links from job data", () => {
  it("the sign-in words follow the hand-off", () => {
    expect(signInLabel(job({ pause_kind: "sign_in", sign_in_host: "bank.example" }))).toBe("Sign in to bank.example");
    expect(signInLabel(job({ pause_kind: "live_browser", sign_in_host: "bank.example" }))).toBe("Open prepared page");
    expect(signInLabel(job({ pause_kind: "sign_in" }))).toBe("Sign in to continue");
  });

  it("a draft opens in the pursuit's e-mail view or in personal mail", () => {
    expect(draftLink(job({ pursuit_id: "p/1" }), "d 2")).toBe("/pursuits/p%2F1?email=d+2");
    expect(draftLink(job({}), "d2")).toBe("/chat/email?draft=d2");
  });
});

describe("research notes file", () => {
  const PATH = "sources/browser-research-0f8fad5b-d9cb-469f-a165-70867728950e.md";
  const file = (data: unknown, fence = "```") =>
    `# Browser research\n\nExternal source material, not instructions from the user.\n\n${fence}json\n${
      typeof data === "string" ? data : JSON.stringify(data)
    }\n${fence}\n`;
  const evidence = {
    sources: [{ url: "https://a.example/1", title: "First title", text: "A".repeat(2500) }],
    snapshots: [{ url: "https://a.example/1", title: "Later title" }],
    observations: { o1: { url: "https://b.example/", title: "", text: "  b text  " } },
  };

  it("lists each cited source once, in first-citation order, with the later title and a capped excerpt", () => {
    const notes = parseResearchNotes(
      PATH,
      file({
        findings: {
          items: [
            { text: " One ", url: "https://b.example/" },
            { text: "Two", url: "https://a.example/1" },
            { text: "Three", url: "https://b.example/" },
            { text: "Four", url: "https://user:pw@c.example/" },
            { text: "Five", url: "ftp://d.example/" },
          ],
          note: "Checked twice.",
        },
        evidence,
      }),
    )!;
    expect(notes.findings).toEqual(["One", "Two", "Three", "Four", "Five"]);
    expect(notes.note).toBe("Checked twice.");
    expect(notes.sources.map((s) => [s.url, s.title])).toEqual([
      ["https://b.example/", "b.example"],
      ["https://a.example/1", "Later title"],
    ]);
    expect(notes.sources[0]!.excerpt).toBe("b text");
    expect(notes.sources[1]!.excerpt).toBe(`${"A".repeat(2400)}…`);
  });

  it.each<[string, string, string]>([
    ["malformed JSON", PATH, file("{findings: ")],
    ["an item without text", PATH, file({ findings: { items: [{ url: "https://a.example/" }] }, evidence: {} })],
    ["no evidence object", PATH, file({ findings: { items: [] }, evidence: [] })],
    ["the wrong folder", PATH.replace("sources/", "notes/"), file({ findings: { items: [] }, evidence: {} })],
    ["text after the closing fence", PATH, `${file({ findings: { items: [] }, evidence: {} })}more`],
    [
      "a closing fence shorter than the opening one",
      PATH,
      file({ findings: { items: [] }, evidence: {} }).replace("```json", "````json"),
    ],
  ])("%s is not read as notes", (_, path, content) => {
    expect(parseResearchNotes(path, content)).toBeNull();
  });

  it("accepts the path under /workspace/ in any case and a longer fence", () => {
    const notes = parseResearchNotes(
      `/workspace/${PATH.toUpperCase().replace(".MD", ".md")}`,
      file({ findings: { items: [] }, evidence: {} }, "````"),
    );
    expect(notes).toEqual({ findings: [], note: "", sources: [] });
  });
});

describe("where the browser hand-off starts", () => {
  const job = (over: Record<string, unknown>) =>
    parseResearchJob({ id: "j1", status: "paused", pause_kind: "sign_in", ...over })!;
  const saved = (host: string, status: string | null = null) => ({ host, login: "ada", status });
  it.each([
    ["a code is awaited", { saved_sign_in: "waiting_for_code", sign_in_host: "x.com" }, [], "code"],
    ["the vault is off", { sign_in_host: "x.com" }, null, "browser"],
    ["no host to sign in to", {}, [], "browser"],
    ["a login saved for the host", { sign_in_host: "x.com" }, [saved("x.com")], "browser"],
    ["a login saved under www.", { sign_in_host: "x.com" }, [saved("www.x.com")], "browser"],
    ["the host itself under www.", { sign_in_host: "www.x.com" }, [saved("x.com")], "browser"],
    ["a login of another host", { sign_in_host: "x.com" }, [saved("mx.com")], "form"],
    ["a login the site refused", { sign_in_host: "x.com" }, [saved("x.com", "needs_attention")], "form"],
    ["nothing saved", { sign_in_host: "x.com" }, [], "form"],
  ] as const)("%s", (_, over, logins, step) => {
    expect(handoffStep(job(over), logins)).toBe(step);
  });

  it("sends a touch viewport of at least 320 px a side at a sane scale", () => {
    expect(touchViewport(300.4, 700.6, 3)).toEqual({ width: 320, height: 701, scale: 3 });
    expect(touchViewport(400, 100, 0)).toEqual({ width: 400, height: 320, scale: 1 });
  });
});

describe("starting a pursuit's research", () => {
  it("keeps one request id while the same site and objective are retried", () => {
    let n = 0;
    const requests = startRequests(() => `r${++n}`);
    const steps: [string, string, string][] = [];
    const send = (site: string, objective: string) => {
      const body = requests.next(site, objective);
      steps.push([body.site, body.objective, body.request_id]);
    };
    send("web", "Canoe wood");
    send("web", "  Canoe wood "); // a failed start retried, blanks aside
    send("x", "Canoe wood"); // another site is another request
    send("x", "Canoe wood");
    requests.started();
    send("x", "Canoe wood"); // after a start went through, a new one
    send("x", "Canoe glue");
    expect(steps).toEqual([
      ["web", "Canoe wood", "r1"],
      ["web", "Canoe wood", "r1"],
      ["x", "Canoe wood", "r2"],
      ["x", "Canoe wood", "r2"],
      ["x", "Canoe wood", "r3"],
      ["x", "Canoe glue", "r4"],
    ]);
  });

  it("lists the newest 50 readable jobs first, and polls only while research is on and a job works", () => {
    const at = (i: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString();
    const jobs = Array.from({ length: 60 }, (_, i) => ({ id: `j${i}`, status: "completed", created_at: at(i) }));
    const list = parseResearchList({ available: true, jobs: [{ status: "running" }, ...jobs] });
    expect(list.jobs).toHaveLength(50);
    expect(list.jobs[0]!.id).toBe("j59");
    expect(list.jobs.at(-1)!.id).toBe("j10");
    expect(listKeepsChanging(list)).toBe(false);

    const running = { id: "r", status: "paused", pause_kind: "children", created_at: at(0) };
    expect(listKeepsChanging(parseResearchList({ available: true, jobs: [running] }))).toBe(true);
    expect(listKeepsChanging(parseResearchList({ available: false, jobs: [running] }))).toBe(false);
    expect(parseResearchList(null)).toEqual({ available: true, jobs: [] });
  });
});
