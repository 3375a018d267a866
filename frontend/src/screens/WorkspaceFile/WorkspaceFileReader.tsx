/**
 * A file from the assistant's workspace, full screen over the main window: an image, a file to
 * download, a page in a scripted frame with no origin of its own, a Markdown article, or plain
 * text. A modal dialog: Tab stays inside, Escape and "Close file" close it, and the document
 * title names the file while it is open.
 */
import { buildFigureDocument, lightFigureTheme } from "../../lib/shared/figure-frame";
import { useEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { isDesktopShell } from "../../lib/core/bridge";
import { appOrigin } from "../../lib/core/config";
import { useSessionSnapshot } from "../../lib/session/session-store";
import { parseResearchNotes } from "../../lib/research";
import { saveBlob } from "../../lib/shared/save-blob";
import { fileSizeText } from "../../lib/stores/file-preview";
import {
  downloadBlob,
  downloadFileName,
  fetchWorkspaceDownload,
  loadWorkspaceFile,
  loadWorkspacePreview,
  workspaceFileName,
  workspaceLink,
  workspaceView,
  type WorkspaceFile,
} from "../../lib/workspace/files";
import { Button } from "../../ui/Button";
import { useFigureReports } from "../../ui/figure/useFigureReports";
import { Markdown, useCopy } from "../../ui/markdown";
import { useOverlay } from "../../ui/overlays/overlay-stack";
import { PursuitResearchNotes } from "../Research/PursuitResearchNotes";

export interface WorkspaceFileReaderProps {
  path: string;
  owner?: string | null;
  onClose: () => void;
}

type Loaded = { state: "loading" } | { state: "failed" } | { state: "open"; file: WorkspaceFile };

const DOWNLOAD_ELSEWHERE = "Download this file to open it on your device.";

function useTitle(name: string) {
  useEffect(() => {
    const before = document.title;
    document.title = `${name} | Orrivale`;
    return () => {
      document.title = before;
    };
  }, [name]);
}

/** The image through its download, else through the preview; null once neither loads. */
function ImageView({ file, owner, onClose }: { file: WorkspaceFile; owner: string | null; onClose: () => void }) {
  const [url, setUrl] = useState<string | null | "none">(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  useEffect(() => {
    const stop = new AbortController();
    let made: string | null = null;
    fetchWorkspaceDownload(file.download_url, file.mime_type, stop.signal)
      .catch(() => loadWorkspacePreview(file.path, owner, stop.signal))
      .then(
        (blob) => {
          if (stop.signal.aborted) return;
          made = URL.createObjectURL(blob);
          setUrl(made);
        },
        () => !stop.signal.aborted && setUrl("none"),
      );
    return () => {
      stop.abort();
      if (made) URL.revokeObjectURL(made);
    };
  }, [file, owner]);
  if (url === "none") return <p className="type-body-md p-8 text-center">{DOWNLOAD_ELSEWHERE}</p>;
  if (!url) return null;
  const caption = [size && `${size.width} × ${size.height}`, fileSizeText(file.size_bytes)].filter(Boolean).join(" · ");
  return (
    <div
      className="flex min-h-full flex-col items-center justify-center gap-3 p-6"
      data-part="image-stage"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <img
        src={url}
        alt={workspaceFileName(file.path)}
        className="workspace-file-image max-h-[80vh] max-w-full cursor-zoom-in object-contain"
        onLoad={(event) =>
          setSize({ width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight })
        }
        onClick={(event) => event.currentTarget.classList.toggle("workspace-file-image-zoomed")}
      />
      {caption && (
        <p data-part="caption" className="type-body-sm text-(--color-text-secondary)">
          {caption}
        </p>
      )}
    </div>
  );
}

/** A saved page in a frame that may run scripts and nothing else, as tall as its content says. */
function HtmlFrame({ file }: { file: WorkspaceFile }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const { height } = useFigureReports(frame);
  const doc = useMemo(
    () => buildFigureDocument({ document: file.content }, lightFigureTheme(), window.location.origin),
    [file.content],
  );
  return (
    <iframe
      ref={frame}
      data-component="WorkspaceHtmlFrame"
      title={workspaceFileName(file.path)}
      sandbox="allow-scripts"
      srcDoc={doc}
      tabIndex={0}
      className="block w-full border-0 bg-white"
      style={{ height }}
      data-figure-height={height}
    />
  );
}

function FileBody({ file, owner, onClose }: { file: WorkspaceFile; owner: string | null; onClose: () => void }) {
  switch (workspaceView(file)) {
    case "image":
      return <ImageView file={file} owner={owner} onClose={onClose} />;
    case "download":
      return <p className="type-body-md p-8 text-center">{DOWNLOAD_ELSEWHERE}</p>;
    case "html":
      return <HtmlFrame file={file} />;
    case "markdown": {
      const notes = parseResearchNotes(file.path, file.content);
      if (notes) return <PursuitResearchNotes notes={notes} />;
      return (
        <div className="mx-auto max-w-3xl p-6">
          <Markdown variant="article" dataComponent="WorkspaceMarkdown">
            {file.content}
          </Markdown>
        </div>
      );
    }
    default:
      return (
        <pre tabIndex={0} aria-label="File text" className="type-body-sm m-0 overflow-auto p-6 whitespace-pre-wrap">
          {file.content}
        </pre>
      );
  }
}

/** How long a saved file's object URL is kept. */
const SAVE_URL_MS = 1_000;

export function WorkspaceFileReader({ path, owner = null, onClose }: WorkspaceFileReaderProps) {
  const userId = useSessionSnapshot((s) => s.userId);
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [downloading, setDownloading] = useState(false);
  const [downloadError, setDownloadError] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const name = workspaceFileName(path);
  const linkOrigin = isDesktopShell() ? appOrigin : window.location.origin;
  const { copied, copy } = useCopy(`${linkOrigin}${workspaceLink(path, owner)}`);
  useTitle(name);
  useOverlay(true, onClose, dialog);

  useEffect(() => {
    // A newer file, a retry or another user drops what this request answers.
    const stop = new AbortController();
    setLoaded({ state: "loading" });
    setDownloadError(null);
    loadWorkspaceFile(path, owner, stop.signal).then(
      (file) => !stop.signal.aborted && setLoaded({ state: "open", file }),
      () => !stop.signal.aborted && setLoaded({ state: "failed" }),
    );
    return () => stop.abort();
  }, [path, owner, attempt, userId]);

  const download = async () => {
    if (loaded.state !== "open") return;
    setDownloading(true);
    setDownloadError(null);
    try {
      saveBlob(downloadFileName(loaded.file.path), await downloadBlob(loaded.file), SAVE_URL_MS);
    } catch (error) {
      setDownloadError(
        error instanceof Error && error.message ? error.message : "The download failed. Try downloading again.",
      );
    } finally {
      setDownloading(false);
    }
  };

  return createPortal(
    <div
      ref={dialog}
      role="dialog"
      aria-modal="true"
      aria-labelledby="workspace-file-title"
      tabIndex={-1}
      data-component="WorkspaceFileReader"
      className="fixed inset-0 z-50 flex flex-col bg-(--color-surface-base) text-(--color-text-primary) outline-none"
    >
      <header className="flex flex-wrap items-center gap-2 border-b border-(--color-border-subtle) px-4 py-2">
        <h2 id="workspace-file-title" className="type-heading-sm mr-auto min-w-0 truncate">
          {name}
        </h2>
        <Button
          variant="ghost"
          size="sm"
          icon="link"
          onClick={() => void copy()}
          affordanceId="workspace-file.copy-link"
        >
          {copied ? "Copied" : "Copy link"}
        </Button>
        <Button
          variant="secondary"
          size="sm"
          icon="download-simple"
          disabled={loaded.state !== "open" || downloading}
          onClick={() => void download()}
          affordanceId="workspace-file.download"
        >
          {downloading ? "Downloading…" : "Download"}
        </Button>
        <Button variant="ghost" size="sm" icon="x" onClick={onClose} affordanceId="workspace-file.close">
          Close file
        </Button>
      </header>
      {downloadError && (
        <p role="alert" data-part="download-error" className="type-body-sm px-4 py-2 text-(--color-red)">
          {downloadError === "Download unavailable" || downloadError.startsWith("File changed")
            ? downloadError
            : "The download failed. Try downloading again."}
        </p>
      )}
      <main className="min-h-0 flex-1 overflow-auto" aria-label={name}>
        {loaded.state === "loading" && (
          <p role="status" className="type-body-md p-8 text-center text-(--color-text-secondary)">
            Opening saved work
          </p>
        )}
        {loaded.state === "failed" && (
          <div role="alert" className="flex flex-col items-center gap-3 p-8">
            <p className="type-body-md">This file couldn&apos;t be opened.</p>
            <Button variant="secondary" size="sm" onClick={() => setAttempt((n) => n + 1)}>
              Try again
            </Button>
          </div>
        )}
        {loaded.state === "open" && <FileBody file={loaded.file} owner={owner} onClose={onClose} />}
      </main>
      {/* Tab out of a framed page lands here, past the keys the dialog can catch: back to the top. */}
      <span
        tabIndex={0}
        aria-hidden="true"
        data-part="focus-wrap"
        onFocus={() => dialog.current?.querySelector<HTMLElement>("header button")?.focus()}
      />
    </div>,
    document.body,
  );
}

export default WorkspaceFileReader;
