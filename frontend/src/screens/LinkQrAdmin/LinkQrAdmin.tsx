/**
 * QR-code links: a composer that opens a review with a live preview (made again 250 ms after the
 * last change, an earlier preview cancelled), and the archive with downloads and a two-step
 * removal.
 */
import { useEffect, useRef, useState } from "react";
import {
  clampSize,
  createQrCode,
  DEFAULT_STYLE,
  deleteQrCode,
  LIMITS,
  listQrCodes,
  matchesQrSearch,
  previewQr,
  qrImageUrl,
  trackingCode,
  type QrCode,
  type QrDraft,
  type TextStyle,
} from "../../lib/admin/link-qr";
import { serviceMessage } from "../../lib/admin/records";
import { Button } from "../../ui/Button";

const PREVIEW_DELAY_MS = 250;
const CONFIRM_MS = 3_000;
const inputClass =
  "type-body-md h-10 rounded border border-(--color-input-border) bg-(--color-input-bg) px-3 text-(--color-input-text)";

function Field({
  label,
  value,
  max,
  onChange,
}: {
  label: string;
  value: string;
  max: number;
  onChange: (v: string) => void;
}) {
  return (
    <label className="type-label-sm flex flex-col gap-1">
      {label}
      <input value={value} maxLength={max} onChange={(e) => onChange(e.target.value)} className={inputClass} />
    </label>
  );
}

function TextStyleFields({
  name,
  value,
  onChange,
}: {
  name: string;
  value: TextStyle;
  onChange: (v: TextStyle) => void;
}) {
  return (
    <fieldset className="flex flex-wrap items-end gap-2">
      <legend className="type-label-sm">{name}</legend>
      <label className="type-body-sm flex items-center gap-1">
        Size
        <input
          type="number"
          min={12}
          max={36}
          value={value.size}
          onChange={(e) => onChange({ ...value, size: clampSize(Number(e.target.value)) })}
          className={`${inputClass} w-20`}
        />
      </label>
      <label className="type-body-sm flex items-center gap-1">
        <input type="checkbox" checked={value.bold} onChange={(e) => onChange({ ...value, bold: e.target.checked })} />
        Bold
      </label>
      <label className="type-body-sm flex items-center gap-1">
        <input
          type="checkbox"
          checked={value.italic}
          onChange={(e) => onChange({ ...value, italic: e.target.checked })}
        />
        Italic
      </label>
    </fieldset>
  );
}

function Review({ start, onClose, onAdded }: { start: QrDraft; onClose: () => void; onAdded: () => void }) {
  const [draft, setDraft] = useState(start);
  const [preview, setPreview] = useState<string | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);

  useEffect(() => {
    dialog.current?.querySelector("input")?.focus();
  }, []);

  // One preview for the latest draft: a change within 250 ms replaces the waiting one, and a
  // request still running is cancelled.
  useEffect(() => {
    const abort = new AbortController();
    const timer = setTimeout(() => {
      previewQr(draft, abort.signal)
        .then((blob) => {
          if (abort.signal.aborted) return;
          setPreview((old) => {
            if (old) URL.revokeObjectURL(old);
            return URL.createObjectURL(blob);
          });
          setPreviewError(null);
        })
        .catch(
          (e: unknown) => !abort.signal.aborted && setPreviewError(serviceMessage(e, "The preview couldn't be made")),
        );
    }, PREVIEW_DELAY_MS);
    return () => {
      clearTimeout(timer);
      abort.abort();
    };
  }, [draft]);
  useEffect(() => () => setPreview((old) => (old && URL.revokeObjectURL(old), null)), []);

  const add = async () => {
    setBusy(true);
    setError(null);
    try {
      await createQrCode(draft);
      onAdded();
    } catch (e) {
      setError(serviceMessage(e, "The code couldn't be added"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div
      ref={dialog}
      role="dialog"
      aria-modal="true"
      aria-label="Review the QR code"
      onKeyDown={(e) => e.key === "Escape" && onClose()}
      className="flex flex-col gap-3 rounded border border-(--color-border-default) bg-(--color-surface-raised) p-4"
    >
      <h2 className="type-heading-sm">Review the QR code</h2>
      <div className="flex flex-wrap gap-4">
        <div className="flex h-48 w-48 items-center justify-center rounded bg-(--color-surface-sunken)">
          {preview ? (
            <img data-part="preview" src={preview} alt={`QR code for ${draft.url}`} className="max-h-full max-w-full" />
          ) : (
            <span className="type-body-sm">{previewError ?? "Making the preview…"}</span>
          )}
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <Field
            label="Printed label"
            value={draft.label}
            max={LIMITS.label}
            onChange={(label) => setDraft({ ...draft, label })}
          />
          <label className="type-body-sm flex items-center gap-2">
            <input
              type="checkbox"
              checked={draft.style.show_url}
              onChange={(e) => setDraft({ ...draft, style: { ...draft.style, show_url: e.target.checked } })}
            />
            Show the link under the code
          </label>
          <TextStyleFields
            name="Label text"
            value={draft.style.label}
            onChange={(label) => setDraft({ ...draft, style: { ...draft.style, label } })}
          />
          <TextStyleFields
            name="Link text"
            value={draft.style.url}
            onChange={(url) => setDraft({ ...draft, style: { ...draft.style, url } })}
          />
          <label className="type-body-sm flex items-center gap-2">
            <input
              type="checkbox"
              checked={draft.track_visits}
              onChange={(e) =>
                setDraft({
                  ...draft,
                  track_visits: e.target.checked,
                  tracking_code: e.target.checked ? trackingCode() : null,
                })
              }
            />
            Track visits
          </label>
        </div>
      </div>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {error}
        </p>
      )}
      <div className="flex gap-2">
        <Button disabled={busy} onClick={() => void add()}>
          {busy ? "Adding…" : "Add to archive"}
        </Button>
        <Button variant="ghost" onClick={onClose}>
          Cancel
        </Button>
      </div>
    </div>
  );
}

function RemoveButton({ code, onRemoved }: { code: QrCode; onRemoved: () => void }) {
  const [armed, setArmed] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => setArmed(false), CONFIRM_MS);
    return () => clearTimeout(timer);
  }, [armed]);
  return (
    <>
      <Button
        size="xs"
        variant={armed ? "danger" : "secondary"}
        onClick={() => {
          if (!armed) return setArmed(true);
          setArmed(false);
          deleteQrCode(code.id)
            .then(onRemoved)
            .catch((e: unknown) => setError(serviceMessage(e, "The code couldn't be removed")));
        }}
      >
        {armed ? "Confirm" : code.track_visits ? "Archive" : "Remove"}
      </Button>
      {error && (
        <span role="alert" className="text-(--color-state-error-strong)">
          {error}
        </span>
      )}
    </>
  );
}

function LinkQrAdmin() {
  const [url, setUrl] = useState("");
  const [label, setLabel] = useState("");
  const [privateLabel, setPrivateLabel] = useState("");
  const [review, setReview] = useState<QrDraft | null>(null);
  const [codes, setCodes] = useState<QrCode[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [search, setSearch] = useState("");

  const reload = () =>
    listQrCodes()
      .then((c) => {
        setCodes(c);
        setLoadError(null);
      })
      .catch((e: unknown) => setLoadError(serviceMessage(e, "The codes couldn't be loaded")));
  useEffect(() => {
    void reload();
  }, []);

  const shown = (codes ?? []).filter((c) => matchesQrSearch(c, search));
  return (
    <section
      data-component="LinkQrAdminDashboard"
      data-screen="LinkQrAdminRoute"
      className="mx-auto flex w-full max-w-5xl flex-col gap-4 p-4 sm:p-6"
    >
      <h1 className="type-heading-md">QR code links</h1>
      <form
        className="grid gap-2 sm:grid-cols-[2fr_1fr_1fr_auto] sm:items-end"
        onSubmit={(e) => {
          e.preventDefault();
          if (url.trim())
            setReview({
              url,
              label,
              private_label: privateLabel,
              style: DEFAULT_STYLE,
              track_visits: false,
              tracking_code: null,
            });
        }}
      >
        <Field label="Link" value={url} max={LIMITS.url} onChange={setUrl} />
        <Field label="Printed label" value={label} max={LIMITS.label} onChange={setLabel} />
        <Field label="Private label" value={privateLabel} max={LIMITS.private_label} onChange={setPrivateLabel} />
        <Button type="submit" disabled={!url.trim()}>
          Generate QR
        </Button>
      </form>
      {review && (
        <Review
          start={review}
          onClose={() => setReview(null)}
          onAdded={() => {
            setReview(null);
            setUrl("");
            setLabel("");
            setPrivateLabel("");
            void reload();
          }}
        />
      )}
      <label className="type-label-sm flex flex-col gap-1">
        Search the archive
        <input type="search" value={search} onChange={(e) => setSearch(e.target.value)} className={inputClass} />
      </label>
      {loadError && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {loadError}
        </p>
      )}
      <ul className="flex flex-col gap-2" aria-label="Archive">
        {shown.map((c) => (
          <li
            key={c.id}
            data-qr-id={c.id}
            className="type-body-sm flex flex-wrap items-center gap-3 rounded border border-(--color-border-subtle) p-2"
          >
            <img src={qrImageUrl(c.id)} alt={`QR code for ${c.url}`} width={64} height={64} />
            <div className="flex min-w-0 flex-1 flex-col">
              <span className="font-medium break-all">{c.label || c.url}</span>
              <span className="break-all text-(--color-text-secondary)">{c.url}</span>
              {c.private_label && <span>{c.private_label}</span>}
            </div>
            <a className="text-(--color-text-link) underline" href={qrImageUrl(c.id, false, true)}>
              Normal
            </a>
            <a className="text-(--color-text-link) underline" href={qrImageUrl(c.id, true, true)}>
              High res
            </a>
            <RemoveButton code={c} onRemoved={() => void reload()} />
          </li>
        ))}
        {codes && shown.length === 0 && <li className="type-body-sm">No codes.</li>}
      </ul>
    </section>
  );
}

export default LinkQrAdmin;
