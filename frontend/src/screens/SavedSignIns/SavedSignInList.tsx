/**
 * The list of saved sign-ins: the suggested sites first, then every other saved website. The
 * list owns no data; it shows `entries` and reports each save or removal through `onChange`.
 */
import { useState } from "react";
import {
  needsAttention,
  removeConfirmTexts,
  removeSignIn,
  REMOVE_FAILED,
  rowTitle,
  signInRows,
  statusLine,
  withEntry,
  withoutHost,
  type SavedSignIn,
  type SignInOwner,
  type SignInRow,
  type SiteId,
} from "../../lib/integrations/sign-ins";
import { failureText } from "../../lib/integrations/texts";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/icons/Icon";
import { ConfirmDialog } from "../../ui/overlays/ConfirmDialog";
import { SignInVault } from "./SignInVault";

export interface SavedSignInListProps {
  entries: readonly SavedSignIn[];
  onChange: (entries: SavedSignIn[]) => void;
  owner?: SignInOwner;
  /** Where the list lives (the user's own when absent). */
  base?: string;
  /** Shows only this host's row (and no "Add a website"). */
  onlyHost?: string | null;
}

const SITE_ICON: Record<SiteId, string> = { x: "x-logo", linkedin: "linkedin-logo", web: "globe" };

/** Which dialog is open: the vault for a row (null row: a new website), or the removal of a row. */
type Opened = { kind: "vault"; row: SignInRow | null } | { kind: "remove"; row: SignInRow } | null;

export function SavedSignInList({ entries, onChange, owner = "self", base, onlyHost = null }: SavedSignInListProps) {
  const [opened, setOpened] = useState<Opened>(null);
  const rows = signInRows(entries, onlyHost);
  const confirm = opened?.kind === "remove" ? removeConfirmTexts(opened.row.label, owner) : null;

  return (
    <div data-component="SavedSignInList" className="flex flex-col gap-2">
      <ul className="flex flex-col divide-y divide-(--color-divider-subtle)">
        {rows.map((row) => {
          const attention = needsAttention(row);
          return (
            <li key={row.host} data-sign-in-host={row.host} className="flex flex-wrap items-center gap-3 py-3">
              <Icon name={SITE_ICON[row.site]} size={20} />
              <div className="min-w-0 flex-1">
                <p className="type-body-md truncate">{rowTitle(row)}</p>
                <p
                  className={
                    attention
                      ? "type-body-sm flex items-center gap-1 text-(--color-state-warning-text,var(--color-text-primary))"
                      : "type-body-sm text-(--color-text-secondary)"
                  }
                >
                  {attention && <Icon name="warning" size={14} aria-hidden />}
                  {statusLine(row, owner)}
                </p>
              </div>
              <div className="flex gap-2">
                {row.entry ? (
                  <>
                    <Button size="sm" variant="secondary" onClick={() => setOpened({ kind: "vault", row })}>
                      {attention ? "Update" : "Change"}
                    </Button>
                    <Button size="sm" variant="ghost" onClick={() => setOpened({ kind: "remove", row })}>
                      Remove
                    </Button>
                  </>
                ) : (
                  <Button size="sm" variant="secondary" onClick={() => setOpened({ kind: "vault", row })}>
                    Add login
                  </Button>
                )}
              </div>
            </li>
          );
        })}
      </ul>
      {onlyHost === null && (
        <Button variant="ghost" className="self-start" onClick={() => setOpened({ kind: "vault", row: null })}>
          Add a website
        </Button>
      )}
      <SignInVault
        open={opened?.kind === "vault"}
        row={opened?.kind === "vault" ? opened.row : null}
        owner={owner}
        base={base}
        onClose={() => setOpened(null)}
        onSaved={(entry) => onChange(withEntry(entries, entry))}
      />
      <ConfirmDialog
        open={opened?.kind === "remove"}
        onClose={() => setOpened(null)}
        id="sign-in-remove"
        title={confirm?.title ?? ""}
        body={confirm?.body}
        confirmLabel="Remove"
        busyLabel="Removing…"
        onConfirm={async () => {
          if (opened?.kind !== "remove") return;
          try {
            await removeSignIn(opened.row.host, base);
          } catch (error) {
            throw new Error(failureText(error, REMOVE_FAILED), { cause: error });
          }
          onChange(withoutHost(entries, opened.row.host));
        }}
      />
    </div>
  );
}
