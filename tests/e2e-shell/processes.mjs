// Child processes of a harness session, each stopped by its own process id.
//
// A started process is remembered with its name; stop() ends it (SIGTERM, then SIGKILL after a
// grace period) together with every process it started itself (WebKit's web and network
// processes, the accessibility bus's daemon), found by their parent ids before the signal goes
// out. Nothing is ever ended by name.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The fields of /proc/<pid>/stat after the command name (which is parenthesised and may itself
// hold spaces or parentheses): [state, ppid, ...]; none when the process is gone.
function statFields(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  } catch {
    return undefined;
  }
}

/** The process ids below `pid`, children before grandchildren. */
export function descendants(pid) {
  return family(pid).map((p) => p.pid);
}

// The processes below `pid` with their start times, so that a process id the kernel has since
// given to another program is never signalled.
function family(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const fields = statFields(entry);
    if (!fields) continue;
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push({ pid: Number(entry), start: fields[19] });
  }
  const out = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of children.get(queue.shift()) ?? []) {
      out.push(child);
      queue.push(child.pid);
    }
  }
  return out;
}

/** Whether the process runs (a zombie has ended); with `start`, whether it is still that one. */
export function isAlive(pid, start) {
  const fields = statFields(pid);
  return fields !== undefined && fields[0] !== "Z" && (start === undefined || fields[19] === start);
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    /* already gone */
  }
}

/**
 * A started child. `output` collects what it writes to standard error (and standard output
 * unless the caller reads that itself); `exited` resolves with its status or signal.
 */
export class ChildProcess {
  constructor(name, command, args, options = {}) {
    this.name = name;
    this.output = "";
    this.child = spawn(command, args, {
      env: options.env ?? process.env,
      cwd: options.cwd,
      stdio: options.stdio ?? ["ignore", "pipe", "pipe"],
    });
    this.pid = this.child.pid;
    const keep = (chunk) => {
      this.output += chunk.toString("utf8");
      if (this.output.length > 1 << 20) this.output = this.output.slice(-(1 << 19));
    };
    if (!options.readStdout) this.child.stdout?.on("data", keep);
    this.child.stderr?.on("data", keep);
    this.exited = new Promise((resolve) => {
      this.child.on("exit", (code, sig) => resolve({ code, signal: sig }));
      this.child.on("error", (error) => resolve({ code: null, signal: null, error }));
    });
    this.status = undefined;
    this.exited.then((status) => {
      this.status = status;
    });
  }

  get running() {
    return this.status === undefined;
  }

  /** Ends the process and everything it started; SIGKILL after `graceMs`. */
  async stop({ signal: first = "SIGTERM", graceMs = 3000 } = {}) {
    // An ended child's id may belong to another program by now.
    if (!this.pid || !this.running) return this.exited;
    const children = family(this.pid);
    signal(this.pid, first);
    const ended = await Promise.race([this.exited.then(() => true), sleep(graceMs).then(() => false)]);
    if (!ended) signal(this.pid, "SIGKILL");
    await this.exited;
    // Children that outlive their parent (they notice its end only on their next read).
    const deadline = Date.now() + graceMs;
    for (const { pid, start } of children) {
      while (isAlive(pid, start) && Date.now() < deadline) await sleep(50);
      if (isAlive(pid, start)) signal(pid, "SIGKILL");
    }
    return this.exited;
  }
}

/** Resolves with the first line the stream writes (without the line feed). */
export function firstLine(stream, what, timeoutMs = 10_000) {
  return new Promise((resolve, reject) => {
    let buffer = "";
    const timer = setTimeout(() => reject(new Error(`${what}: no answer within ${timeoutMs} ms`)), timeoutMs);
    const onData = (chunk) => {
      buffer += chunk.toString("utf8");
      const end = buffer.indexOf("\n");
      if (end < 0) return;
      clearTimeout(timer);
      stream.off("data", onData);
      resolve(buffer.slice(0, end));
    };
    stream.on("data", onData);
    stream.on("end", () => {
      clearTimeout(timer);
      reject(new Error(`${what}: ended before it answered`));
    });
  });
}

/** Polls `probe` until it returns something truthy; rejects with `what` after `timeoutMs`. */
export async function waitUntil(probe, what, { timeoutMs = 20_000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${last ? ` (last error: ${last.message})` : ""}`);
    }
    await sleep(intervalMs);
  }
}

export { sleep };
