import { useEffect, useMemo } from "react";
import { Link, Navigate, useLocation, useParams } from "react-router-dom";
import { surfaceKeys, useNotificationSurface } from "../../lib/events";
import { preloadScreen } from "../../lib/layout/screen-preload";
import { useUiStore } from "../../lib/stores/ui-store";
import { buildJourneyItems, showsJourneySpine } from "../../lib/paths/journey";
import { lessonWasLocked } from "../../lib/paths/lesson-redirects";
import { usePathDetail } from "../../lib/paths/overview-hooks";
import { computeLessonGates, isArrivingAndEmpty, lessonOrder, sessionHref } from "../../lib/paths/progress";
import type { PathDetail } from "../../lib/paths/records";
import { derivePathTitle } from "../../lib/paths/title";
import { cn } from "../../lib/shared/cn";
import { Button } from "../../ui/Button";
import { JourneySteps } from "../../ui/journey/JourneySteps";
import { LessonCard } from "../../ui/journey/LessonCard";
import { Spinner } from "../../ui/Spinner";
import { PathWorkspace } from "../PathWorkspace/PathWorkspace";
import { ReadAlongHeader } from "./components/ReadAlongHeader";
import { DrawnFrom } from "./components/DrawnFrom";
import { EarlierJourney } from "./components/EarlierJourney";
import { GoFurther } from "./components/GoFurther";
import { PathActions } from "./components/PathActions";
import { PathBrief } from "./components/PathBrief";
import { LessonPreparationNotice } from "./components/LessonPreparationNotice";
import { PathPlanMobile } from "./components/PathPlanMobile";
import { PathPlanningRoom } from "./components/PathPlanningRoom";
import { useMediaQuery } from "../../lib/shared/media-query";
import { MOBILE_BELOW_PX } from "../../lib/layout/geometry";

const PHONE_QUERY = `(max-width: ${MOBILE_BELOW_PX - 0.02}px)`;
import { ReworkNotice } from "./components/ReworkNotice";
import { EditionSpread } from "./components/EditionSpread";
import { editionOn } from "../../lib/paths/edition";
import { statusLabel } from "./texts";

function Lessons({ detail }: { detail: PathDetail }) {
  const gates = computeLessonGates(detail.checkpoints);
  if (detail.checkpoints.length === 0) {
    return (
      <p role="status" className="type-body-md text-(--color-text-secondary)">
        {detail.path.status === "setup" ? "Planning your path…" : "Writing the first lessons…"}
      </p>
    );
  }
  return (
    <ul className="flex flex-col gap-2">
      {lessonOrder(detail.checkpoints).map((c) => {
        const gate = gates.get(c.id) ?? "locked";
        return (
          <LessonCard
            key={c.id}
            title={c.title}
            lure={gate === "open" ? c.lure : null}
            gate={gate}
            href={sessionHref(detail.path.id, c.id)}
          />
        );
      })}
    </ul>
  );
}

function Overview({ view }: { view: ReturnType<typeof usePathDetail> & { detail: PathDetail } }) {
  const { detail, reworking, rework } = view;
  const { path } = detail;
  const state = useLocation().state as { pathReturnTo?: unknown; pathReturnLabel?: unknown } | null;
  const returnTo =
    typeof state?.pathReturnTo === "string"
      ? { to: state.pathReturnTo, label: typeof state.pathReturnLabel === "string" ? state.pathReturnLabel : "Back" }
      : null;
  const back = returnTo ?? { to: "/pursuits", label: "Pursuits" };
  const title = derivePathTitle(path);
  const edition = editionOn(path);
  const items = useMemo(() => buildJourneyItems(detail, { edition }), [detail, edition]);
  const own = !path.original_path_id;
  const phone = useMediaQuery(PHONE_QUERY);
  if (phone) {
    return (
      <PathPlanMobile
        detail={detail}
        back={returnTo}
        reworking={reworking}
        failure={rework.failure}
        onDismissFailure={view.dismissReworkFailure}
        onChanged={view.reload}
        onReplanRequested={view.markReplanRequested}
      />
    );
  }
  const topBar = (
    <div className="flex items-center justify-between gap-2">
      <Link to={back.to} className="type-body-sm flex items-center gap-1 text-(--color-text-link)">
        ← {back.label}
      </Link>
      {own && <PathActions path={path} onChanged={view.reload} />}
    </div>
  );
  const body = (
    <>
      <ReworkNotice reworking={reworking} failure={rework.failure} onDismiss={view.dismissReworkFailure} />
      {path.error && (
        <div role="alert" className="rounded-lg border p-3">
          <p className="type-label-md">Planning hit a snag</p>
          <p className="type-body-sm">I couldn't finish preparing this. You can still open the lessons below.</p>
        </div>
      )}
      {[...computeLessonGates(detail.checkpoints).values()].includes("preparing") && (
        <LessonPreparationNotice path={path} onRetried={view.reload} />
      )}
      {!own && (
        <ReadAlongHeader
          path={path}
          phone={false}
          reworking={reworking}
          onPersonalized={() => {
            view.markReplanRequested();
            view.reload();
          }}
          onFollowed={view.reload}
        />
      )}
      <DrawnFrom path={path} />
      <section aria-labelledby="path-journey" className={cn("flex flex-col gap-3", reworking && "opacity-60")}>
        {(path.outline?.length ?? 0) > 0 ? (
          <>
            <h2 id="path-journey" className="type-heading-sm">
              The journey
            </h2>
            <JourneySteps items={items} spine={showsJourneySpine(detail, { edition })} />
          </>
        ) : (
          <>
            <h2 id="path-journey" className="type-heading-sm">
              Lessons
            </h2>
            <Lessons detail={detail} />
          </>
        )}
      </section>
      <GoFurther detail={detail} reworking={reworking} />
      <EarlierJourney path={path} />
    </>
  );
  if (edition) {
    return (
      <EditionSpread path={path} title={title} topBar={topBar}>
        {body}
      </EditionSpread>
    );
  }
  return (
    <article
      data-component="PathV4Overview"
      data-screen="PathV4Overview"
      aria-labelledby="path-title"
      className="mx-auto flex w-full max-w-3xl flex-col gap-6 px-4 py-6"
    >
      {topBar}
      <header className="flex flex-col gap-2">
        <p data-part="status" className="type-label-sm text-(--color-text-secondary) uppercase">
          {statusLabel(path.status)}
        </p>
        <h1 id="path-title" className="type-heading-lg">
          {title}
        </h1>
        {title !== path.goal_text && path.goal_text && <PathBrief goal={path.goal_text} />}
      </header>
      {body}
    </article>
  );
}

// A pursuit's one-lesson path opens its lesson, once per path for the life of the page, so a
// lesson that sends the learner back here cannot start a loop.
const redirectedPaths = new Set<string>();

export function PathV4Overview() {
  const { pathId = "" } = useParams();
  const view = usePathDetail(pathId);
  useNotificationSurface(surfaceKeys.path(pathId));
  // The lesson is the likely next screen.
  useEffect(() => preloadScreen("PathV4Session"), []);
  useEffect(() => {
    useUiStore.getState().setTabBarHidden(true);
    return () => useUiStore.getState().setTabBarHidden(false);
  }, []);

  const { detail } = view;
  if (!detail) {
    if (view.notFound) {
      return (
        <section data-component="PathV4Overview" data-screen="PathV4Overview" role="alert" className="p-8 text-center">
          <h1 className="type-heading-md">Path not found</h1>
          <p className="type-body-md">This learning path doesn't exist or you don't have access to it.</p>
        </section>
      );
    }
    if (view.error) {
      return (
        <section data-component="PathV4Overview" data-screen="PathV4Overview" role="alert" className="p-8 text-center">
          <h1 className="type-heading-md">This path couldn't load</h1>
          <p className="type-body-md">{view.error}</p>
          <Button variant="secondary" className="mt-2" onClick={view.reload}>
            Try again
          </Button>
        </section>
      );
    }
    return (
      <div data-component="PathV4Overview" data-screen="PathV4Overview" className="flex justify-center p-8">
        <Spinner size="lg" label="Loading path" />
      </div>
    );
  }
  if (
    detail.path.pursuit_id &&
    detail.checkpoints.length === 1 &&
    !redirectedPaths.has(pathId) &&
    !lessonWasLocked(pathId)
  ) {
    redirectedPaths.add(pathId);
    return <Navigate replace to={sessionHref(pathId, detail.checkpoints[0]!.id)} />;
  }
  if (isArrivingAndEmpty(detail)) return <PathPlanningRoom path={detail.path} />;
  return (
    <PathWorkspace detail={detail}>
      <Overview view={{ ...view, detail }} />
    </PathWorkspace>
  );
}

export default PathV4Overview;
