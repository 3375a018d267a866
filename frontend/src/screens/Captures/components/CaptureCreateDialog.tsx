import { useEffect, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent } from "react";
import { useNavigate } from "react-router-dom";
import { encodePathSegment } from "../../../lib/core/api-path";
import { pageModifierHeld, usesCommandKey } from "../../../lib/core/platform-keys";
import {
  COMPOSER_TITLES,
  FILE_ACCEPT,
  IMAGE_ACCEPT,
  formatDuration,
  formatFileSize,
} from "../../../lib/captures/compose";
import {
  canSave,
  closeComposer,
  saveDraft,
  useComposerStore,
  type ComposerRequest,
} from "../../../lib/captures/composer";
import { useCapturesStore } from "../../../lib/captures/store";
import { Button } from "../../../ui/Button";
import { TextArea } from "../../../ui/fields/TextArea";
import { TextInput } from "../../../ui/fields/TextInput";
import { Modal } from "../../../ui/overlays/Modal";
import { useToast } from "../../../ui/toast/Toast";
import { WaypointEditor } from "../../../ui/WaypointEditor";
import { defaultConverter, isHeicFile, jpegNameFor } from "../../Chat/composer/attachments";

const PLACEHOLDERS = {
  any: "Paste or type anything… supports **markdown**, `code`, and more",
  note: "Write a note… supports **markdown**, `code`, and more",
  other: "What is worth remembering about this?",
};

function imageOf(items: DataTransferItemList | null | undefined): File | null {
  for (const item of Array.from(items ?? [])) {
    if (item.kind === "file" && item.type.startsWith("image/")) return item.getAsFile();
  }
  return null;
}

function ComposerBody({ request }: { request: ComposerRequest }) {
  const { kind } = request;
  const navigate = useNavigate();
  const { showToast } = useToast();
  const known = useCapturesStore((s) => s.waypoints);
  const [text, setText] = useState("");
  const [link, setLink] = useState("");
  const [image, setImage] = useState<File | null>(request.image ?? null);
  const [preview, setPreview] = useState<string | null>(null);
  const [file, setFile] = useState<File | null>(null);
  const [tags, setTags] = useState<string[]>([]);
  const [saving, setSaving] = useState(false);
  const [converting, setConverting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const imagePicker = useRef<HTMLInputElement>(null);
  const filePicker = useRef<HTMLInputElement>(null);
  const mac = usesCommandKey();

  useEffect(() => {
    if (!image) {
      setPreview(null);
      return;
    }
    const url = URL.createObjectURL(image);
    setPreview(url);
    return () => URL.revokeObjectURL(url);
  }, [image]);

  const draft = { kind, text, link, image, file, voice: request.voice ?? null, tags };
  const ready = !saving && !converting && canSave(draft);

  async function takeImage(candidate: File | null | undefined) {
    if (!candidate) return;
    if (!candidate.type.startsWith("image/") && !isHeicFile(candidate)) {
      setError("That file isn't an image.");
      return;
    }
    setError(null);
    if (!isHeicFile(candidate)) {
      setImage(candidate);
      return;
    }
    setConverting(true);
    try {
      const jpeg = await defaultConverter(candidate);
      setImage(new File([jpeg], jpegNameFor(candidate.name), { type: "image/jpeg" }));
    } catch {
      setError("Couldn't read that image. Try exporting it as JPEG or PNG.");
    } finally {
      setConverting(false);
    }
  }

  async function save() {
    if (!ready) return;
    setSaving(true);
    setError(null);
    try {
      const capture = await saveDraft(draft);
      closeComposer();
      showToast({ type: "success", title: "Bookmark saved" });
      navigate(`/captures/${encodePathSegment(capture.id)}`);
    } catch (failure) {
      setError((failure as Error).message || "Failed to save bookmark.");
      setSaving(false);
    }
  }

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && pageModifierHeld(event, mac)) {
      event.preventDefault();
      void save();
    }
  };
  const onPasteText = (event: ClipboardEvent) => {
    const pasted = imageOf(event.clipboardData?.items);
    if (!pasted || (kind !== "any" && kind !== "note")) return;
    event.preventDefault();
    void takeImage(pasted);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const dropped = event.dataTransfer.files[0];
    if (kind === "file") setFile(dropped ?? null);
    else void takeImage(dropped);
  };

  const textLabel = kind === "any" || kind === "note" ? "Note" : "Description";
  const placeholder = kind === "any" ? PLACEHOLDERS.any : kind === "note" ? PLACEHOLDERS.note : PLACEHOLDERS.other;

  return (
    <div data-component="CaptureCreateDialog" className="flex flex-col gap-3" onKeyDown={onKeyDown}>
      {kind === "link" && (
        <label className="flex flex-col gap-1">
          <span className="type-label-sm">Link</span>
          <TextInput
            autoFocus
            value={link}
            onChange={(e) => setLink(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.metaKey) {
                e.preventDefault();
                void save();
              }
            }}
            placeholder="example.org/article"
            inputMode="url"
            affordanceId="capture-create.link"
          />
        </label>
      )}
      {(kind === "image" || kind === "file") && (
        <div
          className="flex min-h-28 flex-col items-center justify-center gap-2 rounded-md border border-dashed border-(--color-border-default) p-4"
          onDragOver={(e) => e.preventDefault()}
          onDrop={onDrop}
          onPaste={(e) => {
            const pasted = e.clipboardData?.files[0];
            if (kind === "file" && !file && pasted) setFile(pasted);
            if (kind === "image" && !image) void takeImage(pasted);
          }}
          data-part="drop"
        >
          {kind === "image" && preview && (
            <img src={preview} alt="The chosen picture" className="max-h-48 rounded-sm" />
          )}
          {kind === "file" && file && (
            <span className="type-body-sm">
              {file.name} · {formatFileSize(file.size)}
            </span>
          )}
          <Button
            variant="secondary"
            size="sm"
            onClick={() => (kind === "image" ? imagePicker : filePicker).current?.click()}
            affordanceId={`capture-create.pick-${kind}`}
          >
            {converting ? "Converting…" : kind === "image" ? "Choose an image" : "Choose a file"}
          </Button>
        </div>
      )}
      {kind === "voice" && request.voice && (
        <p className="type-body-sm" data-part="voice">
          Voice note ({formatDuration(request.voice.durationMs)})
        </p>
      )}
      <label className="flex flex-col gap-1">
        <span className="type-label-sm">{textLabel}</span>
        <TextArea
          autoFocus={kind !== "link"}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onPaste={onPasteText}
          placeholder={placeholder}
          rows={4}
          data-affordance-id="capture-create.text"
          data-affordance-action="input"
        />
      </label>
      {(kind === "any" || kind === "note") && (
        <div className="flex items-center gap-2">
          {preview && <img src={preview} alt="The attached picture" className="h-14 w-14 rounded-sm object-cover" />}
          <Button
            variant="ghost"
            size="sm"
            icon="image"
            onClick={() => imagePicker.current?.click()}
            affordanceId="capture-create.add-image"
          >
            {converting ? "Converting…" : "Add image"}
          </Button>
          {image && (
            <Button variant="ghost" size="sm" onClick={() => setImage(null)} affordanceId="capture-create.remove-image">
              Remove image
            </Button>
          )}
        </div>
      )}
      <WaypointEditor tags={tags} onChange={setTags} pool={known} />
      <input
        ref={imagePicker}
        type="file"
        accept={IMAGE_ACCEPT}
        hidden
        aria-hidden
        tabIndex={-1}
        onChange={(e) => {
          void takeImage(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
      <input
        ref={filePicker}
        type="file"
        accept={FILE_ACCEPT}
        hidden
        aria-hidden
        tabIndex={-1}
        onChange={(e) => setFile(e.target.files?.[0] ?? null)}
      />
      {error && (
        <p role="alert" data-part="error" className="type-body-xs text-(--color-red-600)">
          {error}
        </p>
      )}
      <div className="flex items-center justify-between gap-2">
        <span className="type-body-xs text-(--color-text-secondary)">{mac ? "⌘" : "Ctrl"}+Enter to save</span>
        <Button onClick={() => void save()} disabled={!ready} affordanceId="capture-create.save">
          {saving ? "Saving…" : "Bookmark"}
        </Button>
      </div>
    </div>
  );
}

/** The bookmark composer, open whenever something asked for it. */
export function CaptureCreateDialog() {
  const request = useComposerStore((s) => s.request);
  return (
    <Modal
      open={!!request}
      onClose={closeComposer}
      id="capture-create"
      title={request ? COMPOSER_TITLES[request.kind] : ""}
    >
      {request && <ComposerBody request={request} />}
    </Modal>
  );
}
