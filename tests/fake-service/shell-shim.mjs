// Stands in for the desktop shell's bridge in browser tests. It injects the same global the shell
// injects (`window.__ORRIVALE_IPC__`, frozen, top frame only, with `invoke`, `listen` and a frozen
// `platform` record), records every command with the window it came from, answers from a
// per-test table, and relays events between the pages of one browser context the way the shell
// relays them between its windows.
//
//   const shell = await installShellShim(context, { platform: "linux", answers: {
//     get_session_token: ({ url }) => "tok",
//     store_session_token: () => null,
//     enable_agent: () => { throw "Agent is off"; },      // rejects with the plain text
//   }});
//   ... shell.calls("get_session_token") ...

const BINDING = "__orrivaleShellShim";
const DOCUMENT_STARTED = "__document_started";

function labelOf(url) {
  let path = "";
  try {
    path = new URL(url).pathname;
  } catch {
    /* about:blank and the like */
  }
  if (path === "/island.html") return "agent-island";
  if (path === "/companion.html") return "cursor-companion";
  return "main";
}

function pageScript(platform) {
  return `(() => {
  if (window.top !== window) return;
  const path = location.pathname;
  const windowLabel = path === "/island.html" ? "agent-island" : path === "/companion.html" ? "cursor-companion" : "main";
  const binding = globalThis[${JSON.stringify(BINDING)}];
  const handlers = new Map();
  let nextId = 1;
  const call = async (cmd, args) => {
    const reply = await binding(cmd, args === undefined ? {} : args);
    if (!reply.ok) throw reply.error;
    return reply.value;
  };
  // A new document starts with no listeners, as in the shell, which forgets a window's listeners
  // when a load commits; a route change inside the document (history.pushState) keeps them.
  binding("${DOCUMENT_STARTED}", {});
  const ipc = Object.freeze({
    invoke: (cmd, args) => call(cmd, args),
    listen: async (event, handler, target) => {
      const id = nextId++;
      handlers.set(id, { event, handler });
      await call("plugin:event|listen", { event, handler: id, target: target || { kind: "Any" } });
      return () => {
        handlers.delete(id);
        call("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
      };
    },
    platform: Object.freeze({ platform: ${JSON.stringify(platform)} }),
    windowLabel,
    isDesktopShell: true,
    _dispatch: (event, ids, payload) => {
      for (const id of ids) {
        const entry = handlers.get(id);
        if (entry && entry.event === event) entry.handler({ event, id, payload });
      }
    },
  });
  Object.defineProperty(window, "__ORRIVALE_IPC__", { value: ipc, writable: false, configurable: false, enumerable: false });
})();`;
}

export async function installShellShim(context, options = {}) {
  const platform = options.platform ?? "linux";
  const answers = { ...(options.answers ?? {}) };
  const log = [];
  /** page -> [{ event, id, target }] */
  const listeners = new Map();

  function deliver(event, payload, label) {
    const jobs = [];
    for (const [page, list] of listeners) {
      if (page.isClosed()) continue;
      const pageLabel = labelOf(page.url());
      if (label && pageLabel !== label) continue;
      const ids = list
        .filter((l) => l.event === event)
        .filter((l) => !label || l.target.kind !== "AnyLabel" || l.target.label === label)
        .map((l) => l.id);
      if (ids.length === 0) continue;
      jobs.push(
        page
          .evaluate(([e, i, p]) => window.__ORRIVALE_IPC__._dispatch(e, i, p), [event, ids, payload ?? null])
          .catch(() => {}),
      );
    }
    return Promise.all(jobs);
  }

  function track(page) {
    if (listeners.has(page)) return;
    listeners.set(page, []);
    page.on("close", () => listeners.delete(page));
  }

  await context.exposeBinding(BINDING, async (source, cmd, args) => {
    const page = source.page;
    track(page);
    if (cmd === DOCUMENT_STARTED) {
      listeners.set(page, []);
      return { ok: true, value: null };
    }
    const entry = { cmd, args, label: labelOf(page.url()), url: page.url(), at: Date.now() };
    log.push(entry);
    try {
      switch (cmd) {
        case "plugin:event|listen":
          listeners.get(page).push({ event: args.event, id: args.handler, target: args.target ?? { kind: "Any" } });
          return { ok: true, value: args.handler };
        case "plugin:event|unlisten":
          listeners.set(page, listeners.get(page).filter((l) => !(l.event === args.event && l.id === args.eventId)));
          return { ok: true, value: null };
        case "plugin:event|emit":
          await deliver(args.event, args.payload);
          return { ok: true, value: null };
        case "plugin:event|emit_to":
          await deliver(args.event, args.payload, args.target?.label ?? args.label);
          return { ok: true, value: null };
        default: {
          const answer = answers[cmd];
          const value = typeof answer === "function" ? await answer(args, entry) : answer;
          return { ok: true, value: value ?? null };
        }
      }
    } catch (error) {
      return { ok: false, error: typeof error === "string" ? error : String(error?.message ?? error) };
    }
  });
  await context.addInitScript({ content: pageScript(platform) });

  return {
    /** Every command so far, or those of one name. */
    calls(cmd) {
      return log.filter((e) => !cmd || e.cmd === cmd);
    },
    /** Replaces one command's answer (a value, or a function of the arguments). */
    answer(cmd, value) {
      answers[cmd] = value;
    },
    /** Emits an event as the native side does: to every window, or to one by label. */
    emit(event, payload, label) {
      return deliver(event, payload, label);
    },
    clear() {
      log.length = 0;
    },
  };
}
