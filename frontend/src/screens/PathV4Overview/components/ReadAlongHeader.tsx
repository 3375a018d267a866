import { useEffect, useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import { serviceUrl } from "../../../lib/core/links";
import { loadCuts, loadReadAlong, openPathSource } from "../../../lib/paths/client";
import { companionsLine, cutLabel, etAl, profileHref, sourceIcon } from "../../../lib/paths/read-along";
import type { CutsView, LearningPathRecord, ReadAlongView } from "../../../lib/paths/records";
import { useSession } from "../../../lib/session";
import { Avatar } from "../../../ui/avatars/Avatar";
import { Button } from "../../../ui/Button";
import { formatMediumDate } from "../../../ui/dates/date-format";
import { Icon } from "../../../ui/icons/Icon";
import { CutsDialog } from "./CutsDialog";
import { PersonalizePathDialog } from "./PersonalizePathDialog";

/**
 * Over a taken-up path: who published it and whose cut the reader walks, who else reads it, and
 * the sources it was derived from, each opening in the reader (or, failing that, in a new tab).
 * On phones it is a narrower band with fewer faces.
 */
export function ReadAlongHeader({
  path,
  phone,
  reworking,
  onPersonalized,
  onFollowed,
}: {
  path: LearningPathRecord;
  phone: boolean;
  reworking: boolean;
  /** A personalisation went in: the path is being reworked. */
  onPersonalized: () => void;
  /** The reader switched to another version: the path is read again. */
  onFollowed: () => void;
}) {
  const [personalizing, setPersonalizing] = useState(false);
  const [cuts, setCuts] = useState<CutsView | null>(null);
  const [comparing, setComparing] = useState(false);
  // What a follow cleared stays cleared until the path is read again.
  const [followed, setFollowed] = useState(false);
  const personalizedAt = followed ? null : path.personalized_at;
  const [view, setView] = useState<ReadAlongView | null>(null);
  const [sourcesOpen, setSourcesOpen] = useState(false);
  const [opening, setOpening] = useState<number | null>(null);
  const readerName = useSession().user?.name ?? null;
  const navigate = useNavigate();

  useEffect(() => {
    let live = true;
    setView(null);
    loadReadAlong(path.id).then(
      (answer) => live && setView(answer),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [path.id]);

  useEffect(() => {
    let live = true;
    setFollowed(false);
    loadCuts(path.id).then(
      (answer) => live && setCuts(answer),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [path.id, path.personalized_at]);

  if (!view) return null;
  const openSource = async (source: ReadAlongView["sources"][number]) => {
    if (opening !== null) return;
    setOpening(source.index);
    try {
      const { doc_id: docId } = await openPathSource(path.id, source.index);
      if (!docId) throw new Error("no document");
      void navigate(`/read/${encodeURIComponent(docId)}`, { state: { readerReturnTo: `/learn/v4/${path.id}` } });
    } catch {
      const url = serviceUrl(source.url);
      if (url) window.open(url, "_blank", "noopener,noreferrer");
    } finally {
      setOpening(null);
    }
  };
  const author = view.author;
  const faces = view.companions.slice(0, phone ? 4 : 5);
  return (
    <section
      data-component={phone ? "ReadAlongBandMobile" : "ReadAlongHeader"}
      aria-label="Reading along"
      className="flex flex-col gap-3 rounded-2xl border border-(--color-divider-subtle) p-4"
    >
      <p className="type-body-sm">
        {author?.id ? (
          <>
            Published by{" "}
            <Link to={profileHref(author)} className="font-medium underline underline-offset-2">
              {author.display_name || author.username || "its author"}
            </Link>
            {etAl(view)}
          </>
        ) : (
          view.published_at && <span>Published {formatMediumDate(view.published_at)}</span>
        )}
        {personalizedAt && (
          <span data-part="cut" className="text-(--color-text-secondary)">
            {` · ${cutLabel(readerName)}`}
          </span>
        )}
      </p>
      <div>
        <Button size="sm" variant="secondary" disabled={reworking} onClick={() => setPersonalizing(true)}>
          {personalizedAt ? "Personalize again" : "Personalize this path"}
        </Button>
      </div>
      {personalizing && (
        <PersonalizePathDialog pathId={path.id} onClose={() => setPersonalizing(false)} onSent={onPersonalized} />
      )}
      {view.companions.length > 0 && (
        <div data-part="companions" className="flex flex-wrap items-center gap-2">
          <span className="type-label-sm">Learning with</span>
          <span className="flex -space-x-2">
            {faces.map((c) => (
              <Avatar
                key={c.user.id}
                name={c.user.display_name || c.user.username || ""}
                src={c.user.avatar_url ?? null}
                userId={c.user.id}
                size="xs"
              />
            ))}
          </span>
          <span className="type-body-sm">{companionsLine(view)}</span>
        </div>
      )}
      {view.sources.length > 0 && (
        <div data-part="sources" className="flex flex-col gap-2">
          <button
            type="button"
            aria-expanded={sourcesOpen}
            onClick={() => setSourcesOpen((v) => !v)}
            className="flex items-center gap-2 self-start"
          >
            <span className="type-label-sm">Derived from</span>
            <span className="type-body-sm">
              {view.sources.length} {view.sources.length === 1 ? "primary source" : "primary sources"}
            </span>
            <span aria-hidden className="flex gap-1">
              {view.sources.slice(0, 5).map((s) => (
                <Icon key={s.index} name={sourceIcon(s)} size={14} />
              ))}
            </span>
          </button>
          {sourcesOpen && (
            <ul className="flex flex-col gap-1">
              {view.sources.map((s) => (
                <li key={s.index}>
                  <button
                    type="button"
                    disabled={opening !== null}
                    onClick={() => void openSource(s)}
                    className="type-body-sm flex items-center gap-2 text-left underline-offset-2 hover:underline"
                  >
                    <Icon name={sourceIcon(s)} size={14} />
                    {s.title || s.url || "A source"}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {cuts && (
        <div data-part="versions" className="flex flex-wrap items-center gap-2">
          <span className="type-label-sm">Versions</span>
          <span className="type-body-sm">Read any version, or ask Pelloch to reshape the plan entirely.</span>
          <Button size="sm" variant="ghost" onClick={() => setComparing(true)}>
            Compare versions
          </Button>
        </div>
      )}
      {comparing && cuts && (
        <CutsDialog
          pathId={path.id}
          view={cuts}
          onClose={() => setComparing(false)}
          onFollowed={() => {
            setFollowed(true);
            onFollowed();
          }}
        />
      )}
    </section>
  );
}
