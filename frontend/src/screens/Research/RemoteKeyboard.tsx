/**
 * Typing into the remote browser: while the user has a session or control, the page long-polls
 * the service for whether the remote page waits for text, and shows a field whose text goes to
 * the remote page through the type call. Each wait carries the state the page knows, so the
 * service answers when it changes.
 */
import { useEffect, useId, useState } from "react";
import { apiJson } from "../../lib/core/api";
import type { ControlHandle } from "../../lib/research";
import { Button } from "../../ui/Button";

const RETRY_MS = 2000;

export function RemoteKeyboard({ path, handle }: { path: string; handle: ControlHandle | null }) {
  const [typing, setTyping] = useState(false);
  const [value, setValue] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inputId = useId();
  const key = handle ? `${handle.version}:${handle.connection_id}:${handle.connection_version}` : "";

  useEffect(() => {
    if (!handle) {
      setTyping(false);
      return;
    }
    const stop = new AbortController();
    let known = false;
    let timer: number | null = null;
    const wait = () => {
      apiJson<{ typing?: unknown }>(`${path}/browser/typing`, {
        method: "POST",
        json: { ...handle, typing: known },
        signal: stop.signal,
        redirectOn401: false,
      }).then(
        (answer) => {
          if (stop.signal.aborted) return;
          known = answer?.typing === true;
          setTyping(known);
          wait();
        },
        () => {
          if (!stop.signal.aborted) timer = window.setTimeout(wait, RETRY_MS);
        },
      );
    };
    wait();
    return () => {
      stop.abort();
      if (timer !== null) window.clearTimeout(timer);
    };
    // The handle's fields are its identity; a new object with the same fields is the same handle.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path, key]);

  if (!handle || !typing) return null;
  const send = async (enter: boolean) => {
    if (sending || (!value && !enter)) return;
    setSending(true);
    setError(null);
    try {
      await apiJson(`${path}/browser/type`, {
        method: "POST",
        json: { ...handle, text: value, enter },
        redirectOn401: false,
      });
      setValue("");
    } catch (failure) {
      setError(failure instanceof Error && failure.message.trim() ? failure.message : "That text didn't go through.");
    } finally {
      setSending(false);
    }
  };
  return (
    <form
      data-component="RemoteKeyboard"
      className="flex flex-col gap-1.5"
      onSubmit={(event) => {
        event.preventDefault();
        void send(true);
      }}
    >
      <label htmlFor={inputId} className="type-label-sm">
        Type into the page
      </label>
      <div className="flex gap-2">
        <input
          id={inputId}
          value={value}
          autoComplete="off"
          autoCapitalize="off"
          spellCheck={false}
          disabled={sending}
          onChange={(e) => setValue(e.target.value)}
          className="min-w-0 flex-1 rounded-md border border-(--color-input-border) bg-(--color-input-bg) p-2 text-(--color-input-text)"
        />
        <Button
          type="button"
          size="sm"
          variant="secondary"
          disabled={sending || !value}
          onClick={() => void send(false)}
        >
          Type
        </Button>
        <Button type="submit" size="sm" disabled={sending}>
          Enter
        </Button>
      </div>
      {error && <p role="alert">{error}</p>}
    </form>
  );
}
