import { useEffect, useState } from "react";
import {
  getPathPublication,
  listCommunities,
  listPathPublications,
  savePathPublication,
} from "../../../lib/communities";
import type { Community } from "../../../lib/communities";
import { Button } from "../../../ui/Button";
import { Modal } from "../../../ui/overlays/Modal";
import { PhoneSheet } from "../../../ui/overlays/PhoneSheet";

type Loaded =
  { state: "loading" } | { state: "failed"; message: string } | { state: "open"; groups: Community[]; saved: string[] };

const idsOf = (answer: unknown): string[] => {
  const ids = (answer as { community_ids?: unknown } | undefined)?.community_ids;
  return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === "string") : [];
};

const sameSet = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((id) => b.includes(id));

const memberText = (count: number | undefined) => (count === 1 ? "1 member" : `${count ?? 0} members`);

/** What is put in front of groups: a path at its version, or a pursuit (version "pursuit"). */
export interface PublishSubject {
  id: string;
  kind: "path" | "pursuit";
  version: number | string;
}

/** "Share to a group": the groups the user is in, as toggles, and the item published to the chosen ones. */
export function PublishDialog({
  path,
  open,
  onClose,
  phone = false,
}: {
  path: PublishSubject;
  open: boolean;
  onClose: () => void;
  phone?: boolean;
}) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [chosen, setChosen] = useState<string[]>([]);
  const [busy, setBusy] = useState<"share" | "remove" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { version } = path;

  useEffect(() => {
    if (!open) return;
    let live = true;
    setLoaded({ state: "loading" });
    setError(null);
    Promise.all([listCommunities(), getPathPublication(path.id, version)]).then(
      ([groups, publication]) => {
        if (!live) return;
        const active = groups.filter((g) => g.membership_status === "active");
        // Groups the user has left since are not kept selected.
        const saved = idsOf(publication).filter((id) => active.some((g) => g.id === id));
        setLoaded({ state: "open", groups: active, saved });
        setChosen(saved);
      },
      (e: unknown) =>
        live && setLoaded({ state: "failed", message: (e instanceof Error && e.message) || "Failed to load options." }),
    );
    return () => {
      live = false;
    };
  }, [open, path.id, version]);

  const save = (ids: string[], which: "share" | "remove") => {
    setBusy(which);
    setError(null);
    savePathPublication(path.id, { path_version: version, community_ids: ids }).then(
      () => {
        setBusy(null);
        void listPathPublications().catch(() => undefined);
        onClose();
      },
      () => {
        setBusy(null);
        setError(which === "share" ? "Failed to save." : "Failed to remove from all.");
      },
    );
  };

  let body;
  if (loaded.state === "loading") body = <p role="status">Loading your groups…</p>;
  else if (loaded.state === "failed")
    body = (
      <p role="alert" className="type-body-sm text-(--color-state-error-default)">
        {loaded.message}
      </p>
    );
  else if (loaded.groups.length === 0)
    body = (
      <p className="type-body-sm">
        {phone
          ? `You are not in a group yet. Join one to put this ${path.kind} in front of its members.`
          : `You are not part of any group yet. Join one to share this ${path.kind === "path" ? "learning path" : "pursuit"} with its members.`}
      </p>
    );
  else {
    const first = loaded.groups.find((g) => g.id === chosen[0]);
    body = (
      <div className="flex flex-col gap-3">
        <ul aria-label="Your groups" className="flex flex-col gap-1">
          {loaded.groups.map((g) => {
            const on = chosen.includes(g.id);
            return (
              <li key={g.id}>
                <button
                  type="button"
                  aria-pressed={on}
                  onClick={() => setChosen((before) => (on ? before.filter((id) => id !== g.id) : [...before, g.id]))}
                  className={`flex w-full items-center justify-between gap-3 rounded-lg border px-3 py-2 text-left ${
                    on ? "border-(--color-border-focus) bg-(--color-scrim-5)" : "border-(--color-divider-subtle)"
                  }`}
                >
                  <span className="type-body-md">{g.name ?? "Group"}</span>
                  <span className="type-body-xs text-(--color-text-secondary)">{memberText(g.member_count)}</span>
                </button>
              </li>
            );
          })}
        </ul>
        {first && (
          <p data-part="publish-summary" className="type-body-sm text-(--color-text-secondary)">
            {first.name ?? "Group"}
            {chosen.length > 1 ? ` and ${chosen.length - 1} more` : ""}
          </p>
        )}
        <div className="flex flex-wrap gap-2">
          <Button disabled={busy !== null || sameSet(chosen, loaded.saved)} onClick={() => save(chosen, "share")}>
            {busy === "share" ? "Sharing…" : "Share"}
          </Button>
          {loaded.saved.length > 0 && (
            <Button variant="ghost" disabled={busy !== null} onClick={() => save([], "remove")}>
              {busy === "remove" ? "Removing…" : phone ? "Remove from every group" : "Remove from all"}
            </Button>
          )}
        </div>
        {error && (
          <p role="alert" className="type-body-sm text-(--color-state-error-default)">
            {error}
          </p>
        )}
      </div>
    );
  }

  const content = <div data-component="PublishDialog">{body}</div>;
  if (phone)
    return (
      <PhoneSheet open={open} onClose={onClose} title="Share to a group">
        <div className="px-2">{content}</div>
      </PhoneSheet>
    );
  return (
    <Modal open={open} onClose={onClose} id={`${path.kind}-publish`} title="Share to a group">
      {content}
    </Modal>
  );
}
