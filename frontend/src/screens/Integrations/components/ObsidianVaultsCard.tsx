import { useState, type FormEvent } from "react";
import { pickVaultFolder } from "../../../lib/integrations/client";
import type { Folder } from "../../../lib/integrations/records";
import { folderSyncLine } from "../../../lib/integrations/texts";
import { Button } from "../../../ui/Button";
import { Skeleton } from "../../../ui/Skeleton";
import { TextInput } from "../../../ui/fields/TextInput";
import { relativeTime } from "../../../ui/dates/relative-time";

export interface ObsidianVaultsCardProps {
  desktop: boolean;
  loading: boolean;
  busy: boolean;
  folders: Folder[];
  onConnect: (path: string) => Promise<boolean>;
  onDisconnect: (directory: string) => Promise<boolean>;
  onError: (text: string) => void;
}

/** The note folders this computer mirrors, and the form that adds one (desktop only). */
export function ObsidianVaultsCard({
  desktop,
  loading,
  busy,
  folders,
  onConnect,
  onDisconnect,
  onError,
}: ObsidianVaultsCardProps) {
  const [path, setPath] = useState("");
  const title = folders.length > 0 ? "Add another vault" : "Connect vault";

  const choose = async () => {
    try {
      const chosen = await pickVaultFolder();
      if (chosen) setPath(chosen);
    } catch (error) {
      onError(typeof error === "string" && error ? error : "Could not connect that folder.");
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !path.trim()) return;
    if (await onConnect(path)) setPath("");
  };

  return (
    <div data-component="ObsidianVaultsCard" className="flex flex-col gap-4">
      <p className="type-body-sm">
        Connect a vault on this computer. Pelloch can bring the right note into a lesson or pursuit while the Markdown
        stays in sync as you edit.
      </p>
      <div>
        <h3 className="type-label-md">What you get</h3>
        <p className="type-body-sm text-(--color-text-secondary)">
          Your notes become useful context, so ideas you captured earlier can reappear when they help you understand
          something now.
        </p>
      </div>
      {loading && folders.length === 0 ? (
        <Skeleton className="h-12 w-full" />
      ) : (
        folders.length > 0 && (
          <ul className="flex flex-col gap-2" aria-label="Connected vaults">
            {folders.map((folder) => (
              <li
                key={`${folder.device_id ?? ""}:${folder.directory}`}
                className="flex flex-wrap items-center gap-3 rounded-lg border border-(--color-border-subtle) p-3"
              >
                <div className="min-w-0 flex-1">
                  <p className="type-label-md">{folder.label ?? folder.directory}</p>
                  <p className="type-body-sm break-all text-(--color-text-secondary)">{folder.directory}</p>
                  <p className="type-body-xs text-(--color-text-tertiary)">
                    {folderSyncLine(folder, (iso) => relativeTime(iso))}
                  </p>
                </div>
                <Button
                  variant="secondary"
                  size="sm"
                  disabled={!desktop || busy}
                  aria-label={`Disconnect ${folder.label ?? folder.directory}`}
                  onClick={() => void onDisconnect(folder.directory)}
                >
                  Disconnect
                </Button>
              </li>
            ))}
          </ul>
        )
      )}
      {desktop ? (
        <form className="flex flex-col gap-2" onSubmit={(e) => void submit(e)} aria-labelledby="vault-form-title">
          <h3 id="vault-form-title" className="type-label-md">
            {title}
          </h3>
          <p className="type-body-sm text-(--color-text-secondary)">
            Each vault stays separate, and you can disconnect it without affecting the others.
          </p>
          <label htmlFor="vault-folder" className="type-label-sm">
            Vault folder
          </label>
          <TextInput
            id="vault-folder"
            value={path}
            placeholder="/Users/you/Documents/My vault"
            aria-describedby="vault-folder-caption"
            onChange={(e) => setPath(e.target.value)}
            trailing={
              <Button variant="ghost" size="xs" type="button" onClick={() => void choose()}>
                Choose
              </Button>
            }
          />
          <p id="vault-folder-caption" className="type-body-xs text-(--color-text-tertiary)">
            Choose the vault folder, not an individual note. Only this folder is mirrored.
          </p>
          <div>
            <Button type="submit" size="sm" disabled={busy || !path.trim()} loading={busy}>
              {title}
            </Button>
          </div>
        </form>
      ) : (
        <p className="type-body-sm text-(--color-text-secondary)">
          {folders.length > 0 ? "To add another vault, open" : "Open"} Orrivale for Mac and choose its folder. The web
          app can use notes already synced, but browsers cannot read folders on your computer.
        </p>
      )}
    </div>
  );
}
