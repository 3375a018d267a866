// The collector inside the running product, against the service's model mode: a home folder with
// a transcript of every coding agent the collector reads and a note folder, signed in through the
// page's bridge. The model must end up holding exactly the redacted transcripts, and later passes,
// appends and a crash in the middle of an upload must neither lose nor repeat anything.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { sleep, startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "collector", "41c2"].join("-");
const TRACES = "/api/integrations/desktop/traces";
const SOURCES = "/api/integrations/desktop/sources";
const UPLOADS = new Set([TRACES, "/api/integrations/desktop/trace-images", "/api/integrations/desktop/folder-files"]);

/** Dates a file `age` seconds back: past the collector's quiet period without waiting it out. */
function age(path, seconds) {
  const when = Date.now() / 1000 - seconds;
  utimesSync(path, when, when);
}

const key = (t) => `${t.harness}/${t.session_id}`;

function heldByKey(state) {
  return Object.fromEntries(state.transcripts.map((t) => [key(t), t]));
}

/** Asks the product for a pass through the page and waits until it has ended. */
async function syncPass(session, page) {
  const { requests } = await session.model.state();
  const listed = requests.filter((r) => r.path === SOURCES).length;
  assert.equal(await page.invoke("trigger_local_integration_sync", { url: session.backendUrl }), null);
  await waitUntil(
    async () => (await session.model.state()).requests.filter((r) => r.path === SOURCES).length > listed,
    "the pass to ask for the source list",
  );
  return quiet(session);
}

/** Waits until the model has seen no request for a while; returns its state. */
async function quiet(session, ms = 1500) {
  let last = -1;
  for (;;) {
    const state = await session.model.state();
    if (state.requests.length === last) return state;
    last = state.requests.length;
    await sleep(ms);
  }
}

function assertEveryLineIsJson(content, where) {
  const lines = content.split("\n");
  assert.equal(lines.pop(), "", `${where} does not end with a line feed`);
  for (const [n, line] of lines.entries()) {
    assert.doesNotThrow(() => JSON.parse(line), `${where}, line ${n + 1} is not JSON: ${line}`);
  }
}

async function openSignedIn(session) {
  await session.launch();
  const page = await session.page();
  await page.invoke("store_session_token", { url: session.backendUrl, token: TOKEN });
  return page;
}

test("the collector of the running product uploads, appends and survives a crash against the model service", async (t) => {
  const session = await startSession({ name: "collector", model: true });
  t.after(() => session.stop());

  const project = join(session.scratch, "work", "project");
  const notes = join(session.home, "notes");
  const manifest = JSON.parse(
    execFileSync(session.config.traceFixture, [session.home, session.dataHome, project, notes], { encoding: "utf8" }),
  );
  await session.model.setSources({
    device_id: "device-e2e",
    coding_projects: [{ directory: project, project_directory: project }],
    folders: [{ id: "folder-notes", directory: notes }],
  });
  const expected = Object.fromEntries(manifest.transcripts.map((m) => [key(m), m]));
  let page = await openSignedIn(session);

  await t.test("a first pass sends every transcript and note redacted, with images apart", async () => {
    assert.equal(await page.invoke("trigger_local_integration_sync", { url: session.backendUrl }), null);
    await waitUntil(
      async () => {
        const state = await session.model.state();
        return state.transcripts.length >= manifest.transcripts.length &&
          Object.keys(state.folders[notes] ?? {}).length >= Object.keys(manifest.folder.files).length;
      },
      "the model to hold every transcript and note",
      { timeoutMs: 30_000 },
    );
    const state = await quiet(session);

    assert.deepEqual(state.faults, []);
    const held = heldByKey(state);
    assert.deepEqual(Object.keys(held).sort(), Object.keys(expected).sort());
    for (const [name, want] of Object.entries(expected)) {
      assert.equal(held[name].content, want.expected, `${name} is not held as its redacted text`);
      assertEveryLineIsJson(held[name].content, name);
    }
    const notesHeld = Object.fromEntries(Object.entries(state.folders[notes]).map(([p, f]) => [p, f.content]));
    assert.deepEqual(notesHeld, manifest.folder.files);

    // Whatever the redaction rules make of a line, no planted secret reached the service.
    const everything = JSON.stringify(state.requests);
    for (const secret of manifest.secrets) assert.ok(!everything.includes(secret), `a planted secret was uploaded: ${secret}`);

    // Each inline image went up once by itself; the transcript names it by digest only.
    const images = manifest.transcripts.flatMap((m) => m.images);
    assert.ok(images.length > 0);
    for (const sha of images) assert.equal(state.images[sha], 1, `image ${sha} uploaded ${state.images[sha] ?? 0} times`);
    for (const t of Object.values(held)) assert.ok(!t.content.includes("iVBORw0KGgo"), `${key(t)} still holds image bytes`);

    for (const r of state.requests) assert.equal(r.authorization, `Bearer ${TOKEN}`, `${r.path} was not signed`);
  });

  await t.test("a second pass with nothing changed sends nothing but the source list", async () => {
    const before = await quiet(session);
    const after = await syncPass(session, page);
    const sent = after.requests.slice(before.requests.length).map((r) => r.path);
    assert.deepEqual(sent.filter((p) => UPLOADS.has(p)), [], `the pass sent ${sent.join(", ")}`);
    assert.deepEqual(heldByKey(after), heldByKey(before));
  });

  await t.test("lines appended while the product runs go up as an append from the held size", async () => {
    const grown = manifest.append;
    const name = `claude_code/${grown.session_id}`;
    const settled = await quiet(session);
    const before = heldByKey(settled)[name];
    appendFileSync(grown.path, grown.text);
    age(grown.path, 30);

    const state = await syncPass(session, page);
    const chunks = state.requests.slice(settled.requests.length).filter((r) => r.path === TRACES);
    // One chunk, straight from the append base: not a replace that the service has to refuse first.
    assert.deepEqual(chunks.map((c) => [c.body.session_id, c.body.sync_mode]), [[grown.session_id, "append"]]);
    const last = chunks[0].body;
    assert.equal(last.base_source_size, before.size);
    assert.equal(last.base_source_fingerprint, before.fingerprint);
    assert.equal(last.redacted_content, grown.expected);
    for (const secret of manifest.secrets) assert.ok(!JSON.stringify(chunks).includes(secret), `a planted secret was uploaded: ${secret}`);
    assert.equal(heldByKey(state)[name].content, expected[name].expected + grown.expected);
    expected[name] = { ...expected[name], expected: expected[name].expected + grown.expected };
    assert.deepEqual(state.faults, []);
  });

  // Killed while the service waits on a chunk it has not taken, or has taken but not answered:
  // after a restart the model holds the transcript once, whole, and everything else unchanged.
  for (const when of ["before", "after"]) {
    await t.test(`killed while an upload waits ${when} the service takes it, a restart loses and repeats nothing`, async () => {
      const sessionId = `crash-${when}`;
      const file = join(session.home, ".claude/projects/-e2e-project", `${sessionId}.jsonl`);
      const lines = Array.from({ length: 40 }, (_, n) =>
        JSON.stringify({ type: "user", cwd: project, n, message: { role: "user", content: `line ${n} of ${sessionId}` } }),
      );
      const text = `${lines.join("\n")}\n`;
      writeFileSync(file, text);
      age(file, 60);
      const before = heldByKey(await quiet(session));

      await session.model.hold(when);
      assert.equal(await page.invoke("trigger_local_integration_sync", { url: session.backendUrl }), null);
      await waitUntil(async () => (await session.model.held()) === 1, "the upload to reach the service", { timeoutMs: 30_000 });
      await session.kill("SIGKILL");
      await session.model.release();

      page = await openSignedIn(session);
      const name = `claude_code/${sessionId}`;
      await waitUntil(
        async () => heldByKey(await session.model.state())[name],
        "the restarted product to bring the transcript up",
      );
      // The restarted product's own pass may still be going; a request during a pass is dropped.
      await quiet(session);
      await syncPass(session, page);
      const state = await syncPass(session, page);

      assert.deepEqual(state.faults, []);
      const held = heldByKey(state);
      assert.equal(held[name].content, text, `${name} is not held exactly once`);
      assert.equal(held[name].size, Buffer.byteLength(text));
      for (const [other, was] of Object.entries(before)) assert.equal(held[other].content, was.content, `${other} changed`);
      assert.deepEqual(Object.keys(held).sort(), [...Object.keys(before), name].sort());
    });
  }

  // Killed while the second of three chunks waits: the restarted product goes on from the first
  // chunk the service accepted, so only the chunk in flight is sent again.
  await t.test("killed in the middle of a transcript of three chunks, a restart sends only the chunk in flight again", async () => {
    const sessionId = "crash-long";
    const file = join(session.home, ".claude/projects/-e2e-project", `${sessionId}.jsonl`);
    const output = "cargo test -- --nocapture: ok, naïve façade → 日本語 ✓ ".repeat(20);
    const lines = [];
    for (let n = 0, size = 0; size < 20_000_000; n++) {
      const line = `${JSON.stringify({ type: "user", cwd: project, n, toolUseResult: { stdout: `${n}: ${output}` } })}\n`;
      lines.push(line);
      size += Buffer.byteLength(line);
    }
    const text = lines.join("");
    const before = heldByKey(await quiet(session));
    // Held before the file is there: a pass the product starts by itself may take it at once.
    await session.model.hold("before", 1);
    writeFileSync(file, text);
    age(file, 60);
    // Asked again until the chunk is held: an ask that meets a pass already going (one the
    // product began by itself before the file was there) is dropped.
    await waitUntil(
      async () => {
        if ((await session.model.held()) === 1) return true;
        assert.equal(await page.invoke("trigger_local_integration_sync", { url: session.backendUrl }), null);
        return false;
      },
      "the second chunk to reach the service",
      { timeoutMs: 60_000, intervalMs: 1000 },
    );
    await session.kill("SIGKILL");
    await session.model.release();
    const killed = await session.model.state();
    const chunkOf = (r) => `${r.body.base_source_size ?? 0}-${r.body.source_size}`;
    const ours = (requests) => requests.filter((r) => r.path === TRACES && r.body.session_id === sessionId);
    const sentBefore = ours(killed.requests);
    assert.equal(sentBefore.length, 2, "the killed pass sent the first chunk and the held second one");

    page = await openSignedIn(session);
    const name = `claude_code/${sessionId}`;
    await waitUntil(
      async () => heldByKey(await session.model.state())[name]?.size === Buffer.byteLength(text),
      "the restarted product to bring the whole transcript up",
      { timeoutMs: 60_000 },
    );
    const state = await quiet(session);

    const after = ours(state.requests.slice(killed.requests.length));
    assert.ok(after.every((r) => r.body.sync_mode === "append"), `after the restart: ${after.map((r) => r.body.sync_mode)}`);
    const again = after.map(chunkOf).filter((c) => sentBefore.map(chunkOf).includes(c));
    assert.deepEqual(again, [chunkOf(sentBefore[1])], "only the chunk in flight went up again");
    assert.deepEqual(state.faults, []);
    const held = heldByKey(state);
    assert.ok(held[name].content === text, `${name} is not held byte for byte`);
    for (const [other, was] of Object.entries(before)) assert.equal(held[other].content, was.content, `${other} changed`);
  });
});
