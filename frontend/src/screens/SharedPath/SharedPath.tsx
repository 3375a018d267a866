import { useEffect, useState } from "react";
import { Link, useNavigate, useParams } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api";
import { MOBILE_BELOW_PX } from "../../lib/layout/geometry";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { pathAccent } from "../../lib/paths/accent";
import { useMediaQuery } from "../../lib/shared/media-query";
import {
  claimShare,
  isSharedPursuit,
  loadSharedCheckpoint,
  loadSharedPath,
  loadSharePreview,
  type SharedLesson,
  type SharedPathOutline,
  type SharePreview,
} from "../../lib/paths/sharing";
import { Button } from "../../ui/Button";
import { Markdown } from "../../ui/markdown/Markdown";
import { Spinner } from "../../ui/Spinner";

const str = (value: unknown) => (typeof value === "string" ? value : "");

/** One block of a shared lesson, as plain text: what needs the reader's own copy says so. */
export function SharedBeatBlock({ beat }: { beat: Record<string, unknown> }) {
  const payload = (beat.payload && typeof beat.payload === "object" ? beat.payload : {}) as Record<string, unknown>;
  const note = (text: string) => <p className="type-body-xs text-(--color-text-secondary)">{text}</p>;
  const prose = (md: string) => (md ? <Markdown variant="article">{md}</Markdown> : null);
  const code = (source: string, language = "python") => (source ? prose(`\`\`\`${language}\n${source}\n\`\`\``) : null);
  let body;
  switch (beat.type) {
    case "check":
      body = (
        <>
          {prose(str(payload.question) || str(payload.prompt) || str(payload.markdown))}
          {note("Answering happens in your own copy.")}
        </>
      );
      break;
    case "sandbox_task":
      body = (
        <>
          {prose(str(payload.instructions) || str(payload.markdown))}
          {code(str(payload.starter_code), str(payload.language) || "python")}
          {note("Running code happens in your own copy.")}
        </>
      );
      break;
    case "voice_checkin":
      body = (
        <>
          {prose(str(payload.prompt))}
          {note("Voice check-ins happen in your own copy.")}
        </>
      );
      break;
    case "recap": {
      const points = Array.isArray(payload.points) ? payload.points.map(str).filter(Boolean) : [];
      body = points.length ? prose(points.map((p) => `- ${p}`).join("\n")) : prose(str(payload.markdown));
      break;
    }
    case "research":
      body = (
        <>
          {prose(str(payload.question))}
          {prose(str(payload.answer) || str(payload.markdown))}
        </>
      );
      break;
    case "interactive":
      body = (
        <>
          {prose(str(payload.intro_md))}
          {note("Interactive exercise — clone this path to try it.")}
        </>
      );
      break;
    default:
      body = (
        <>
          {prose(str(payload.markdown))}
          {code(str(payload.code), str(payload.language) || "python")}
        </>
      );
  }
  return (
    <div data-component="SharedBeatBlock" data-beat-type={String(beat.type ?? "")} className="flex flex-col gap-2">
      {body}
    </div>
  );
}

function SharedLessonView({ token, checkpoint }: { token: string; checkpoint: { id: string; title: string } }) {
  const [lesson, setLesson] = useState<SharedLesson | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const stop = new AbortController();
    setLesson(null);
    setFailed(false);
    loadSharedCheckpoint(token, checkpoint.id, stop.signal).then(
      (l) => !stop.signal.aborted && setLesson(l),
      () => !stop.signal.aborted && setFailed(true),
    );
    return () => stop.abort();
  }, [token, checkpoint.id]);
  return (
    <section aria-labelledby="shared-lesson-title" data-component="SharedLesson" className="flex flex-col gap-3 rounded-2xl border border-(--color-divider-subtle) p-4">
      <h3 id="shared-lesson-title" className="type-heading-sm">
        {checkpoint.title}
      </h3>
      {failed ? (
        <p role="alert">Lesson failed to load</p>
      ) : !lesson ? (
        <p role="status">Loading lesson</p>
      ) : lesson.beats.length ? (
        lesson.beats.map((beat, i) => <SharedBeatBlock key={String(beat.id ?? i)} beat={beat} />)
      ) : lesson.lesson_md ? (
        <Markdown variant="article">{lesson.lesson_md}</Markdown>
      ) : (
        <p className="type-body-md">The author hasn&apos;t opened this lesson yet — its content will appear once they do.</p>
      )}
    </section>
  );
}

type Loaded =
  | { state: "loading" }
  | { state: "failed" }
  | { state: "open"; preview: SharePreview; outline: SharedPathOutline | null };

const PHONE_QUERY = `(max-width: ${MOBILE_BELOW_PX - 0.02}px)`;

/** The count of what is inside: "lessons"/"waypoints", on phones singular for one. */
export function itemCount(count: number, pursuit: boolean, phone: boolean): string {
  const unit = pursuit ? "waypoint" : "lesson";
  return `${count} ${unit}${phone && count === 1 ? "" : "s"}`;
}

/** What a share link shows: who shared it, what is inside, and taking it up as one's own. */
export function SharedPath() {
  const { shareToken = "" } = useParams();
  const navigate = useNavigate();
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [claiming, setClaiming] = useState(false);
  const [claimError, setClaimError] = useState<string | null>(null);
  const [reading, setReading] = useState<{ id: string; title: string } | null>(null);
  const phone = useMediaQuery(PHONE_QUERY);
  useScreenChrome({ headerHidden: true });

  useEffect(() => {
    const stop = new AbortController();
    setLoaded({ state: "loading" });
    (async () => {
      const preview = await loadSharePreview(shareToken, stop.signal);
      const outline = isSharedPursuit(preview) ? null : await loadSharedPath(shareToken, stop.signal);
      if (!stop.signal.aborted) setLoaded({ state: "open", preview, outline });
    })().catch(() => !stop.signal.aborted && setLoaded({ state: "failed" }));
    return () => stop.abort();
  }, [shareToken]);

  if (loaded.state === "loading")
    return (
      <main data-component="SharedPath" data-screen="SharedPath" className="flex items-center gap-2 p-6">
        <Spinner label="Loading shared path" />
        <span className="type-body-md">Loading shared path</span>
      </main>
    );
  if (loaded.state === "failed")
    return (
      <main data-component="SharedPath" data-screen="SharedPath" className="p-6">
        <h1 className="type-heading-md">Shared path not found</h1>
        <p className="type-body-md">This link may have expired or been revoked.</p>
      </main>
    );

  const { preview, outline } = loaded;
  const pursuit = isSharedPursuit(preview);
  const by = preview.author?.display_name || preview.author?.username || "an Orrivale learner";

  const claim = async () => {
    setClaiming(true);
    setClaimError(null);
    try {
      const copy = await claimShare(shareToken);
      void navigate(
        pursuit ? `/pursuits/${encodePathSegment(copy.session_id)}` : `/learn/v4/${encodePathSegment(copy.session_id)}`,
      );
    } catch (failure) {
      setClaimError(failure instanceof Error && failure.message ? failure.message : "Failed to add this path");
      setClaiming(false);
    }
  };
  const available = new Set(outline?.available_checkpoint_ids ?? []);

  return (
    <main
      data-component="SharedPath"
      data-screen="SharedPath"
      data-layout={phone ? "phone" : "wide"}
      className="mx-auto flex w-full max-w-3xl flex-col gap-5 px-4 py-6"
    >
      {phone && (
        <>
          <div aria-hidden data-part="accent" className="-mx-4 -mt-6 h-1.5" style={{ background: pathAccent(preview.session_id || shareToken) }} />
          <Link to="/pursuits" className="type-label-sm self-start underline underline-offset-2">
            Back to Pursuits
          </Link>
        </>
      )}
      <header className="flex flex-col gap-2">
        <p className="type-body-sm text-(--color-text-secondary)">Shared by {by}</p>
        <h1 className="type-heading-page">{preview.topic}</h1>
        {preview.overview && <p className="type-body-md">{preview.overview}</p>}
        <p data-part="counts" className="type-body-sm text-(--color-text-secondary)">
          {itemCount(preview.checkpoint_count, pursuit, phone)}
          {preview.clone_count > 0 && ` · ${preview.clone_count}${phone ? " took it up" : " learners cloned this"}`}
        </p>
        {phone && <p className="type-body-sm">Read it here, or take it up as your own</p>}
        <div>
          {preview.is_claimable ? (
            <Button onClick={() => void claim()} disabled={claiming}>
              {phone && claiming ? "Adding…" : pursuit ? "Add to my pursuits" : "Add to my paths"}
            </Button>
          ) : (
            <Button disabled>{pursuit ? "Already in your pursuits" : "Already in your paths"}</Button>
          )}
        </div>
        {claimError && (
          <div role="alert">
            <p className="type-body-sm font-medium">Couldn&apos;t add this path</p>
            <p className="type-body-sm">{claimError}</p>
          </div>
        )}
      </header>
      {outline ? (
        <section aria-labelledby="shared-journey" className="flex flex-col gap-2">
          <h2 id="shared-journey" className="type-heading-sm">
            The journey
          </h2>
          <ol className="flex flex-col gap-2">
            {outline.checkpoints.map((c) => {
              const readable = available.has(c.id);
              const inner = (
                <>
                  <span className="type-body-md block">{c.title}</span>
                  {c.lure && <span className="type-body-sm block text-(--color-text-secondary)">{c.lure}</span>}
                  <span className="type-body-xs block">
                    {readable ? (phone ? "Read" : "Readable") : phone ? "Not yet" : "Not yet written"}
                  </span>
                </>
              );
              return (
                <li key={c.id} data-checkpoint-id={c.id} data-readable={readable}>
                  {readable ? (
                    <button
                      type="button"
                      aria-expanded={reading?.id === c.id}
                      onClick={() => setReading(reading?.id === c.id ? null : { id: c.id, title: c.title })}
                      className="w-full rounded-xl border border-(--color-divider-subtle) p-3 text-left"
                    >
                      {inner}
                    </button>
                  ) : (
                    <div className="rounded-xl border border-dashed border-(--color-divider-subtle) p-3">{inner}</div>
                  )}
                </li>
              );
            })}
          </ol>
          {reading && <SharedLessonView token={shareToken} checkpoint={reading} />}
        </section>
      ) : (
        <section aria-labelledby="shared-route" className="flex flex-col gap-2">
          <h2 id="shared-route" className="type-heading-sm">
            {pursuit ? "The route" : "What's inside"}
          </h2>
          <ol className="flex flex-col gap-2">
            {preview.checkpoints.map((c, i) => (
              <li key={i} className="rounded-xl border border-(--color-divider-subtle) p-3">
                <span className="type-body-md block">{c.concept_name}</span>
                <span className="type-body-sm block text-(--color-text-secondary)">{c.learning_objective}</span>
              </li>
            ))}
          </ol>
        </section>
      )}
    </main>
  );
}

export default SharedPath;
