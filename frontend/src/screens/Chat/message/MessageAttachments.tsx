import { useEffect, useState } from "react";
import { apiFetch, apiPath } from "../../../lib/core/api";
import type { Attachment } from "../../../lib/conversations/types";
import { fileSizeText } from "../../../lib/stores/file-preview";

function AttachmentImage({ attachment, onOpen }: { attachment: Attachment; onOpen?: (a: Attachment) => void }) {
  const [state, setState] = useState<{ url: string | null; failed: boolean }>({ url: null, failed: false });
  useEffect(() => {
    let url: string | null = null;
    let live = true;
    apiFetch(apiPath`/api/files/${attachment.file_id}/content`, { redirectOn401: false })
      .then(async (response) => {
        if (!response.ok) throw new Error(String(response.status));
        const blob = await response.blob();
        if (!live) return;
        url = URL.createObjectURL(blob);
        setState({ url, failed: false });
      })
      .catch(() => live && setState({ url: null, failed: true }));
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [attachment.file_id]);
  if (state.failed)
    return (
      <span data-component="AttachmentError" className="type-label-sm">
        Could not load attachment
      </span>
    );
  if (!state.url)
    return (
      <span role="status" className="type-label-sm opacity-60">
        {attachment.filename}
      </span>
    );
  return (
    <button
      type="button"
      aria-label={`Open ${attachment.filename}`}
      onClick={() => onOpen?.(attachment)}
      className="block"
    >
      <img src={state.url} alt={attachment.filename} style={{ maxHeight: 240 }} className="rounded-lg" />
    </button>
  );
}

/** A message's attachments: pictures as thumbnails, other files as chips with name and size. */
export function MessageAttachments({
  attachments,
  onOpen,
}: {
  attachments: readonly Attachment[] | null | undefined;
  onOpen?: (a: Attachment) => void;
}) {
  if (!attachments || attachments.length === 0) return null;
  return (
    <div data-component="MessageAttachments" className="flex flex-wrap gap-2">
      {attachments.map((a) =>
        a.content_type.startsWith("image/") ? (
          <AttachmentImage key={a.file_id} attachment={a} onOpen={onOpen} />
        ) : (
          <button
            key={a.file_id}
            type="button"
            data-component="AttachmentChip"
            onClick={() => onOpen?.(a)}
            className="type-label-sm rounded border px-2 py-1"
          >
            {a.filename} · {fileSizeText(a.size)}
          </button>
        ),
      )}
    </div>
  );
}
