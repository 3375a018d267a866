import { lazy, Suspense, useCallback, useEffect, useId, useMemo, useState } from "react";
import { Link, useLocation, useNavigate, useParams, useSearchParams } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api";
import { surfaceKeys } from "../../lib/events/surfaces";
import { useNotificationSurface } from "../../lib/events/useNotificationSurface";
import { MOBILE_BELOW_PX } from "../../lib/layout/geometry";
import { researchOverlayFor } from "../../lib/layout/query-overlays";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import {
  deletePursuit,
  listPursuitFiles,
  listMoments,
  listPursuitLessons,
  markLessonKnown,
  mutePursuit,
} from "../../lib/pursuits/client";
import { acceptedFileParam } from "../../lib/pursuits/file-param";
import { openPursuitEvents } from "../../lib/pursuits/events";
import { buildLineage, type RaisedLesson } from "../../lib/pursuits/lineage";
import type { LessonProgress, Moment, PursuitDetail, PursuitFile, Waypoint } from "../../lib/pursuits/records";
import { inAppPath } from "../../lib/core/links";
import { useMediaQuery } from "../../lib/shared/media-query";
import { DOCK_WIDTH_MIN, usePathChatStore } from "../../lib/paths/chat-store";
import { useSession } from "../../lib/session";
import { pursuitsStore } from "../../lib/stores/navigation-lists";
import { Button } from "../../ui/Button";
import { JourneyStepRows, type JourneyRow } from "../../ui/journey/JourneyStepRows";
import { useDockResize } from "../../ui/dock-resize";
import { PaneResizeHandle } from "../../ui/PaneResizeHandle";
import { Markdown } from "../../ui/markdown/Markdown";
import { ConfirmDialog } from "../../ui/overlays/ConfirmDialog";
import { Spinner } from "../../ui/Spinner";
import { useToast } from "../../ui/toast/Toast";
import { FileCanvas } from "./FileCanvas";
import { MontageCanvas } from "./MontageCanvas";
import { PursuitEmailDraft } from "./PursuitEmailDraft";
import { PursuitTimeline } from "./PursuitTimeline";
import { PursuitWorkspaceMobile } from "./PursuitWorkspaceMobile";
import { PursuitResearch } from "./PursuitResearch";
import { RouteMap } from "./RouteMap";
import { isClosed, LessonLine, WaypointRecord } from "./StepDetails";
import { usePursuitDetail } from "./usePursuitDetail";
import { Workbench } from "./Workbench";
import { PublishDialog } from "../PathV4Overview/components/PublishDialog";

import { ShareLinkDialog } from "../PathV4Overview/components/ShareLinkDialog";

const PellochConversation = lazy(() =>
  import("../Chat/components/PellochConversation").then((m) => ({ default: m.PellochConversation })),
);

const PursuitBrowserHandoff = lazy(() =>
  import("../Research/PursuitBrowserHandoff").then((m) => ({ default: m.PursuitBrowserHandoff })),
);
const PursuitResearchWatch = lazy(() =>
  import("../Research/PursuitResearchWatch").then((m) => ({ default: m.PursuitResearchWatch })),
);

const PHONE_QUERY = `(max-width: ${MOBILE_BELOW_PX - 0.02}px)`;

const conversationFallback = (
  <div className="flex items-center justify-center gap-2 p-6">
    <Spinner label="Loading your conversation" />
  </div>
);

/** The start of a pursuit: the assistant conversation, replaced by what it makes. */
function NewPursuit() {
  const navigate = useNavigate();
  const userId = useSession().user?.id ?? null;
  const [conversationId, setConversationId] = useState<string | null>(null);
  useScreenChrome({});
  const madePursuits = useCallback(
    (ids: string[]) => {
      const last = ids.at(-1);
      if (!last) return;
      void pursuitsStore.refresh();
      void navigate(`/pursuits/${encodePathSegment(last)}`, { replace: true });
    },
    [navigate],
  );
  const madePaths = useCallback(
    (ids: string[]) => {
      const last = ids.at(-1);
      if (last) void navigate(`/learn/v4/${encodePathSegment(last)}`, { replace: true });
    },
    [navigate],
  );
  return (
    <main data-component="PursuitWorkspace" data-screen="PursuitWorkspace" data-mode="new" className="flex h-full min-h-0 flex-col">
      <h1 className="sr-only">Start a pursuit</h1>
      <Suspense fallback={conversationFallback}>
        <PellochConversation
          userId={userId}
          conversationId={conversationId}
          onConversationStarted={setConversationId}
          surface={{ kind: "pursuit_new" }}
          emptyTitle="Start a pursuit"
          emptyPrompt="What would you like to understand or make happen?"
          onCreatedPursuitsChange={madePursuits}
          onCreatedPathsChange={madePaths}
        />
      </Suspense>
    </main>
  );
}

/** A waypoint as a step row: its marks are the lessons it has done, each linking to what it cites. */
function stepRow(waypoint: Waypoint, index: number): JourneyRow {
  return {
    id: waypoint.id,
    kicker: `Step ${index + 1}`,
    icon: "flag",
    title: waypoint.title,
    state: waypoint.state === "reached" ? "done" : waypoint.state === "in_motion" ? "current" : "pending",
    lessons: (waypoint.marks ?? []).map((mark, i) => ({
      id: `${waypoint.id}:${i}`,
      title: mark.text,
      done: true,
      href: inAppPath(mark.cite),
    })),
  };
}

/**
 * "Now" or "Next" and the step, else the pursuit itself; opened, the pursuit with its cover and
 * reached count and its waypoints as step rows.
 */
function PlacePill({ detail }: { detail: PursuitDetail }) {
  const [open, setOpen] = useState(false);
  const panelId = useId();
  const { pursuit } = detail;
  const waypoints = pursuit.route?.waypoints ?? [];
  const moving = waypoints.find((w) => w.state === "in_motion");
  const next = moving ?? waypoints.find((w) => w.state === "ahead");
  const reached = waypoints.filter((w) => w.state === "reached").length;
  return (
    <div data-component="PursuitPlacePill" className="relative min-w-0">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={panelId}
        onClick={() => setOpen((v) => !v)}
        className="type-body-sm flex min-w-0 max-w-full items-center gap-2 rounded-full bg-(--color-background-secondary) px-3 py-1 text-left"
      >
        <span className="type-label-sm">{next ? (moving ? "Now" : "Next") : "Your pursuit"}</span>
        <span className="truncate">{next ? next.title : pursuit.title}</span>
        {waypoints.length > 0 && (
          <span className="shrink-0 text-(--color-text-secondary)">
            {reached} of {waypoints.length} done
          </span>
        )}
      </button>
      {open && (
        <div
          id={panelId}
          data-part="place-panel"
          className="absolute top-full left-0 z-20 mt-2 flex w-80 max-w-[calc(100vw-2rem)] flex-col gap-2 rounded-lg border border-(--color-divider-subtle) bg-(--color-background-primary) p-3 shadow-lg"
        >
          <Link to={`/pursuits/${encodePathSegment(pursuit.id)}`} className="flex items-center gap-2">
            {pursuit.cover_image_url && <img src={pursuit.cover_image_url} alt="" className="size-10 rounded object-cover" />}
            <span className="min-w-0">
              <span className="type-label-sm block text-(--color-text-secondary)">Your pursuit</span>
              <span className="type-label-md block truncate">{pursuit.title || "Untitled"}</span>
            </span>
          </Link>
          <p className="type-body-xs text-(--color-text-secondary)">
            {reached} of {waypoints.length} done
          </p>
          {waypoints.length > 0 && <JourneyStepRows rows={waypoints.map(stepRow)} currentId={moving?.id ?? null} />}
        </div>
      )}
    </div>
  );
}

function OpenQuestionLine({ open }: { open: RaisedLesson[] }) {
  if (!open.length) return null;
  const first = open[0]!;
  return (
    <p data-component="OpenQuestionLine" className="type-body-sm flex items-center gap-2">
      <span>{open.length === 1 ? "1 question open" : `${open.length} questions open`}</span>
      <Link to={`/learn/v4/${encodePathSegment(first.pathId)}`} className="underline underline-offset-2">
        {open.length === 1 ? "Pick it up" : "Pick up the oldest"}
      </Link>
    </p>
  );
}

/** Lesson progress and files of the pursuit, read on entry, when its history grows and on return. */
function usePursuitExtras(pursuitId: string, historyLength: number) {
  const [progress, setProgress] = useState<Map<string, LessonProgress>>(new Map());
  const [files, setFiles] = useState<PursuitFile[]>([]);
  const [tick, setTick] = useState(0);
  const reloadProgress = useCallback(() => {
    listPursuitLessons(pursuitId).then(
      (list) => setProgress(new Map(list.map((l) => [l.path_id, l]))),
      () => undefined,
    );
  }, [pursuitId]);
  useEffect(() => {
    reloadProgress();
    listPursuitFiles(pursuitId).then(setFiles, () => undefined);
  }, [pursuitId, historyLength, tick, reloadProgress]);
  useEffect(() => {
    const visible = () => document.visibilityState === "visible" && setTick((n) => n + 1);
    document.addEventListener("visibilitychange", visible);
    return () => document.removeEventListener("visibilitychange", visible);
  }, []);
  return { progress, setProgress, files, reloadProgress };
}

/** The pursuit's kept photos, read on entry and on every pursuit event; a failed read keeps the list. */
function useMoments(pursuitId: string) {
  const [moments, setMoments] = useState<Moment[]>([]);
  const reload = useCallback(() => {
    listMoments(pursuitId).then(
      (list) => setMoments([...list].sort((a, b) => Date.parse(a.created_at) - Date.parse(b.created_at))),
      () => undefined,
    );
  }, [pursuitId]);
  useEffect(() => {
    reload();
    return openPursuitEvents(pursuitId, (event) => event.type === "pursuit:event" && reload());
  }, [pursuitId, reload]);
  return { moments, reload };
}

function Workspace({ pursuitId }: { pursuitId: string }) {
  const { detail, missing, error, reload } = usePursuitDetail(pursuitId);
  const [sharing, setSharing] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const navigate = useNavigate();
  const location = useLocation();
  const [params, setParams] = useSearchParams();
  const phone = useMediaQuery(PHONE_QUERY);
  const userId = useSession().user?.id ?? null;
  const { showToast } = useToast();
  const [selected, setSelected] = useState<string | null>(null);
  const [longOpen, setLongOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  // On a phone the canvas is a sheet the page opens; elsewhere a column that starts open.
  const [canvasOpen, setCanvasOpen] = useState(() => !window.matchMedia(PHONE_QUERY).matches);
  const [working, setWorking] = useState(false);
  const [prefill, setPrefill] = useState<{ text: string; tick: number } | null>(null);
  const [muted, setMuted] = useState<boolean | null>(null);
  const [mode, setMode] = useState<"route" | "montage">("route");
  const [reading, setReading] = useState<"route" | "days">("route");
  const { moments, reload: reloadMoments } = useMoments(pursuitId);
  // The conversation column is as wide as the path's docked chat, and resized the same way.
  const dockWidth = usePathChatStore((state) => state.dockWidth);
  const resize = useDockResize(dockWidth, usePathChatStore.getState().setDockWidth);
  useNotificationSurface(surfaceKeys.pursuit(pursuitId));
  useScreenChrome(phone ? {} : { contentSize: "FULL", headerHidden: true });

  const history = detail?.history;
  const route = detail?.pursuit.route ?? null;
  const lineage = useMemo(() => buildLineage(history ?? [], route), [history, route]);
  const { progress, setProgress, files, reloadProgress } = usePursuitExtras(pursuitId, history?.length ?? 0);
  const file = acceptedFileParam(params.get("file"));

  useEffect(() => setMuted(null), [detail?.pursuit.notifications_muted]);
  const isMuted = muted ?? !!detail?.pursuit.notifications_muted;

  const emailDraft = params.get("email");
  const closeParam = (name: string) => {
    const next = new URLSearchParams(params);
    next.delete(name);
    setParams(next, { replace: true });
  };
  const closeFile = () => closeParam("file");
  const openFile = (path: string) => {
    const next = new URLSearchParams(params);
    next.set("file", path);
    setParams(next);
  };
  const researchOverlay = researchOverlayFor(params);
  const known = (pathId: string) => {
    setProgress((map) => new Map(map).set(pathId, { ...(map.get(pathId) ?? { path_id: pathId }), state: "known" }));
    markLessonKnown(pursuitId, pathId, true).finally(reloadProgress);
  };
  const prefillComposer = (text: string) => setPrefill((p) => ({ text, tick: (p?.tick ?? 0) + 1 }));
  const talk = (title: string) => {
    prefillComposer(`Let's talk about "${title}" - `);
    if (phone) setCanvasOpen(false);
  };
  const toggleMute = async () => {
    const next = !isMuted;
    setMuted(next);
    try {
      await mutePursuit(pursuitId, next);
      pursuitsStore.patch((p) => p.id === pursuitId, (p) => ({ ...p, notifications_muted: next }));
    } catch (failure) {
      setMuted(!next);
      showToast({
        type: "error",
        title: `Could not ${next ? "mute" : "unmute"} this pursuit`,
        message: failure instanceof Error ? failure.message : undefined,
      });
    }
  };

  if (missing)
    return (
      <main data-component="PursuitWorkspace" data-screen="PursuitWorkspace" className="p-6">
        <p className="type-body-md">This pursuit no longer exists.</p>
      </main>
    );
  if (!detail)
    return (
      <main data-component="PursuitWorkspace" data-screen="PursuitWorkspace" className="p-6">
        {error ? (
          <div role="alert">
            <p className="type-heading-sm">This pursuit could not load</p>
            <p className="type-body-md">{error || "Refresh to try again."}</p>
          </div>
        ) : (
          <Spinner label="Loading the pursuit" />
        )}
      </main>
    );

  const { pursuit } = detail;
  const waypoints = route?.waypoints ?? [];
  const placedFiles = new Set(lineage.waypoints.flatMap((w) => w.files.map((f) => f.path)));
  const openLessons = lineage.lessons.filter((l) => !isClosed(progress.get(l.pathId)));
  const selectedRecord = lineage.waypoints.find((w) => w.waypoint.id === selected) ?? null;
  const surface = { kind: "chat", route: `/pursuits/${pursuitId}`, ...(file ? { workspace_path: file } : {}) };
  const showCanvas = canvasOpen && (!!route || !!file);

  const conversation = (
    <section aria-label="Conversation" data-component="PursuitConversation" className="flex h-full min-h-0 flex-col">
      {detail.coding_session_active && (
        <p className="type-body-xs px-3 py-1 text-(--color-text-secondary)" title="What happens in your coding session reports back to this pursuit.">
          Coding session connected
        </p>
      )}
      <Suspense fallback={conversationFallback}>
        <PellochConversation
          userId={userId}
          conversationId={detail.conversation_id ?? null}
          pursuitId={pursuitId}
          surface={surface}
          headerPill={<PlacePill detail={detail} />}
          composerPrefill={prefill}
          onWorkingChange={setWorking}
          pillComposer
        />
      </Suspense>
    </section>
  );

  const canvas = file ? (
    <FileCanvas pursuitId={pursuitId} path={file} onBack={closeFile} />
  ) : mode === "montage" ? (
    <MontageCanvas pursuitId={pursuitId} moments={moments} onKept={reloadMoments} onBack={() => setMode("route")} />
  ) : (
    <section data-component="RouteCanvas" aria-labelledby="pursuit-title" className="flex flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start gap-2">
        <h1 id="pursuit-title" className="type-heading-md min-w-0 flex-1">
          {pursuit.title || "Untitled"}
        </h1>
        {!pursuit.original_pursuit_id && route && pursuit.status !== "abandoned" && (
          <>
            <Button size="sm" variant="ghost" icon="link" onClick={() => setSharing(true)}>
              Share a link to this pursuit
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setPublishing(true)}>
              Share this pursuit to a group
            </Button>
          </>
        )}
        <Button size="sm" variant="ghost" onClick={() => void toggleMute()}>
          {isMuted ? "Unmute this pursuit" : "Mute this pursuit"}
        </Button>
        <Button size="sm" variant="ghost" icon="trash" onClick={() => setDeleting(true)}>
          Delete this pursuit
        </Button>
        <Button size="sm" variant="ghost" onClick={() => setCanvasOpen(false)}>
          Back to the conversation
        </Button>
      </header>
      <button
        type="button"
        onClick={() => setMode("montage")}
        data-affordance-id="pursuit-open-album"
        data-affordance-action="click"
        className="type-body-sm flex items-center gap-2 self-start rounded-xl border border-(--color-divider-subtle) p-2"
      >
        <span
          aria-hidden
          className="size-10 rounded-lg bg-(--color-background-secondary) bg-cover bg-center"
          style={pursuit.cover_image_url ? { backgroundImage: `url("${pursuit.cover_image_url}")` } : undefined}
        />
        Open the album
      </button>
      {route ? (
        <>
          {route.overview && <p className="type-body-md">{route.overview}</p>}
          <OpenQuestionLine open={openLessons} />
          <div role="group" aria-label="Reading" className="flex gap-1">
            {(["route", "days"] as const).map((value) => (
              <Button key={value} size="sm" variant={reading === value ? "primary" : "ghost"} aria-pressed={reading === value} onClick={() => setReading(value)}>
                {value === "route" ? "The way" : "By day"}
              </Button>
            ))}
          </div>
          {reading === "days" ? (
            <PursuitTimeline lineage={lineage} moments={moments} progress={progress} waypoints={waypoints} />
          ) : (
            <RouteMap waypoints={waypoints} selected={selected} onSelect={setSelected} />
          )}
          {reading === "route" && selectedRecord && (
            <WaypointRecord
              record={selectedRecord}
              progress={progress}
              onKnown={known}
              onTalk={talk}
              onClose={() => setSelected(null)}
            />
          )}
          {lineage.looseLessons.length > 0 && (
            <section data-component="LooseLessons" aria-label="Questions raised along the way">
              <h3 className="type-heading-xs mb-1">Raised along the way</h3>
              <ul className="flex flex-col gap-1">
                {lineage.looseLessons.map((l) => (
                  <LessonLine key={l.pathId} lesson={l} progress={progress.get(l.pathId)} onKnown={known} />
                ))}
              </ul>
            </section>
          )}
          {pursuit.route_md && (
            <div>
              <Button size="sm" variant="ghost" aria-expanded={longOpen} onClick={() => setLongOpen((v) => !v)}>
                {longOpen ? "Show less" : "Read the long version"}
              </Button>
              {longOpen && <Markdown variant="article">{pursuit.route_md}</Markdown>}
            </div>
          )}
        </>
      ) : (
        <p className="type-body-md text-(--color-text-secondary)">
          {working ? "Pelloch is charting the way…" : "This takes shape as you two talk it through."}
        </p>
      )}
      <PursuitResearch pursuitId={pursuitId} onOpenFile={openFile} />
      <Workbench files={files} placed={placedFiles} />
    </section>
  );

  const overlays = (
    <>
      <ShareLinkDialog
        phone={phone}
        path={{ id: pursuitId, kind: "pursuit", title: pursuit.title || "Untitled", share_token: pursuit.share_token, count: waypoints.length }}
        open={sharing}
        onClose={() => setSharing(false)}
        onChanged={reload}
      />
      <PublishDialog
        phone={phone}
        path={{ id: pursuitId, kind: "pursuit", version: "pursuit" }}
        open={publishing}
        onClose={() => setPublishing(false)}
      />
      {emailDraft && <PursuitEmailDraft draftId={emailDraft} onClose={() => closeParam("email")} />}
      <Suspense fallback={null}>
        {researchOverlay?.kind === "browser" && (
          <PursuitBrowserHandoff key={researchOverlay.id} jobId={researchOverlay.id} pursuitId={pursuitId} onClose={() => closeParam("browser")} />
        )}
        {researchOverlay?.kind === "watch" && (
          <PursuitResearchWatch key={researchOverlay.id} jobId={researchOverlay.id} pursuitId={pursuitId} onClose={() => closeParam("watch")} />
        )}
      </Suspense>
      <ConfirmDialog
        open={deleting}
        onClose={() => setDeleting(false)}
        id="pursuit-delete"
        title="Delete this pursuit"
        body={`“${pursuit.title || "Untitled"}” leaves your shelf: the way you charted, what you kept, and the lessons it raised. You can’t open it again.`}
        confirmLabel="Delete pursuit"
        failureMessage="Couldn't delete this pursuit. Try again."
        onConfirm={async () => {
          try {
            await deletePursuit(pursuitId);
          } catch {
            return false;
          }
          pursuitsStore.remove((p) => p.id === pursuitId, pursuitId);
          void navigate("/pursuits", { replace: true, state: { from: location.pathname } });
        }}
      />
    </>
  );

  if (phone)
    return (
      <>
        <PursuitWorkspaceMobile
          detail={detail}
          lessons={lineage.lessons}
          progress={progress}
          moments={moments}
          onMomentKept={reloadMoments}
          conversation={conversation}
          canvas={canvas}
          canvasOpen={canvasOpen || !!file}
          onOpenCanvas={() => setCanvasOpen(true)}
          onPrefill={prefillComposer}
        />
        {overlays}
      </>
    );

  return (
    <main
      data-component="PursuitWorkspace"
      data-screen="PursuitWorkspace"
      data-pursuit-id={pursuitId}
      className="grid h-dvh min-h-0"
      style={showCanvas ? { gridTemplateColumns: `${Math.round(resize.shownWidth)}px minmax(0, 1fr)` } : undefined}
    >
      {!showCanvas && <h1 className="sr-only">{pursuit.title || "Untitled"}</h1>}
      <div data-part="conversation-column" className="relative min-h-0 border-r border-(--color-divider-subtle)">
        {conversation}
        {showCanvas && (
          <div className="absolute inset-y-0 right-0">
            <PaneResizeHandle
              edge="right"
              label="Resize the conversation"
              affordanceId="pursuit-chat-resize"
              dragging={resize.dragging}
              value={{ now: Math.round(resize.shownWidth), min: DOCK_WIDTH_MIN, max: resize.max }}
              onPointerDown={resize.onPointerDown}
              onKeyDown={resize.onKeyDown}
            />
          </div>
        )}
      </div>
      {showCanvas && <div className="min-h-0 overflow-y-auto">{canvas}</div>}
      {!showCanvas && route && (
        <Button size="sm" variant="secondary" className="fixed top-3 right-3" onClick={() => setCanvasOpen(true)}>
          Show the route
        </Button>
      )}
      {overlays}
    </main>
  );
}

/** A pursuit's workspace at /pursuits/:pursuitId, or the start of one at /pursuits/new. */
export function PursuitWorkspace() {
  const { pursuitId } = useParams();
  if (!pursuitId) return <NewPursuit />;
  return <Workspace key={pursuitId} pursuitId={pursuitId} />;
}

export default PursuitWorkspace;
