// The trace explorer and the trace-sync health in Chromium against the fake's trace model: the
// grouping switch and its filters, a linked request with its tool events, paging of calls, and a
// transcript uploaded the way the desktop collector uploads it.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { ADMIN, serveAdminPages } from "./admin-setup";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "admin", "9a4c33e1f0"].join("_");
const minutesAgo = (n: number) => new Date(Date.now() - n * 60_000).toISOString();

const SPANS = [
  {
    id: "sp1",
    trace_id: "T1",
    pipeline: "tutor",
    provider: "gemini",
    model: "gem-2",
    created_at: minutesAgo(30),
    input_tokens: 1200,
    output_tokens: 300,
    metadata: { conversation_id: "c1" },
    response: {
      candidates: [
        {
          content: {
            parts: [
              { functionCall: { name: "lookup_lesson", args: { lesson: "fractions" } } },
              { functionResponse: { name: "lookup_lesson", response: { title: "Fractions 1" } } },
            ],
          },
        },
      ],
    },
  },
  {
    id: "sp2",
    trace_id: "T2",
    pipeline: "chat",
    provider: "openai",
    model: "gpt-x",
    created_at: minutesAgo(20),
    status: "error",
    error_message: "rate limited",
    metadata: { conversation_id: "c1" },
  },
  {
    id: "sp3",
    trace_id: "T3",
    pipeline: "chat",
    provider: "openai",
    model: "gpt-x",
    created_at: minutesAgo(10),
    metadata: { conversation_id: "c1" },
  },
  {
    id: "sp4",
    trace_id: "T4",
    pipeline: "chat",
    provider: "anthropic",
    model: "cl-3",
    created_at: minutesAgo(60 * 30),
  },
];
const CONVERSATIONS = [
  {
    id: "c1",
    title: "Fractions help",
    kind: "path",
    messages: [{ id: "m1", role: "user", content: "Help me with fractions", created_at: minutesAgo(31) }],
  },
];

const JOBS = [
  {
    id: "j1",
    path_id: "p1",
    title: "Fractions, checkpoint 1",
    authoring_status: "authoring",
    authoring_run_id: "run-7",
  },
  { id: "j2", path_id: "p1", title: "Fractions, checkpoint 2", authoring_status: "complete" },
];

interface TraceModel {
  revokeDevice(key: string): void;
}

let page: Page;
let traces: TraceModel;

beforeEach(async () => {
  await serveAdminPages(TOKEN);
  const model = installAdmin(fake, {
    token: TOKEN,
    admin: ADMIN,
    traces: { spans: SPANS, conversations: CONVERSATIONS, pageSize: 2, jobs: JOBS },
  });
  traces = model.traces as TraceModel;
  page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
});

const detail = () => page.locator('[data-part="detail"]');

describe("the trace explorer", () => {
  it("switching to Conversations drops the request filters but keeps the time window", async () => {
    await page.goto(`${fake.origin}/admin/traces`);
    await page.locator("[data-conversation-id]").first().waitFor();
    await page.getByRole("button", { name: "Requests" }).click();
    await page.getByLabel("Time window").selectOption("168");
    await page.locator('[data-trace-id="T4"]').waitFor();
    await page.getByLabel("Provider").selectOption("openai");
    await expect.poll(() => page.locator("[data-trace-id]").count()).toBe(2);
    await expect.poll(() => page.locator('[data-part="totals"]').innerText()).toMatch(/Calls\s*2\s*Errors\s*1/);
    await page.getByRole("button", { name: "Conversations" }).click();
    await page.locator('[data-conversation-id="c1"]').waitFor();
    expect(await page.getByLabel("Time window").inputValue()).toBe("168");
    expect(await page.getByLabel("Provider").count()).toBe(0);
    await page.getByRole("button", { name: "Requests" }).click();
    expect(await page.getByLabel("Provider").inputValue()).toBe("");
    await expect.poll(() => page.locator("[data-trace-id]").count()).toBe(4);
  });

  it("?trace= opens that request, with the tool call and its result as one event", async () => {
    await page.goto(`${fake.origin}/admin/traces?trace=T1`);
    await detail().getByRole("heading", { name: "Request: T1" }).waitFor();
    expect(await page.getByRole("button", { name: "Requests" }).getAttribute("aria-pressed")).toBe("true");
    const tools = detail().locator('[data-event="tool"]');
    await expect.poll(() => tools.count()).toBe(1);
    expect(await tools.innerText()).toContain('"lesson": "fractions"');
    await tools.locator("summary", { hasText: "Result" }).click();
    expect(await tools.innerText()).toContain('"title": "Fractions 1"');
    expect(
      await detail()
        .getByLabel(/Provider response/)
        .count(),
    ).toBe(1);
  });

  it("a request's replayed history and its recorded metadata are events of their own categories", async () => {
    const replayed = {
      id: "sp5",
      trace_id: "T5",
      pipeline: "chat",
      provider: "openai",
      model: "gpt-x",
      created_at: minutesAgo(5),
      metadata: { conversation_id: "c1", turn: 3 },
      request: {
        messages: [
          {
            role: "assistant",
            tool_calls: [
              { id: "h1", type: "function", function: { name: "search_notes", arguments: '{"q":"halves"}' } },
            ],
          },
          { role: "tool", tool_call_id: "h1", content: "2 notes" },
        ],
      },
      response: { choices: [{ message: { content: "Here is how halves work." } }] },
    };
    installAdmin(fake, {
      token: TOKEN,
      admin: ADMIN,
      traces: { spans: [...SPANS, replayed], conversations: CONVERSATIONS, pageSize: 2, jobs: JOBS },
    });
    await page.goto(`${fake.origin}/admin/traces?trace=T5`);
    await detail().getByRole("heading", { name: "Request: T5" }).waitFor();
    const history = detail().getByLabel(/Request history/);
    expect(await history.count()).toBe(1);
    expect(
      await detail()
        .getByLabel(/Request history/)
        .evaluate((el) => el.closest("label")?.textContent),
    ).toBe("Request history (1)");
    expect(await detail().locator('[data-tool="search_notes"]').innerText()).toContain('"q": "halves"');
    const meta = detail().locator('[data-part="trace-metadata"]');
    expect(await meta.innerText()).toContain('"turn": 3');
    await detail()
      .getByLabel(/Trace metadata/)
      .uncheck();
    await expect.poll(() => meta.count()).toBe(0);
    expect(await detail().locator('[data-tool="search_notes"]').count()).toBe(1);
  });

  it("Load more calls pages by the next offset and adds only the calls not yet shown", async () => {
    await page.goto(`${fake.origin}/admin/traces`);
    await page.locator('[data-conversation-id="c1"]').click();
    await expect.poll(() => detail().locator('[data-event="call"]').count()).toBe(2);
    // The page repeats a call already shown, as a page boundary that moved would.
    fake.once("GET", "/api/admin/traces/spans", (req) => {
      expect(req.query.offset).toBe("2");
      return { json: { spans: [SPANS[1], SPANS[2]] } };
    });
    await detail().getByRole("button", { name: "Load more calls" }).click();
    await expect.poll(() => detail().locator('[data-event="call"]').count()).toBe(3);
    expect(await detail().getByRole("button", { name: "Load more calls" }).count()).toBe(0);
    expect(await detail().locator('[data-event="message"]').count()).toBe(1);
  });
});

describe("the collector's uploads", () => {
  it("an uploaded transcript shows in the explorer, and its device in the sync health until it signs out", async () => {
    const lines = [
      JSON.stringify({
        type: "user",
        message: { role: "user", content: "Rename the helper" },
        timestamp: minutesAgo(5),
      }),
      JSON.stringify({
        type: "assistant",
        message: { role: "assistant", content: "Renamed it to [redacted]" },
        timestamp: minutesAgo(4),
      }),
    ];
    const answer = await fetch(`${fake.origin}/api/integrations/desktop/traces`, {
      method: "POST",
      headers: { "content-type": "application/json", authorization: `Bearer ${TOKEN}` },
      body: JSON.stringify({
        installation_key: "inst-7",
        name: "ada-laptop",
        platform: "linux",
        harness: "claude",
        session_id: "s-42",
        cwd: "/home/ada/proj",
        project_directory: "/home/ada/proj",
        sync_mode: "replace",
        redacted_content: `${lines.join("\n")}\n`,
        images: [],
        client_protocol: 3,
      }),
    });
    expect(answer.status).toBe(200);
    await page.goto(`${fake.origin}/admin/traces`);
    await page.locator('[data-conversation-id="coding-claude-s-42"]').click();
    await expect
      .poll(() => detail().locator('[data-event="message"]').allInnerTexts())
      .toEqual([expect.stringContaining("Rename the helper"), expect.stringContaining("Renamed it to [redacted]")]);

    await page.goto(`${fake.origin}/admin/trace-sync`);
    const devices = page.getByRole("region", { name: "Devices table" });
    await devices.getByText("ada-laptop (linux)").waitFor();
    expect(await page.locator('[data-part="tiles"]').innerText()).toMatch(
      /Copied sessions\s*1\s*Copied in 24h\s*1\s*Last copy\s*just now/,
    );
    traces.revokeDevice("inst-7");
    await page.getByRole("button", { name: "Refresh" }).click();
    await devices.getByText("ada-laptop (linux), signed out").waitFor();
  });
});

describe("a learning path's author jobs", () => {
  it("a running job is stopped with its run id, then may resume; a refused action says so and keeps the job", async () => {
    await page.goto(`${fake.origin}/admin/traces`);
    await page.getByLabel("Activity type").selectOption("path");
    await page.getByLabel(/^Open an exact conversation/).fill("p1");
    await page.getByLabel(/^Open an exact conversation/).press("Enter");
    const jobs = detail().locator('[data-part="author-jobs"]');
    const one = jobs.locator('[data-job="j1"]');
    await one.getByRole("button", { name: "Stop run" }).waitFor();
    expect(await jobs.locator('[data-job="j2"]').innerText()).toMatch(/Complete$/);
    expect(await jobs.locator('[data-job="j2"]').getByRole("button").count()).toBe(0);

    fake.once("POST", "/api/admin/traces/lp4-jobs/j1/stop", { status: 500, json: {} });
    await one.getByRole("button", { name: "Stop run" }).click();
    await jobs.getByRole("alert").filter({ hasText: "Failed to stop the author job." }).waitFor();
    await one.getByRole("button", { name: "Stop run" }).click();
    await one.getByRole("button", { name: "Allow resume" }).waitFor();
    expect(await one.locator('[data-part="job-status"]').innerText()).toBe("Stopped");
    const stops = fake.requests("POST", "/api/admin/traces/lp4-jobs/j1/stop");
    expect(JSON.parse(stops.at(-1)!.body)).toEqual({ run_id: "run-7" });
    await one.getByRole("button", { name: "Allow resume" }).click();
    await expect.poll(() => one.locator('[data-part="job-status"]').innerText()).toBe("Interrupted");
    expect(await one.getByRole("button").count()).toBe(0);
  });
});
