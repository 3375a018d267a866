import { Link } from "react-router-dom";
import type { Scene } from "../../../lib/paths/lesson";
import type { LessonState } from "../../../lib/paths/lesson-state";
import type { Checkpoint, LearningPathRecord } from "../../../lib/paths/records";
import { cn } from "../../../lib/shared/cn";
import { Button } from "../../../ui/Button";
import { Chip } from "../../../ui/Chip";
import { Spinner } from "../../../ui/Spinner";

const pathHref = (pathId: string) => `/learn/v4/${encodeURIComponent(pathId)}`;
const pursuitHref = (pursuitId: string) => `/pursuits/${encodeURIComponent(pursuitId)}`;

export function LessonSessionHeader({
  pathId,
  path,
  checkpoint,
  opening,
  arriving,
  reading,
  title,
}: {
  pathId: string;
  path: LearningPathRecord | null;
  checkpoint: Checkpoint | null;
  opening: boolean;
  arriving: boolean;
  reading: boolean;
  title: string | null;
}) {
  const pursuit = path?.pursuit_id ?? null;
  const back = pursuit ? pursuitHref(pursuit) : pathId ? pathHref(pathId) : "/pursuits";
  const crumb = arriving ? "Setting out" : opening ? "Preface" : checkpoint?.title || "Lesson";
  const lessonHeading = reading && !opening && !arriving;
  return (
    <header className="flex flex-col gap-2" data-component="LessonSessionHeader">
      <div className="flex flex-wrap items-center gap-2">
        <Link
          to={back}
          className="type-body-sm text-(--color-text-link)"
          aria-label={pursuit ? "Back to your pursuit" : "Back to your path"}
        >
          ← Back
        </Link>
        {reading && <Chip label={opening ? "Preface" : "Lesson"} />}
      </div>
      <nav aria-label="Breadcrumbs" className="type-body-sm text-(--color-text-secondary)">
        <ol className="flex flex-wrap items-center gap-1">
          {pursuit ? (
            <li>
              <Link to={pursuitHref(pursuit)}>Your pursuit</Link>
            </li>
          ) : (
            <>
              <li>
                <Link to="/pursuits">Pursuits</Link>
              </li>
              <li aria-hidden>›</li>
              <li>
                <Link to={pathHref(pathId)}>{title || "Learning path"}</Link>
              </li>
            </>
          )}
          {!lessonHeading && (
            <>
              <li aria-hidden>›</li>
              <li aria-current="page">{crumb}</li>
            </>
          )}
        </ol>
      </nav>
      {lessonHeading ? (
        <h1 className="type-heading-lg">{checkpoint?.title || "Lesson"}</h1>
      ) : (
        <h1 className="sr-only">{crumb}</h1>
      )}
    </header>
  );
}

/** The current scene's name and a dot per scene; scenes not yet reached cannot be chosen. */
export function LessonSceneTrail({
  scenes,
  current,
  furthest,
  onChoose,
}: {
  scenes: Scene[];
  current: number;
  furthest: number;
  onChoose: (index: number) => void;
}) {
  return (
    <nav
      aria-label="Scenes"
      className="flex flex-col gap-2"
      data-component="LessonSceneTrail"
      style={{ minHeight: 48 }}
    >
      <p className="type-label-md" aria-live="polite">
        {scenes[current]?.label}
      </p>
      <ol className="flex flex-wrap gap-1.5">
        {scenes.map((s, i) => (
          <li key={s.id}>
            <button
              type="button"
              aria-label={`Scene ${i + 1}: ${s.label}`}
              aria-current={i === current ? "step" : undefined}
              disabled={i > furthest}
              onClick={() => onChoose(i)}
              className={cn(
                "grid size-6 place-items-center rounded-full disabled:opacity-40",
                "focus-visible:outline-2 focus-visible:outline-(--color-border-focus)",
              )}
            >
              <span
                aria-hidden
                className={cn(
                  "block size-2.5 rounded-full",
                  i === current ? "bg-(--color-text-primary)" : "bg-(--color-text-secondary) opacity-60",
                )}
              />
            </button>
          </li>
        ))}
      </ol>
    </nav>
  );
}

export function LessonCompletionCard({
  pathId,
  path,
  opening,
}: {
  pathId: string;
  path: LearningPathRecord;
  opening: boolean;
}) {
  const lay = opening && path.status === "active";
  const action = path.pursuit_id
    ? { to: pursuitHref(path.pursuit_id), label: "Back to your pursuit" }
    : { to: pathId ? pathHref(pathId) : "/learn", label: lay ? "See your path" : "Back to your path" };
  return (
    <section
      role="status"
      className="flex flex-col gap-2 rounded-lg bg-(--color-scrim-5) p-5"
      data-component="LessonCompletionCard"
    >
      <h2 className="type-heading-md">{lay ? "That's the lay of the land" : "Lesson complete"}</h2>
      <p className="type-body-md">
        {lay
          ? "Your path is charted and waiting - everything here goes deeper, one lesson at a time."
          : "Pelloch will resurface these ideas right as you'd start to forget them."}
      </p>
      <Button href={action.to} className="self-start">
        {action.label}
      </Button>
    </section>
  );
}

function arrivalStatus(path: LearningPathRecord | null, state: LessonState): string {
  const status = path?.status;
  if (status === "planning" || status === "active" || status === "questions") {
    return "Writing your preface - shaped to start exactly where you are…";
  }
  if (state.research.sources.length > 0) return "Reading what the search turned up…";
  if (state.research.queries.length > 0) return "Out on the web, chasing these down…";
  const sources = state.progress.find((p) => p.stage === "sources");
  if (sources?.state === "start") {
    return (sources.detail ?? "").startsWith("reading")
      ? "Reading the material you brought…"
      : "Scouting the web for material actually worth learning from…";
  }
  return "Pelloch is taking the measure of your goal…";
}

export function PrefaceArrival({
  title,
  state,
  path = null,
}: {
  title: string;
  state: LessonState;
  path?: LearningPathRecord | null;
}) {
  const { queries, sources } = state.research;
  const material = state.progress.find((p) => p.stage === "sources" && p.state === "done")?.detail;
  return (
    <section className="flex flex-col gap-3" data-component="PrefaceArrival">
      <h2 className="type-heading-md">{title}</h2>
      <p className="type-body-md">
        Pelloch is out working on this for you - finding the strongest material on the web, then bending it around what
        you already know.
      </p>
      <p role="status" className="type-body-sm flex items-center gap-2">
        <Spinner size="sm" />
        {arrivalStatus(path ?? state.openedPath, state)}
      </p>
      {queries.length > 0 && (
        <ul className={cn("flex flex-col gap-1", sources.length > 0 && "opacity-50")}>
          {queries.map((q) => (
            <li key={q}>{q}</li>
          ))}
        </ul>
      )}
      {sources.length > 0 && (
        <ul className="flex flex-col gap-2">
          {sources.map((s, i) => (
            <li key={i}>
              <p className="type-label-md">{s.title}</p>
              {s.why && <p className="type-body-sm">{s.why}</p>}
            </li>
          ))}
        </ul>
      )}
      {material && queries.length === 0 && sources.length === 0 && <p className="type-body-sm">{material}</p>}
    </section>
  );
}
