import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { apiFetch, isBackendUrl } from "../../lib/core/api";
import {
  fileSizeText,
  previewKind,
  previewText,
  SAVE_URL_LIFETIME_MS,
  useFilePreviewStore,
  type PreviewFile,
  type PreviewKind,
} from "../../lib/stores/file-preview";
import { saveBlob } from "../../lib/shared/save-blob";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/icons/Icon";
import { useOverlay } from "../../ui/overlays/overlay-stack";

// The PDF engine is large: it loads with the first PDF shown.
const PdfDocumentReader = lazy(() => import("../../ui/pdf/PdfDocumentReader"));

type Loaded =
  { state: "loading" } | { state: "failed" } | { state: "ready"; blob: Blob; url: string; text: string | null };

/** The service's files go with the user's credentials; other files only from secure addresses. */
async function loadBlob(file: PreviewFile, signal: AbortSignal): Promise<Blob> {
  if (file.blob) return file.blob;
  const url = file.url ?? "";
  let response: Response;
  if (isBackendUrl(url)) response = await apiFetch(url, { signal });
  else if (/^(https:|blob:)/i.test(url)) response = await fetch(url, { signal });
  else throw new Error("not a previewable address");
  if (!response.ok) throw new Error(`status ${response.status}`);
  return response.blob();
}

function useLoadedFile(file: PreviewFile, kind: PreviewKind): Loaded {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  useEffect(() => {
    const abort = new AbortController();
    let url: string | null = null;
    setLoaded({ state: "loading" });
    void (async () => {
      try {
        const blob = await loadBlob(file, abort.signal);
        const text = kind === "text" ? await previewText(blob) : null;
        if (abort.signal.aborted) return;
        url = URL.createObjectURL(blob);
        setLoaded({ state: "ready", blob, url, text });
      } catch {
        if (!abort.signal.aborted) setLoaded({ state: "failed" });
      }
    })();
    return () => {
      abort.abort();
      if (url) URL.revokeObjectURL(url);
    };
  }, [file, kind]);
  return loaded;
}

const save = (name: string, blob: Blob) => saveBlob(name, blob, SAVE_URL_LIFETIME_MS);

function Body({ kind, loaded, name }: { kind: PreviewKind; loaded: Loaded; name: string }) {
  if (loaded.state === "loading") return <p className="type-body-xs p-6 text-center">Loading…</p>;
  if (loaded.state === "failed") return <p className="p-6 text-center">This file couldn't be opened.</p>;
  switch (kind) {
    case "pdf":
      return (
        <Suspense fallback={<p className="type-body-xs p-6 text-center">Loading…</p>}>
          <PdfDocumentReader file={loaded.blob} />
        </Suspense>
      );
    case "image":
      return <img src={loaded.url} alt={name} className="mx-auto max-h-[75vh] max-w-full object-contain" />;
    case "video":
      return <video src={loaded.url} controls className="mx-auto max-h-[75vh] max-w-full" />;
    case "audio":
      return <audio src={loaded.url} controls className="w-full" />;
    case "text":
      // Rendered as a text node: markup in the file is shown as its source, never run.
      return (
        <pre data-part="text" className="max-h-[75vh] overflow-auto p-3 text-xs whitespace-pre-wrap">
          {loaded.text}
        </pre>
      );
    default:
      return <p className="p-6 text-center">There&apos;s no preview for this kind of file. Save it to open it.</p>;
  }
}

function PreviewDialog({ file, onClose }: { file: PreviewFile; onClose: () => void }) {
  const dialog = useRef<HTMLDivElement>(null);
  useOverlay(true, onClose, dialog);
  const kind = previewKind(file.name, file.mimeType ?? file.blob?.type);
  const loaded = useLoadedFile(file, kind);
  const size = fileSizeText(file.size ?? (loaded.state === "ready" ? loaded.blob.size : null));
  return createPortal(
    <div
      data-component="FilePreview"
      className="fixed inset-0 z-[90] flex items-center justify-center bg-(--color-scrim-40) p-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label={file.name}
        tabIndex={-1}
        data-kind={kind}
        className="flex max-h-full w-full max-w-4xl flex-col rounded-2xl bg-(--color-surface-floating) shadow-xl outline-none"
      >
        <div className="flex items-center gap-3 border-b border-(--color-divider-subtle) px-4 py-3">
          <div className="min-w-0 flex-1">
            <p className="type-label-md truncate">{file.name}</p>
            {size && <p className="type-body-xs text-(--color-text-secondary)">{size}</p>}
          </div>
          <Button
            variant="secondary"
            size="sm"
            icon="download-simple"
            disabled={loaded.state !== "ready"}
            onClick={() => loaded.state === "ready" && save(file.name, loaded.blob)}
            affordanceId="file-preview-save"
          >
            Save
          </Button>
          <button
            type="button"
            aria-label="Close preview"
            data-affordance-id="file-preview-close"
            data-affordance-action="click"
            onClick={onClose}
            className="rounded-full p-1.5 hover:bg-(--color-scrim-5)"
          >
            <Icon name="x" size={18} />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-auto">
          <Body kind={kind} loaded={loaded} name={file.name} />
        </div>
      </div>
    </div>,
    document.body,
  );
}

/** The file preview above everything, opened through the file-preview store. */
export function FilePreview() {
  const file = useFilePreviewStore((s) => s.file);
  const close = useFilePreviewStore((s) => s.close);
  return file ? <PreviewDialog key={`${file.name}:${file.url ?? ""}`} file={file} onClose={close} /> : null;
}
