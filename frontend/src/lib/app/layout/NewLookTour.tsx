import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { encodePathSegment } from "../../core/api-path";
import { useConversationStore } from "../../conversations";
import { PellochFace } from "../../figure";
import { isMessagesMode } from "../../layout/geometry";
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
} from "../../layout/new-look";
import { useRevealStore } from "../../layout/reveal-store";
import { groupsStore, useOwnSpaceStore, type Community } from "../../stores/navigation-lists";

/** The group the tour sends the user to: the first with the group chat, else the first they belong to. */
export function bestGroup(groups: readonly Community[], ownSpaceId: string | null): Community | null {
  const mine = groups.filter((g) => g.id !== ownSpaceId && g.membership_status !== "invited");
  return mine.find((g) => g.one_chat) ?? mine[0] ?? null;
}

/** The first visible element for a selector, and its box. */
function useTargetBox(selector: string | null): DOMRect | null {
  const [box, setBox] = useState<DOMRect | null>(null);
  useLayoutEffect(() => {
    if (!selector) {
      setBox(null);
      return;
    }
    const measure = () => {
      const found = [...document.querySelectorAll(selector)]
        .map((el) => el.getBoundingClientRect())
        .find((r) => r.width > 0 && r.height > 0);
      setBox((before) =>
        found && before && found.x === before.x && found.y === before.y && found.width === before.width
          ? before
          : (found ?? null),
      );
    };
    measure();
    const observer = new MutationObserver(measure);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    window.addEventListener("resize", measure);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [selector]);
  return box;
}

/**
 * The tour of the new look, step by step: the assistant's face and one line beside each target.
 * Mounting it starts it (an owed tour becomes seen).
 */
export function NewLookTour({ userId, status }: { userId: string; status: NewLookStatus | null }) {
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  const generalId = useConversationStore((s) => s.generalId);
  const ownSpaceId = useOwnSpaceStore((s) => s.space?.id ?? null);
  const groups = groupsStore.useStore((s) => s.items);
  const group = bestGroup(groups, ownSpaceId);
  const [stepId, setStepId] = useState<StepId>("announce");
  const page = pageKindOf(pathname, isMessagesMode(pathname, new URLSearchParams(search)), ownSpaceId);
  const step = stepOf(stepId);
  const target =
    step.id === "to-group" && group ? `[data-affordance-id="rail-group-${CSS.escape(group.id)}"]` : step.target;
  const onItsPage = step.page === "any" || step.page === page;
  const box = useTargetBox(onItsPage ? target : null);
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

  // Off its page, or while its target has not turned up, the step shows nothing.
  if (!onItsPage) return null;
  const centred = !target;
  const style = centred
    ? { left: "50%", top: "40%", transform: "translate(-50%, -50%)" }
    : box
      ? { left: Math.min(box.right + 12, window.innerWidth - 300), top: Math.max(8, box.top) }
      : null;

  return (
    <div data-component="NewLookTour" data-step={stepId} className="pointer-events-none fixed inset-0 z-[70]">
      {box && (
        <div
          aria-hidden="true"
          data-part="ring"
          className="absolute rounded-xl ring-2 ring-(--ed-blue)"
          style={{ left: box.left - 4, top: box.top - 4, width: box.width + 8, height: box.height + 8 }}
        />
      )}
      {style && (
        <div
          role="dialog"
          aria-label="Pelloch is showing you around"
          className="pointer-events-auto absolute flex w-72 items-start gap-3 rounded-2xl bg-(--color-surface-floating) p-3 shadow-xl"
          style={style}
        >
          <PellochFace size={40} />
          <div className="min-w-0 flex-1">
            <p data-part="words">{step.words}</p>
            <div className="mt-2 flex items-center justify-between gap-2">
              <button
                type="button"
                data-affordance-id="new-look-skip"
                data-affordance-action="click"
                onClick={() => finishNewLook(userId, "skipped")}
                className="type-caption text-(--color-text-secondary)"
              >
                Skip the tour
              </button>
              {!step.waits && (
                <button
                  type="button"
                  data-affordance-id={`new-look-${stepId}`}
                  data-affordance-action="click"
                  onClick={() => {
                    if (stepId === "announce") seeWhatChanged();
                    else if (stepId === "bye") finishNewLook(userId, "done");
                    else advance();
                  }}
                  className="rounded-full bg-(--color-button-primary-bg) px-3 py-1 text-(--color-button-primary-text)"
                >
                  {step.button ?? "Next"}
                </button>
              )}
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
