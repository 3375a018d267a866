import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import {
  communityPeople,
  newMessageRows,
  personName,
  RECIPIENT_QUERY_MIN,
  searchDmRecipients,
  startDmConversation,
  typedHandle,
  type DmRecipient,
  type NewMessageRow,
} from "../../lib/dm";
import { Avatar } from "../../ui/avatars/Avatar";
import { Modal } from "../../ui/overlays/Modal";

/** People are looked up this long after typing stops. */
export const RECIPIENT_SEARCH_DELAY_MS = 200;
/**
 * "New message": find a person (a member of one of the viewer's groups, someone the service
 * finds, or a typed handle) and open the conversation with them; the assistant's own entry, when
 * offered, starts a fresh chat with the assistant instead.
 */
export function NewMessageDialog({
  onClose,
  viewerId,
  offerAssistant = true,
}: {
  onClose(): void;
  viewerId: string | null;
  offerAssistant?: boolean;
}) {
  const navigate = useNavigate();
  const field = useRef<HTMLInputElement | null>(null);
  const [query, setQuery] = useState("");
  const [found, setFound] = useState<DmRecipient[]>([]);
  const [selected, setSelected] = useState(-1);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [members, setMembers] = useState<DmRecipient[]>([]);
  const handle = typedHandle(query);

  useEffect(() => {
    let live = true;
    void communityPeople().then((people) => live && setMembers(people));
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (handle.length < RECIPIENT_QUERY_MIN) {
      setFound([]);
      return;
    }
    const abort = new AbortController();
    const timer = window.setTimeout(() => {
      searchDmRecipients(handle, abort.signal)
        .then((people) => setFound(people))
        .catch(() => {});
    }, RECIPIENT_SEARCH_DELAY_MS);
    return () => {
      window.clearTimeout(timer);
      abort.abort();
    };
  }, [handle]);

  const shownRows = newMessageRows({ query, viewerId, offerAssistant, members, found });
  const current = selected >= 0 && selected < shownRows.length ? selected : -1;

  const open = async (row: NewMessageRow | null) => {
    if (busy) return;
    const target = row ?? (handle ? ({ kind: "handle", handle } as NewMessageRow) : null);
    if (!target) return;
    if (target.kind === "assistant") {
      onClose();
      void navigate("/chat?new=1");
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const c = await startDmConversation(
        target.kind === "person" ? { recipient_id: target.person.id } : { recipient_username: target.handle },
      );
      onClose();
      void navigate(`/chat/dm/${encodePathSegment(c.id)}`);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : "Could not start the conversation.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal open onClose={onClose} id="dm-new-message" title="New message" initialFocus={field}>
      <div data-component="NewMessageDialog" className="flex flex-col gap-2">
        <label htmlFor="dm-new-message-field" className="sr-only">
          Search people or enter a @handle
        </label>
        <input
          ref={field}
          id="dm-new-message-field"
          role="combobox"
          aria-expanded={shownRows.length > 0}
          aria-controls="dm-new-message-rows"
          aria-activedescendant={current >= 0 ? `dm-new-message-row-${current}` : undefined}
          placeholder="Search people or enter a @handle"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setSelected(-1);
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown" || e.key === "ArrowUp") {
              e.preventDefault();
              if (shownRows.length === 0) return;
              const step = e.key === "ArrowDown" ? 1 : -1;
              setSelected((s) =>
                s < 0 ? (step > 0 ? 0 : shownRows.length - 1) : (s + step + shownRows.length) % shownRows.length,
              );
            } else if (e.key === "Enter") {
              e.preventDefault();
              void open(current >= 0 ? shownRows[current]! : null);
            }
          }}
          className="type-body-sm rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-3 py-2"
        />
        <ul id="dm-new-message-rows" role="listbox" aria-label="People" className="flex flex-col">
          {shownRows.map((row, i) => (
            <li
              key={row.kind === "handle" ? `@${row.handle}` : row.person.id}
              id={`dm-new-message-row-${i}`}
              role="option"
              aria-selected={i === current}
              onClick={() => void open(row)}
              className={`type-body-sm flex cursor-pointer items-center gap-2 rounded-lg px-2 py-1.5 ${
                i === current ? "bg-(--color-background-secondary)" : ""
              }`}
            >
              {row.kind !== "handle" ? (
                <>
                  <Avatar
                    name={personName(row.person)}
                    src={row.person.avatar_url ?? null}
                    userId={row.person.id}
                    size="xs"
                  />
                  <span className="min-w-0 flex-1 truncate">{personName(row.person)}</span>
                  {row.person.username && (
                    <span className="type-body-xs text-(--color-text-secondary)">@{row.person.username}</span>
                  )}
                </>
              ) : (
                <span>Message @{row.handle}</span>
              )}
            </li>
          ))}
        </ul>
        {error && (
          <p role="alert" className="type-body-xs">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
