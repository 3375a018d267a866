/** The single calls of a breakdown row, and one call's card with its payloads and cache check. */
import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import {
  loadCacheCheck,
  loadCall,
  loadCalls,
  type CacheVerdict,
  type CallScope,
  type LlmCall,
} from "../../lib/admin/llm-calls";
import { Button } from "../../ui/Button";
import { PayloadText } from "../AdminTraces/PayloadText";

type Loaded<T> = { state: "loading" } | { state: "failed" } | { state: "ready"; value: T };

function useLoaded<T>(load: (signal: AbortSignal) => Promise<T>, key: string): Loaded<T> {
  const [loaded, setLoaded] = useState<Loaded<T>>({ state: "loading" });
  useEffect(() => {
    const abort = new AbortController();
    setLoaded({ state: "loading" });
    load(abort.signal).then(
      (value) => setLoaded({ state: "ready", value }),
      () => !abort.signal.aborted && setLoaded({ state: "failed" }),
    );
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `key` names what is loaded
  }, [key]);
  return loaded;
}

const when = (iso: string) => {
  const d = new Date(iso);
  return Number.isFinite(d.getTime())
    ? d.toLocaleString("en-US", { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" })
    : iso;
};
const usd = (n: number) => `$${n.toFixed(4)}`;

export function AdminLlmCallCard({ callId, onClose }: { callId: string; onClose: () => void }) {
  const call = useLoaded<LlmCall>((signal) => loadCall(callId, signal), callId);
  const cache = useLoaded<CacheVerdict>((signal) => loadCacheCheck(callId, signal), callId);
  return (
    <article
      data-component="AdminLlmCallCard"
      aria-label={`Call ${callId}`}
      className="flex flex-col gap-2 rounded border border-(--color-border-default) p-3"
    >
      <div className="flex items-center gap-2">
        <h3 className="type-label-md">Call {callId}</h3>
        <Button size="xs" variant="ghost" className="ml-auto" onClick={onClose}>
          Close
        </Button>
      </div>
      {call.state === "loading" && <p className="type-body-sm">Loading…</p>}
      {call.state === "failed" && (
        <p role="alert" className="type-body-sm">
          The trace couldn&apos;t be loaded
        </p>
      )}
      {call.state === "ready" && (
        <>
          <p className="type-body-sm" data-part="call-figures">
            {when(call.value.at)} · {call.value.task} · {call.value.model} · {usd(call.value.cost)} ·{" "}
            {call.value.inputTokens.toLocaleString("en-US")} in, {call.value.outputTokens.toLocaleString("en-US")} out
            {call.value.cacheReadTokens
              ? `, ${call.value.cacheReadTokens.toLocaleString("en-US")} read from cache`
              : ""}
          </p>
          <h4 className="type-label-sm">Request</h4>
          <PayloadText value={call.value.request ?? null} />
          <h4 className="type-label-sm">Response</h4>
          <PayloadText value={call.value.response ?? null} />
          {call.value.traceId && (
            <Link
              to={`/admin/traces?trace=${encodeURIComponent(call.value.traceId)}`}
              className="type-body-sm text-(--color-text-link)"
            >
              Open the whole trace
            </Link>
          )}
        </>
      )}
      <section aria-label="Prompt cache" data-part="cache-check" className="flex flex-col gap-1">
        {cache.state === "failed" && <p className="type-body-sm">The cache check couldn&apos;t be loaded</p>}
        {cache.state === "ready" && (
          <>
            <p className="type-label-sm">{cache.value.title}</p>
            {cache.value.lines.map((line) => (
              <p key={line} className="type-body-sm">
                {line}
              </p>
            ))}
          </>
        )}
      </section>
    </article>
  );
}

/** The calls of one breakdown row in the range, newest first; one opens in its card. */
export function CallList({ title, scope, onClose }: { title: string; scope: CallScope; onClose: () => void }) {
  const key = JSON.stringify(scope);
  const calls = useLoaded<LlmCall[]>((signal) => loadCalls(scope, signal), key);
  const [open, setOpen] = useState<string | null>(null);
  useEffect(() => setOpen(null), [key]);
  return (
    <section aria-label={`Calls of ${title}`} data-part="call-list" className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <h2 className="type-label-md">Calls of {title}</h2>
        <Button size="xs" variant="ghost" className="ml-auto" onClick={onClose}>
          Close calls
        </Button>
      </div>
      {calls.state === "failed" && (
        <p role="alert" className="type-body-sm">
          Calls couldn&apos;t be loaded
        </p>
      )}
      {calls.state === "ready" && calls.value.length === 0 && <p className="type-body-sm">No calls here.</p>}
      {calls.state === "ready" && calls.value.length > 0 && (
        <ul className="type-body-sm flex flex-col gap-1">
          {calls.value.map((c) => (
            <li key={c.id} data-call={c.id}>
              <button
                type="button"
                aria-expanded={open === c.id}
                className="text-left text-(--color-text-link) underline-offset-2 hover:underline"
                onClick={() => setOpen(open === c.id ? null : c.id)}
              >
                {when(c.at)} · {c.task} · {c.model} · {usd(c.cost)}
              </button>
              {open === c.id && <AdminLlmCallCard callId={c.id} onClose={() => setOpen(null)} />}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
