import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { useConversationStore } from "../../lib/conversations";
import { PellochGuide, useGuideTarget } from "../../ui/guide";
import { screenMiddle } from "../../lib/layout/tour-target";
import { useWindowSize } from "../../lib/shared/window-size";
import { isMessagesMode } from "../../lib/layout/geometry";
import {
  finishNewLook,
  jumpFor,
  MISSING_TARGET_MS,
  MISSING_WAITING_TARGET_MS,
  nextStep,
  pageKindOf,
  showNewLook,
  stepOf,
  type NewLookStatus,
  type StepId,
} from "../../lib/stores/new-look";
import { useRevealStore } from "../../lib/stores/reveal-store";
import { useOwnSpaceStore, type Community } from "../../lib/stores/navigation-lists";
import { communitiesStore } from "../../lib/communities";

/** The group the tour sends the user to: the first with the group chat, else the first they belong to. */
export function bestGroup(groups: readonly Community[], ownSpaceId: string | null): Community | null {
  const mine = groups.filter((g) => g.id !== ownSpaceId && g.membership_status !== "invited");
  return mine.find((g) => g.one_chat) ?? mine[0] ?? null;
}

const NO_TARGET: readonly string[] = [];

/**
 * The tour of the new look, step by step: the guide figure flies to each target and says one
 * line. Mounting it starts it (an owed tour becomes seen).
 */
export function NewLookTour({ userId, status }: { userId: string; status: NewLookStatus | null }) {
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  const generalId = useConversationStore((s) => s.generalId);
  const ownSpaceId = useOwnSpaceStore((s) => s.space?.id ?? null);
  const groups = communitiesStore.useStore((s) => s.items);
  const group = bestGroup(groups, ownSpaceId);
  const [stepId, setStepId] = useState<StepId>("announce");
  const page = pageKindOf(pathname, isMessagesMode(pathname, new URLSearchParams(search)), ownSpaceId);
  const step = stepOf(stepId);
  const target =
    step.id === "to-group" && group ? [`[data-affordance-id="rail-group-${CSS.escape(group.id)}"]`] : step.target;
  const onItsPage = step.page === "any" || step.page === page;
  const box = useGuideTarget(onItsPage && target ? target : NO_TARGET);
  const view = useWindowSize();
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    showNewLook(userId, status);
  }, [userId, status]);

  // Moving to the integrations or to a group jumps ahead (being there at the start does not).
  const lastPage = useRef(page);
  useEffect(() => {
    if (page === lastPage.current) return;
    lastPage.current = page;
    setStepId((id) => jumpFor(id, page));
  }, [page]);

  useEffect(() => {
    if (step.inSpaces && !box) useRevealStore.getState().reveal();
  }, [step.inSpaces, box, stepId]);

  const advance = () => {
    const next = nextStep(stepId, !!group);
    if (next) setStepId(next);
    else finishNewLook(userId, "done");
  };

  // A target that does not turn up: move on, or for a step that waits for the user, say goodbye.
  useEffect(() => {
    if (!target || box || !onItsPage) return;
    const timer = window.setTimeout(
      () => (step.waits ? setStepId("bye") : advance()),
      step.waits ? MISSING_WAITING_TARGET_MS : MISSING_TARGET_MS,
    );
    return () => window.clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [target, box, onItsPage, stepId]);

  const seeWhatChanged = () => {
    if (page !== "space") navigate(generalId ? `/chat/${encodePathSegment(generalId)}` : "/chat");
    setStepId("rail");
  };

  // Off its page the step shows nothing; while its target has not turned up, the figure waits without a word.
  if (!onItsPage) return null;
  const middle = !target;
  const waiting = !middle && !box;
  const primary = step.waits
    ? undefined
    : stepId === "announce"
      ? { id: "new-look-announce", label: step.button!, handler: seeWhatChanged }
      : stepId === "bye"
        ? { id: "new-look-bye", label: step.button!, handler: () => finishNewLook(userId, "done"), leaves: true }
        : { id: `new-look-${stepId}`, label: "Next", handler: advance };

  return (
    <div data-component="NewLookTour" data-step={stepId} data-waiting={waiting ? "1" : "0"}>
      <PellochGuide
        target={middle ? screenMiddle(view) : box}
        stepKey={stepId}
        mood={step.mood}
        prefer={step.prefer}
        words={waiting ? null : step.words}
        primary={primary}
        onSkip={() => finishNewLook(userId, "skipped")}
      />
    </div>
  );
}
