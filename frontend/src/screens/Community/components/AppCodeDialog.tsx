import { useEffect, useState } from "react";
import {
  appCode,
  CODE_SAVE_FAILED,
  CODE_UNREADABLE,
  codeFileList,
  codeLanguage,
  saveAppCode,
  type AppSource,
} from "../../../lib/apps";
import { Modal } from "../../../ui/overlays/Modal";

interface Props {
  communityId: string;
  channelId: string;
  appName: string;
  assistant: string;
  onClose: () => void;
}

/** The code tool: the app's files to change by hand, and the source its app.js was built from. */
export function AppCodeDialog({ communityId, channelId, appName, assistant, onClose }: Props) {
  const [code, setCode] = useState<AppSource | null>(null);
  const [edits, setEdits] = useState<Record<string, string>>({});
  const [open, setOpen] = useState<{ name: string; readOnly: boolean } | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    appCode(communityId, channelId).then(
      (c) => {
        if (!live) return;
        setCode(c);
        setOpen(codeFileList(c)[0] ?? null);
      },
      () => live && setFailed(CODE_UNREADABLE),
    );
    return () => {
      live = false;
    };
  }, [communityId, channelId]);

  const changed = (name: string) => code !== null && name in edits && edits[name] !== code.files[name];
  const anyChanged = code !== null && Object.keys(edits).some(changed);
  const save = () => {
    if (!code) return;
    setSaving(true);
    setFailed(null);
    saveAppCode(communityId, channelId, {
      files: { ...code.files, ...edits },
      based_on: code.version,
      summary: "",
    }).then(onClose, () => {
      setSaving(false);
      setFailed(CODE_SAVE_FAILED);
    });
  };
  const text = open ? (open.readOnly ? code?.source[open.name] : (edits[open.name] ?? code?.files[open.name])) : "";

  return (
    <Modal
      open
      id="app-code"
      title={`${appName} code`}
      onClose={onClose}
      fullScreenOnPhone
      footer={
        <button
          type="button"
          className="type-label-sm rounded-full bg-(--color-button-primary-bg) px-3 py-1.5 text-(--color-button-primary-text)"
          disabled={!anyChanged || saving}
          onClick={save}
        >
          Save
        </button>
      }
    >
      <div data-component="AppCodeDialog" className="flex flex-col gap-3">
        {failed && (
          <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
            {failed}
          </p>
        )}
        {code && (
          <>
            <ul className="flex flex-wrap gap-1" aria-label="Files">
              {codeFileList(code).map((f) => (
                <li key={`${f.readOnly ? "source" : "file"}:${f.name}`}>
                  <button
                    type="button"
                    aria-pressed={open?.name === f.name && open.readOnly === f.readOnly}
                    className="type-label-sm rounded-full border border-(--color-border-default) px-2 py-0.5 aria-pressed:bg-(--color-background-secondary)"
                    onClick={() => setOpen(f)}
                  >
                    {f.readOnly ? `source/${f.name}` : f.name}
                    {!f.readOnly && changed(f.name) ? " *" : ""}
                  </button>
                </li>
              ))}
            </ul>
            {open?.readOnly && (
              <p className="type-body-xs text-(--color-text-secondary)">
                app.js is bundled from this source. Ask {assistant} to change it, or change app.js itself.
              </p>
            )}
            {open && (
              <textarea
                aria-label={open.name}
                data-language={codeLanguage(open.name)}
                spellCheck={false}
                readOnly={open.readOnly}
                value={text ?? ""}
                onChange={(e) => setEdits({ ...edits, [open.name]: e.target.value })}
                className="type-body-sm min-h-64 w-full rounded border border-(--color-border-default) bg-transparent p-2 font-mono"
              />
            )}
          </>
        )}
      </div>
    </Modal>
  );
}
