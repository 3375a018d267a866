import { useRef, useState, type ReactNode } from "react";
import { Link } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api";
import { keepMoment } from "../../lib/pursuits/client";
import type { RaisedLesson } from "../../lib/pursuits/lineage";
import type { LessonProgress, Moment, PursuitDetail } from "../../lib/pursuits/records";
import { understandingText } from "../../lib/pursuits/score";
import { Button } from "../../ui/Button";
import { isClosed } from "./StepDetails";

type Tab = "today" | "learn" | "journal" | "chat";
const TABS: { id: Tab; label: string }[] = [
  { id: "today", label: "Today" },
  { id: "learn", label: "Learn" },
  { id: "journal", label: "Journal" },
  { id: "chat", label: "Chat" },
];

const LEARN_STATE: Record<string, string> = {
  read: "Understood",
  known: "Understood",
  started: "In progress",
  opened: "Picked up",
  unread: "Ready when you are",
};

const lessonLink = (lesson: RaisedLesson) => `/learn/v4/${encodePathSegment(lesson.pathId)}`;

/** The workspace on a phone: four tabs, the canvas in a full-screen sheet. */
export function PursuitWorkspaceMobile({
  detail,
  lessons,
  progress,
  moments,
  onMomentKept,
  conversation,
  canvas,
  canvasOpen,
  onOpenCanvas,
  onPrefill,
}: {
  detail: PursuitDetail;
  lessons: RaisedLesson[];
  progress: Map<string, LessonProgress>;
  moments: Moment[];
  onMomentKept: () => void;
  conversation: ReactNode;
  canvas: ReactNode;
  canvasOpen: boolean;
  onOpenCanvas: () => void;
  onPrefill: (text: string) => void;
}) {
  const [tab, setTab] = useState<Tab>("today");
  const [photoError, setPhotoError] = useState<string | null>(null);
  const photo = useRef<HTMLInputElement>(null);
  const { pursuit } = detail;
  const waypoints = pursuit.route?.waypoints ?? [];
  const moving = waypoints.findIndex((w) => w.state === "in_motion");
  const nextIndex = moving >= 0 ? moving : waypoints.findIndex((w) => w.state === "ahead");
  const next = nextIndex >= 0 ? waypoints[nextIndex]! : null;
  const score = understandingText(lessons.map((l) => l.pathId), progress);
  const closed = lessons.filter((l) => isClosed(progress.get(l.pathId))).length;
  const open = lessons.filter((l) => !isClosed(progress.get(l.pathId)));
  const kicker = "type-label-sm tracking-wide text-(--color-text-secondary)";

  const addPhoto = async (file: File | undefined) => {
    if (!file) return;
    setPhotoError(null);
    try {
      await keepMoment(pursuit.id, file, "");
      onMomentKept();
    } catch (failure) {
      setPhotoError(failure instanceof Error && failure.message ? failure.message : "That one didn't save. Try again.");
    }
  };

  let body: ReactNode;
  if (tab === "today")
    body = (
      <div className="flex flex-col gap-4 p-4">
        <p className={kicker}>PICK IT BACK UP</p>
        <section className="flex flex-col gap-1 rounded-2xl border border-(--color-divider-subtle) p-4">
          <p className={kicker}>{moving >= 0 ? "YOUR NEXT MOVE" : "WHERE TO BEGIN"}</p>
          <h2 className="type-heading-sm">{next?.title ?? "Tell Pelloch what you want to take on"}</h2>
          <p className="type-body-sm">{next?.arrival || pursuit.goal}</p>
          {score && (
            <p data-part="score" className="type-body-sm">
              {score} · {closed} of {lessons.length} lessons understood
            </p>
          )}
        </section>
        {open[0] ? (
          <section className="flex flex-col gap-1">
            <p className={kicker}>ONE THING TO UNDERSTAND</p>
            <p className="type-body-sm">The next question on your route</p>
            <p className="type-body-md">{progress.get(open[0].pathId)?.title || open[0].question}</p>
            <p className="type-body-xs text-(--color-text-secondary)">A short lesson for the decision in front of you.</p>
            <Link to={lessonLink(open[0])} className="type-body-sm underline">
              Start lesson →
            </Link>
          </section>
        ) : (
          <section>
            <p className={kicker}>YOU ARE CAUGHT UP</p>
            <p className="type-body-sm">Put the next move into motion.</p>
          </section>
        )}
        {waypoints.length > 0 && (
          <p className="type-body-sm flex items-center gap-2">
            Route {nextIndex + 1} of {waypoints.length}
            <Button size="sm" variant="secondary" onClick={onOpenCanvas}>
              See the whole way
            </Button>
          </p>
        )}
        <Button variant="secondary" onClick={() => setTab("chat")}>
          Ask Pelloch · Think it through
        </Button>
      </div>
    );
  else if (tab === "learn")
    body = (
      <div className="flex flex-col gap-3 p-4">
        <p className={kicker}>UNDERSTANDING</p>
        <section className="rounded-2xl border border-(--color-divider-subtle) p-4">
          <p className={kicker}>ACROSS THIS PURSUIT</p>
          {score && <p className="type-heading-md">{score}</p>}
          <p className="type-body-sm">
            {open.length
              ? `${open.length} lesson${open.length === 1 ? "" : "s"} can still make the work clearer.`
              : "You have closed every lesson raised here."}
          </p>
        </section>
        {open.length ? (
          <ul className="flex flex-col gap-2">
            {open.map((l) => {
              const state = progress.get(l.pathId)?.state ?? "unread";
              return (
                <li key={l.pathId} className="flex items-center gap-2">
                  <span className="min-w-0 flex-1">
                    <span className="type-body-md block">{progress.get(l.pathId)?.title || l.question}</span>
                    <span className="type-body-xs text-(--color-text-secondary)">{LEARN_STATE[state] ?? LEARN_STATE.unread}</span>
                  </span>
                  <Link to={lessonLink(l)} className="type-body-sm underline">
                    {state === "started" ? "Continue" : "Open lesson"}
                  </Link>
                </li>
              );
            })}
          </ul>
        ) : (
          <p className="type-body-sm">The right lesson will arrive when it helps.</p>
        )}
      </div>
    );
  else if (tab === "journal")
    body = (
      <div className="flex flex-col gap-3 p-4">
        <h2 className="type-heading-sm">Document your journey.</h2>
        <div className="flex gap-2">
          <input
            ref={photo}
            type="file"
            accept="image/*"
            className="sr-only"
            tabIndex={-1}
            aria-label="Choose a photo"
            onChange={(e) => void addPhoto(e.target.files?.[0])}
          />
          <Button variant="secondary" onClick={() => photo.current?.click()}>
            Add a photo
          </Button>
          <Button
            variant="secondary"
            onClick={() => {
              onPrefill("Journal entry: ");
              setTab("chat");
            }}
          >
            Write a note
          </Button>
        </div>
        {photoError && <p role="alert">{photoError}</p>}
        <ul className="grid grid-cols-2 gap-2">
          {[...moments].reverse().map((m) => (
            <li key={m.id}>
              <img src={m.media_url} alt={m.caption || "A kept photo"} className="aspect-square w-full rounded-xl object-cover" />
            </li>
          ))}
        </ul>
      </div>
    );
  else body = <div className="h-full min-h-0">{conversation}</div>;

  return (
    <main data-component="PursuitWorkspaceMobile" data-screen="PursuitWorkspace" className="flex h-dvh min-h-0 flex-col">
      <header className="flex items-center gap-2 border-b border-(--color-divider-subtle) p-2">
        <Link to="/pursuits" aria-label="Back to pursuits" className="rounded-full p-1.5">
          ←
        </Link>
        <span
          aria-hidden
          className="size-8 rounded-lg bg-(--color-background-secondary) bg-cover bg-center"
          style={pursuit.cover_image_url ? { backgroundImage: `url("${pursuit.cover_image_url}")` } : undefined}
        />
        <h1 className="type-heading-sm min-w-0 flex-1 truncate">{pursuit.title || "Untitled"}</h1>
      </header>
      <div role="tablist" aria-label="Pursuit" className="flex border-b border-(--color-divider-subtle)">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            id={`pursuit-tab-${t.id}`}
            aria-selected={tab === t.id}
            aria-controls="pursuit-tab-panel"
            onClick={() => setTab(t.id)}
            className={`type-body-sm flex-1 py-2 ${tab === t.id ? "border-b-2 border-(--color-button-primary-bg) font-medium" : ""}`}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div id="pursuit-tab-panel" role="tabpanel" aria-labelledby={`pursuit-tab-${tab}`} className="min-h-0 flex-1 overflow-y-auto">
        {body}
      </div>
      {canvasOpen && (
        <div
          data-component="PursuitCanvasSheet"
          role="dialog"
          aria-label="The whole way"
          className="fixed inset-0 z-40 overflow-y-auto bg-(--color-surface-base)"
        >
          {canvas}
        </div>
      )}
    </main>
  );
}
