/**
 * A stand-in for the desktop shell's bridge, installed as the page's global for unit tests. It
 * records every command, emit, listen and unlisten in one ordered log, answers commands from
 * `answers` (null otherwise), and lets the test fire events at the listeners. With `roundTrip`,
 * a listener is heard only after a later task, as in the shell, where it counts once the native
 * side has answered the "listen" command; an unlisten drops it at once.
 */
type Handler = (event: { event: string; payload: unknown }) => void;

export interface TestShell {
  log: string[];
  fire(event: string, payload?: unknown): void;
  listening(event: string): number;
}

export function installTestShell(options: { answers?: Record<string, unknown>; roundTrip?: boolean } = {}): TestShell {
  const log: string[] = [];
  const handlers = new Map<string, Set<Handler>>();
  const answers = options.answers ?? {};
  const ipc = {
    platform: { platform: "linux" },
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      if (cmd === "plugin:event|emit") log.push(`emit ${String(args.event)} ${JSON.stringify(args.payload)}`);
      else log.push(`${cmd} ${JSON.stringify(args)}`);
      return Promise.resolve(cmd in answers ? answers[cmd] : null);
    },
    listen: (event: string, handler: Handler) => {
      log.push(`listen ${event}`);
      let active = true;
      const add = () => {
        if (!active) return;
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event)!.add(handler);
      };
      const stop = () => {
        if (!active) return;
        active = false;
        log.push(`unlisten ${event}`);
        handlers.get(event)?.delete(handler);
      };
      if (!options.roundTrip) {
        add();
        return Promise.resolve(stop);
      }
      return new Promise<() => void>((resolve) =>
        setTimeout(() => {
          add();
          resolve(stop);
        }, 0),
      );
    },
  };
  (window as unknown as { __ORRIVALE_IPC__?: unknown }).__ORRIVALE_IPC__ = ipc;
  return {
    log,
    fire: (event, payload = null) => [...(handlers.get(event) ?? [])].forEach((h) => h({ event, payload })),
    listening: (event) => handlers.get(event)?.size ?? 0,
  };
}

export function removeTestShell(): void {
  delete (window as unknown as { __ORRIVALE_IPC__?: unknown }).__ORRIVALE_IPC__;
}
