import { useEffect, useState, type ComponentProps } from "react";
import {
  appConnections,
  appVersions,
  connectionLine,
  HISTORY_FAILED,
  RESTORE_FAILED,
  restoreAppVersion,
  setConnectionKey,
  versionSummary,
  type AppConnection,
  type AppVersionEntry,
} from "../../../lib/apps";
import { Modal } from "../../../ui/overlays/Modal";
import { AppEditorsSetting } from "./AppEditorsSetting";
import { AppKeyForm, KEY_FAILED } from "./AppRoomBar";

interface Props {
  communityId: string;
  channelId: string;
  appName: string;
  activeVersion: number;
  /** Whether this member may put an earlier version back. */
  mayChange: boolean;
  /** Whether this member manages the app: the group's keys and who can change it. */
  manages: boolean;
  /** Who can change it, shown to those who manage it. */
  editors?: ComponentProps<typeof AppEditorsSetting>;
  nameOf: (id: string) => string;
  onClose: () => void;
}

const button = "type-label-sm rounded-full border border-(--color-border-default) px-3 py-1";

/** An app's history: its versions, with going back to one, and the services it reaches. */
export function AppVersionsDialog({
  communityId,
  channelId,
  appName,
  activeVersion,
  mayChange,
  manages,
  editors,
  nameOf,
  onClose,
}: Props) {
  const [versions, setVersions] = useState<AppVersionEntry[] | null>(null);
  const [connections, setConnections] = useState<AppConnection[]>([]);
  const [failed, setFailed] = useState<string | null>(null);
  const [busy, setBusy] = useState<number | null>(null);

  const load = () =>
    Promise.all([appVersions(communityId, channelId), appConnections(communityId, channelId)]).then(
      ([v, c]) => {
        setVersions(v);
        setConnections(c);
      },
      () => setFailed(HISTORY_FAILED),
    );
  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [communityId, channelId]);

  const restore = (version: number) => {
    setBusy(version);
    setFailed(null);
    restoreAppVersion(communityId, channelId, version).then(
      () => setBusy(null),
      () => {
        setBusy(null);
        setFailed(RESTORE_FAILED);
      },
    );
  };
  const key = (name: string, value: string | null) =>
    setConnectionKey(communityId, channelId, name, value).then(load, () => setFailed(KEY_FAILED));

  return (
    <Modal open id="app-versions" title={`${appName} history`} onClose={onClose}>
      <div data-component="AppVersionsDialog" className="flex flex-col gap-4">
        {failed && (
          <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
            {failed}
          </p>
        )}
        {versions === null && !failed && <p role="status">Loading</p>}
        {versions && (
          <ol className="flex flex-col gap-2" aria-label="Versions">
            {versions.map((v) => (
              <li key={v.version} className="flex flex-wrap items-center justify-between gap-2">
                <div className="min-w-0">
                  <p className="type-label-sm">{versionSummary(v)}</p>
                  <p className="type-body-xs text-(--color-text-secondary)">
                    {nameOf(v.requested_by ?? "")} asked · {new Date(v.created_at).toLocaleString()}
                  </p>
                </div>
                {v.version === activeVersion ? (
                  <span className="type-label-sm">Now</span>
                ) : mayChange ? (
                  <button type="button" className={button} disabled={busy !== null} onClick={() => restore(v.version)}>
                    {busy === v.version ? "Going back" : "Go back to this"}
                  </button>
                ) : null}
              </li>
            ))}
          </ol>
        )}
        {manages && editors && <AppEditorsSetting {...editors} />}
        {connections.length > 0 && (
          <section aria-labelledby="app-services" className="flex flex-col gap-2">
            <h3 id="app-services" className="type-label-md">
              Services it reaches
            </h3>
            {connections.map((c) => (
              <div key={c.name} className="flex flex-wrap items-center gap-2">
                <span className="type-label-sm">{c.label || c.service}</span>
                <span className="type-body-xs text-(--color-text-secondary)">{connectionLine(c)}</span>
                {c.as === "group" && manages && c.ready && (
                  <button type="button" className={button} onClick={() => void key(c.name, null)}>
                    Remove key
                  </button>
                )}
                {c.as === "group" && manages && !c.ready && <AppKeyForm save={(value) => void key(c.name, value)} />}
              </div>
            ))}
          </section>
        )}
      </div>
    </Modal>
  );
}
