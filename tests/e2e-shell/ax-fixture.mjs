// The GTK fixture of the accessibility tests (tests/x11-ax/ax_fixture.cpp), run by an end-to-end
// session.
import assert from "node:assert/strict";
import { waitUntil } from "./harness.mjs";
import { ChildProcess } from "./processes.mjs";

// Buttons "Export" and "Save As" over a focused entry; prints "ready <window> <pid> <export x y w h>" in
// root pixels, then "opened" for each "open" it is sent.
export class AxFixture {
  constructor(session, args) {
    this.lines = [];
    this.process = session.track(
      new ChildProcess("ax fixture", session.config.axFixture, args, {
        env: session.env,
        stdio: ["pipe", "pipe", "pipe"],
        readStdout: true,
      }),
    );
    let buffer = "";
    this.process.child.stdout.on("data", (chunk) => {
      buffer += chunk.toString("utf8");
      for (let end; (end = buffer.indexOf("\n")) >= 0; buffer = buffer.slice(end + 1)) this.lines.push(buffer.slice(0, end));
    });
  }

  line(what) {
    return waitUntil(() => this.lines.shift(), what, { timeoutMs: 15_000, intervalMs: 20 });
  }

  async ready() {
    const [word, window, pid, x, y, w, h] = (await this.line("the fixture window")).split(" ");
    assert.equal(word, "ready");
    return { window: Number(window), pid: Number(pid), exportButton: { x: +x, y: +y, w: +w, h: +h } };
  }

  async open() {
    this.process.child.stdin.write("open\n");
    assert.equal(await this.line("the fixture's second window"), "opened");
  }
}
