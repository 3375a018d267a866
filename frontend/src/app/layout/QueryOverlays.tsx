import { lazy, Suspense, type ComponentType } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import {
  queryOverlayFor,
  searchWithout,
  type QueryOverlay,
  type QueryOverlayKind,
} from "../../lib/layout/query-overlays";
import { Modal } from "../../ui/overlays/Modal";

export interface QueryOverlayProps {
  overlay: QueryOverlay;
  onClose: () => void;
}

const WorkspaceFileReader = lazy(() => import("../../screens/WorkspaceFile/WorkspaceFileReader"));

function WorkspaceFileOverlay({ overlay, onClose }: QueryOverlayProps) {
  return (
    <Suspense fallback={null}>
      <WorkspaceFileReader path={overlay.id} owner={overlay.owner ?? null} onClose={onClose} />
    </Suspense>
  );
}

const PursuitResearchWatch = lazy(() =>
  import("../../screens/Research/PursuitResearchWatch").then((m) => ({ default: m.PursuitResearchWatch })),
);

function ResearchWatchOverlay({ overlay, onClose }: QueryOverlayProps) {
  return (
    <Suspense fallback={null}>
      <PursuitResearchWatch jobId={overlay.id} onClose={onClose} />
    </Suspense>
  );
}

const CalendarDraftReview = lazy(() =>
  import("../../screens/CalendarReview/CalendarDraftReview").then((m) => ({ default: m.CalendarDraftReview })),
);

function CalendarOverlay({ overlay, onClose }: QueryOverlayProps) {
  return (
    <Suspense fallback={null}>
      <CalendarDraftReview draftId={overlay.id} onClose={onClose} />
    </Suspense>
  );
}

const PursuitBrowserHandoff = lazy(() =>
  import("../../screens/Research/PursuitBrowserHandoff").then((m) => ({ default: m.PursuitBrowserHandoff })),
);

function BrowserHandoffOverlay({ overlay, onClose }: QueryOverlayProps) {
  return (
    <Suspense fallback={null}>
      <PursuitBrowserHandoff jobId={overlay.id} onClose={onClose} />
    </Suspense>
  );
}

/** The screens that own each overlay register its view here. */
const views = new Map<QueryOverlayKind, ComponentType<QueryOverlayProps>>([
  ["workspace", WorkspaceFileOverlay],
  ["watch", ResearchWatchOverlay],
  ["calendar", CalendarOverlay],
  ["browser", BrowserHandoffOverlay],
]);

export function registerQueryOverlay(kind: QueryOverlayKind, view: ComponentType<QueryOverlayProps>): void {
  views.set(kind, view);
}

const TITLES: Record<QueryOverlayKind, string> = {
  calendar: "Meeting review",
  workspace: "Workspace file",
  browser: "Browser hand-off",
  watch: "Live watch",
};

/** A view no screen has registered says so, and closes like any other. */
function Unavailable({ overlay, onClose }: QueryOverlayProps) {
  return (
    <Modal open onClose={onClose} id={`query-overlay-${overlay.kind}`} title={TITLES[overlay.kind]}>
      <p data-component="QueryOverlay" data-kind={overlay.kind}>
        This view isn&apos;t available in this version of Orrivale.
      </p>
    </Modal>
  );
}

/** The one overlay the address asks for, above the page. */
export function QueryOverlays() {
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  const params = new URLSearchParams(search);
  const overlay = queryOverlayFor(pathname, params);
  if (!overlay) return null;
  const close = () => navigate({ pathname, search: searchWithout(params, overlay.params) }, { replace: true });
  const View = views.get(overlay.kind) ?? Unavailable;
  return <View key={`${overlay.kind}:${overlay.id}`} overlay={overlay} onClose={close} />;
}
