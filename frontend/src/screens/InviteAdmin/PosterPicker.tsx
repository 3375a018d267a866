/**
 * The poster a code's link opens on, and the card the poster opens into: a drawn template (or
 * the automatic one), an uploaded poster, a logo and the words over it; then the card's texts,
 * its parts and its crest. Both edit a draft and hand it to `onSave`, which the ledger sends for
 * the code and the reusable panel keeps for the code it mints.
 */
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  CARD_TEXTS,
  DEFAULT_CARD,
  listPosterUploads,
  removePosterUpload,
  reprintPosterUpload,
  uploadPosterPicture,
  type CardText,
  type InviteCard,
  type PosterSettings,
  type PosterUpload,
} from "../../lib/admin/posters";
import {
  automaticPosterTemplate,
  CARD_PARTS,
  cardTexts,
  communityPoster,
  INVITE_CRESTS,
  INVITE_POSTER_NAMES,
  INVITE_POSTER_TEMPLATES,
  posterWords,
  type CardPart,
  type PosterGroup,
} from "../../lib/posters";
import { Button } from "../../ui/Button";
import { Modal } from "../../ui/overlays/Modal";
import { Poster } from "../PosterLanding/Poster";
import { TextField } from "./fields";

export interface PosterTarget {
  id: string;
  name: string;
  code: string;
}

/** Uploads shown before "Show all …". */
const FIRST_UPLOADS = 4;

const Failure = ({ text }: { text: string | null }) =>
  text ? (
    <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
      {text}
    </p>
  ) : null;

const groupFor = (target: PosterTarget, s: PosterSettings, card: InviteCard | null = null): PosterGroup => ({
  id: target.id,
  name: target.name,
  description: "",
  memberCount: 1,
  invitedBy: null,
  poster: s.poster,
  posterImage: s.image,
  posterLogo: s.logo,
  posterWords: s.words,
  card: card ? { ...card.texts, hidden: card.hidden, crest: card.crest } : null,
});

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="flex flex-col gap-2 rounded-lg border border-(--color-border-subtle) p-3">
      <legend className="type-label-md px-1">{title}</legend>
      {children}
    </fieldset>
  );
}

/** A button that opens the file chooser of a hidden file input. */
function FileButton({ label, busy, onFile }: { label: string; busy: boolean; onFile: (f: File) => void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <input
        ref={input}
        type="file"
        accept="image/*"
        className="hidden"
        aria-label={label}
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) onFile(file);
        }}
      />
      <Button size="sm" variant="secondary" disabled={busy} onClick={() => input.current?.click()}>
        {label}
      </Button>
    </>
  );
}

function Footer({
  busy,
  saveLabel,
  onSave,
  onClose,
}: {
  busy: boolean;
  saveLabel: string;
  onSave: () => void;
  onClose: () => void;
}) {
  return (
    <div className="flex justify-end gap-2">
      <Button variant="ghost" onClick={onClose}>
        Cancel
      </Button>
      <Button disabled={busy} onClick={onSave}>
        {saveLabel}
      </Button>
    </div>
  );
}

export function PosterPicker({
  target,
  value,
  onSave,
  onClose,
}: {
  target: PosterTarget;
  value: PosterSettings;
  onSave: (next: PosterSettings) => Promise<void>;
  onClose: () => void;
}) {
  const [draft, setDraft] = useState(value);
  const [uploads, setUploads] = useState<PosterUpload[] | null>(null);
  const [showAll, setShowAll] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    const ask = new AbortController();
    listPosterUploads(ask.signal).then(setUploads, () => setUploads([]));
    return () => ask.abort();
  }, []);
  const concept = useMemo(() => communityPoster(groupFor(target, draft), target.code), [target, draft]);

  const act = async (what: string, failed: string, run: () => Promise<void>) => {
    setBusy(what);
    setError(null);
    try {
      await run();
    } catch {
      setError(failed);
    } finally {
      setBusy(null);
    }
  };
  const upload = (file: File) =>
    act("poster", "That poster didn't upload. Try another.", async () => {
      const added = await uploadPosterPicture("poster", file);
      setUploads((list) => [added, ...(list ?? []).filter((u) => u.url !== added.url)]);
      setDraft((d) => ({ ...d, image: added, logo: null }));
    });
  const logo = (file: File) =>
    act("logo", "That logo didn't upload. Try another.", async () => {
      const added = await uploadPosterPicture("logo", file);
      setDraft((d) => ({ ...d, logo: added.url }));
    });
  const remove = (u: PosterUpload) =>
    act(`remove:${u.url}`, "That didn't come off. Try again.", async () => {
      await removePosterUpload(u.url);
      setUploads((list) => (list ?? []).filter((x) => x.url !== u.url));
      setDraft((d) => (d.image?.url === u.url ? { ...d, image: null } : d));
    });
  const reprint = (u: PosterUpload) =>
    act(`reprint:${u.url}`, "The reprint didn't come back. Try again.", async () => {
      const fresh = await reprintPosterUpload(u.url);
      setUploads((list) => (list ?? []).map((x) => (x.url === u.url ? fresh : x)));
      setDraft((d) => (d.image?.url === u.url ? { ...d, image: fresh } : d));
    });
  const save = () =>
    act("save", "That didn't save. Try again.", async () => {
      await onSave({ ...draft, words: posterWords(draft.words) });
      onClose();
    });

  const drawn = draft.image === null;
  const radio = "size-4";
  const list = uploads ?? [];
  const shown = showAll ? list : list.slice(0, FIRST_UPLOADS);
  return (
    <Modal
      open
      onClose={onClose}
      id="invite-poster-picker"
      title={`Poster for ${target.name}`}
      fullScreenOnPhone
      footer={<Footer busy={busy !== null} saveLabel="Save poster" onSave={() => void save()} onClose={onClose} />}
    >
      <div data-component="InvitePosterPicker" className="flex flex-col gap-3 md:flex-row">
        <div className="w-40 shrink-0 self-center md:self-start" aria-hidden>
          <Poster concept={concept} small className="aspect-[2/3] w-40" />
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          <Section title="Drawn styles">
            {[null, ...INVITE_POSTER_TEMPLATES].map((id) => (
              <label key={id ?? "auto"} className="type-body-sm flex items-center gap-2">
                <input
                  type="radio"
                  name="invite-poster"
                  className={radio}
                  checked={drawn && draft.poster === id}
                  onChange={() => setDraft((d) => ({ ...d, poster: id, image: null }))}
                />
                {id === null
                  ? `Automatic (${INVITE_POSTER_NAMES[automaticPosterTemplate(target.id)]})`
                  : INVITE_POSTER_NAMES[id]}
              </label>
            ))}
          </Section>
          <Section title="Your posters">
            {uploads === null && <p className="type-body-sm">Loading…</p>}
            {shown.map((u, n) => (
              <div key={u.url} className="flex flex-wrap items-center gap-2">
                <label className="type-body-sm flex items-center gap-2">
                  <input
                    type="radio"
                    name="invite-poster"
                    className={radio}
                    checked={draft.image?.url === u.url}
                    onChange={() => setDraft((d) => ({ ...d, image: u, logo: null }))}
                  />
                  <img src={u.url} alt="" className="h-12 w-8 rounded-sm object-cover" />
                  Uploaded poster {n + 1}
                </label>
                <Button
                  size="xs"
                  variant="ghost"
                  title="Up to a minute"
                  disabled={busy !== null}
                  onClick={() => void reprint(u)}
                >
                  {busy === `reprint:${u.url}` ? "Reprinting…" : "Match the wall"}
                </Button>
                <Button size="xs" variant="ghost" disabled={busy !== null} onClick={() => void remove(u)}>
                  Take off the list
                </Button>
              </div>
            ))}
            {list.length > FIRST_UPLOADS && (
              <Button size="xs" variant="ghost" onClick={() => setShowAll((v) => !v)}>
                {showAll ? "Show fewer posters" : `Show all ${list.length} posters`}
              </Button>
            )}
            <div>
              <FileButton label="Upload a poster" busy={busy !== null} onFile={(f) => void upload(f)} />
            </div>
          </Section>
          {drawn && (
            <Section title="Logo">
              <div className="flex flex-wrap items-center gap-2">
                {draft.logo && <img src={draft.logo} alt="The poster's logo" className="size-10 object-contain" />}
                <FileButton
                  label={draft.logo ? "Replace logo" : "Add a logo"}
                  busy={busy !== null}
                  onFile={(f) => void logo(f)}
                />
                {draft.logo && (
                  <Button size="sm" variant="ghost" onClick={() => setDraft((d) => ({ ...d, logo: null }))}>
                    Back to the group's initials
                  </Button>
                )}
              </div>
            </Section>
          )}
          <Section title="Poster words">
            <TextField
              label="Line above"
              value={draft.words?.kicker ?? ""}
              maxLength={80}
              onChange={(kicker) => setDraft((d) => ({ ...d, words: { title: d.words?.title ?? "", kicker } }))}
            />
            <TextField
              label="Title"
              value={draft.words?.title ?? ""}
              placeholder={target.name}
              maxLength={80}
              onChange={(title) => setDraft((d) => ({ ...d, words: { kicker: d.words?.kicker ?? "", title } }))}
            />
          </Section>
          <Failure text={error} />
        </div>
      </div>
    </Modal>
  );
}

const TEXT_LABELS: Record<CardText, string> = {
  name: "Name",
  line: "Line under the name",
  initials: "Initials",
  invite: "Who invited you",
  description: "Description",
  button: "Button",
};

export function CardEditor({
  target,
  poster,
  value,
  onSave,
  onClose,
}: {
  target: PosterTarget;
  poster: PosterSettings;
  value: InviteCard;
  onSave: (next: InviteCard) => Promise<void>;
  onClose: () => void;
}) {
  const [draft, setDraft] = useState(value);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // What each blank line says: the defaults of the card with nothing typed.
  const defaults = useMemo(() => {
    const group = groupFor(target, poster);
    return cardTexts(group, communityPoster(group, target.code));
  }, [target, poster]);
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      await onSave(draft);
      onClose();
    } catch {
      setError("That didn't save. Try again.");
    } finally {
      setBusy(false);
    }
  };
  const toggle = (part: CardPart, shown: boolean) =>
    setDraft((d) => ({ ...d, hidden: shown ? d.hidden.filter((p) => p !== part) : [...d.hidden, part] }));
  return (
    <Modal
      open
      onClose={onClose}
      id="invite-card-editor"
      title={`Card for ${target.name}`}
      fullScreenOnPhone
      footer={<Footer busy={busy} saveLabel="Save card" onSave={() => void save()} onClose={onClose} />}
    >
      <div data-component="InviteCardEditor" className="flex flex-col gap-3">
        <h3 className="type-label-md">How the card looks</h3>
        <p className="type-body-sm text-(--color-text-secondary)">
          What the poster opens into on the invite page. Type over any line; leave one blank to keep what it says.
        </p>
        {CARD_TEXTS.map((key) => (
          <TextField
            key={key}
            label={TEXT_LABELS[key]}
            value={draft.texts[key] ?? ""}
            placeholder={key === "description" ? "The group's description" : defaults[key]}
            maxLength={key === "description" ? 300 : 80}
            onChange={(v) => setDraft((d) => ({ ...d, texts: { ...d.texts, [key]: v } }))}
          />
        ))}
        <Section title="Shown on the card">
          {(Object.keys(CARD_PARTS) as CardPart[]).map((part) => (
            <label key={part} className="type-body-sm flex items-center gap-2">
              <input
                type="checkbox"
                className="size-4"
                checked={!draft.hidden.includes(part)}
                onChange={(e) => toggle(part, e.target.checked)}
              />
              {CARD_PARTS[part]}
            </label>
          ))}
        </Section>
        <Section title="Crest design">
          {INVITE_CRESTS.map((c) => (
            <label key={c.id} className="type-body-sm flex items-center gap-2">
              <input
                type="radio"
                name="invite-crest"
                className="size-4"
                checked={(draft.crest ?? defaults.crest) === c.id}
                onChange={() => setDraft((d) => ({ ...d, crest: c.id }))}
              />
              {c.name}
            </label>
          ))}
        </Section>
        <div>
          <Button size="sm" variant="ghost" onClick={() => setDraft(DEFAULT_CARD)}>
            Back to default
          </Button>
        </div>
        <Failure text={error} />
      </div>
    </Modal>
  );
}
