// Where the interface's caught crashes go. Error reporting and analytics register a sink once
// they are configured and started; while none is, a crash is only written to the console.

export type CrashSink = (error: unknown, context: Record<string, unknown>) => void;

const sinks = new Set<CrashSink>();

export function addCrashSink(sink: CrashSink): () => void {
  sinks.add(sink);
  return () => sinks.delete(sink);
}

export function reportCrash(error: unknown, context: Record<string, unknown> = {}): void {
  if (sinks.size === 0) {
    console.error("[orrivale] caught crash", error, context);
    return;
  }
  for (const sink of sinks) {
    try {
      sink(error, context);
    } catch {
      /* a failing sink never breaks the page */
    }
  }
}
