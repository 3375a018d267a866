import { createContext, useContext, useEffect, useState } from "react";
import { DM_MEDIA_FAILED, dmAttachmentStreamUrl, fetchDmAttachment, type DmAttachment } from "../../lib/dm";
import { fileSizeText, previewKind, useFilePreviewStore } from "../../lib/stores/file-preview";

export type DmFileShape = "picture" | "video" | "document" | "other";

/** Where a message's files are read from: the direct messages' own calls unless a room provides its place's. */
export interface AttachmentSource {
  content(attachmentId: string, signal?: AbortSignal): Promise<Blob>;
  streamUrl(attachmentId: string): Promise<string>;
}
export const AttachmentSourceContext = createContext<AttachmentSource>({
  content: fetchDmAttachment,
  streamUrl: (id) => dmAttachmentStreamUrl(id),
});

/** How a message's file shows: a picture inline, a video that plays in place, a PDF that opens. */
export function dmFileShape(a: DmAttachment): DmFileShape {
  if (a.media_type === "video") return "video";
  const kind = previewKind(a.filename ?? "", a.media_type === "image" ? "image/*" : null);
  if (a.media_type === "image" || kind === "image") return "picture";
  return kind === "pdf" ? "document" : "other";
}

/** A picture a message carries, read with the user's token; its address is let go on unmount. */
function DmPicture({ attachment }: { attachment: DmAttachment }) {
  const source = useContext(AttachmentSourceContext);
  const [src, setSrc] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const abort = new AbortController();
    let made: string | null = null;
    source
      .content(attachment.id, abort.signal)
      .then((blob) => {
        made = URL.createObjectURL(blob);
        setSrc(made);
      })
      .catch(() => {
        if (!abort.signal.aborted) setFailed(true);
      });
    return () => {
      abort.abort();
      if (made) URL.revokeObjectURL(made);
    };
  }, [attachment.id, source]);
  const label = attachment.filename ?? "Picture";
  if (failed) return <span role="alert">{DM_MEDIA_FAILED}</span>;
  return src ? <img src={src} alt={label} className="max-h-40 rounded" /> : <span>{label}</span>;
}

/** A file that acts when pressed (plays or opens), named with its size. */
function FileButton(props: {
  part: string;
  mark: string;
  label: string;
  size?: number | null;
  busy: boolean;
  onClick(): void;
}) {
  return (
    <button
      type="button"
      data-part={props.part}
      disabled={props.busy}
      onClick={props.onClick}
      className="flex items-center gap-2 rounded px-1 py-0.5 underline"
    >
      <span aria-hidden="true">{props.mark}</span>
      <span>
        {props.label}
        {props.size ? ` (${fileSizeText(props.size)})` : ""}
      </span>
    </button>
  );
}

/**
 * A video: its signed address is asked for only when the user plays it (a long thread holds many),
 * then the element streams it in ranges.
 */
function DmVideo({ attachment }: { attachment: DmAttachment }) {
  const source = useContext(AttachmentSourceContext);
  const [state, setState] = useState<"idle" | "asking" | "failed" | string>("idle");
  const label = attachment.filename ?? "Video";
  const play = () => {
    setState("asking");
    source.streamUrl(attachment.id).then(setState, () => setState("failed"));
  };
  if (state === "failed") return <span role="alert">{DM_MEDIA_FAILED}</span>;
  if (state !== "idle" && state !== "asking")
    return (
      <video
        data-part="video"
        src={state}
        controls
        autoPlay
        playsInline
        preload="metadata"
        aria-label={label}
        className="max-h-64 max-w-full rounded"
      />
    );
  return (
    <FileButton
      part="play-video"
      mark="▶"
      label={`Play ${label}`}
      size={attachment.size_bytes}
      busy={state === "asking"}
      onClick={play}
    />
  );
}

/** A PDF: read with the user's token when opened, then shown in the file preview. */
function DmDocument({ attachment }: { attachment: DmAttachment }) {
  const source = useContext(AttachmentSourceContext);
  const [state, setState] = useState<"idle" | "opening" | "failed">("idle");
  const name = attachment.filename ?? "Document.pdf";
  const open = () => {
    setState("opening");
    source.content(attachment.id).then(
      (blob) => {
        setState("idle");
        useFilePreviewStore.getState().open({ name, blob, mimeType: "application/pdf", size: blob.size });
      },
      () => setState("failed"),
    );
  };
  return (
    <span className="flex flex-col">
      <FileButton
        part="open-document"
        mark="📄"
        label={name}
        size={attachment.size_bytes}
        busy={state === "opening"}
        onClick={open}
      />
      {state === "failed" && <span role="alert">{DM_MEDIA_FAILED}</span>}
    </span>
  );
}

/** One delivered file of a message, in the form its kind shows in. */
export function DmAttachmentView({ attachment }: { attachment: DmAttachment }) {
  switch (dmFileShape(attachment)) {
    case "picture":
      return <DmPicture attachment={attachment} />;
    case "video":
      return <DmVideo attachment={attachment} />;
    case "document":
      return <DmDocument attachment={attachment} />;
    default:
      return <span>{attachment.filename ?? "File"}</span>;
  }
}
