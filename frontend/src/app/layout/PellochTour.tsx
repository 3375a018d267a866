import { useEffect, useRef, useState } from "react";
import { Avatar } from "../../ui/avatars/Avatar";
import { useLocation } from "react-router-dom";
import { apiJson } from "../../lib/core/api";
import { encodePathSegment } from "../../lib/core/api-path";
import { conversationStore } from "../../lib/conversations";
import { PellochGuide, useGuideTarget, type GuideChoice, type GuideRect } from "../../ui/guide";
import {
  ANY_PAGE_STEPS,
  firstName,
  groupStepOf,
  groupStepWords,
  loadShowcase,
  memberFaces,
  MISSING_TARGET_MS,
  nextGroupStep,
  OR_MIDDLE_MS,
  recordWalkthrough,
  tourPageOf,
  useGroupTourStore,
  type Showcase,
  type StepId,
} from "../../lib/stores/group-tour";
import { screenMiddle } from "../../lib/layout/tour-target";
import { useWindowSize } from "../../lib/shared/window-size";
import { randomClientId } from "../../lib/stores/ui-store";
import { preloadScreenFamily } from "../screens";
import { communitiesStore } from "../../lib/communities";
import { coachStore, seedCoachComposer } from "../../lib/coach";
import { useRevealStore } from "../../lib/stores/reveal-store";

/** The steps that point into the space column. */
const COLUMN_STEPS: ReadonlySet<StepId> = new Set(["integrations-link", "back-to-chat"]);

const NONE: readonly string[] = [];

interface TourMember {
  userId: string;
  name: string;
  avatarUrl: string | null;
}

interface GroupFacts {
  coachName: string | null;
  members: TourMember[];
}

/** The coach's name and the other active members, for the group part's words and faces. */
function useGroupFacts(communityId: string | null, userId: string, wanted: boolean): GroupFacts {
  const [facts, setFacts] = useState<GroupFacts>({ coachName: null, members: [] });
  useEffect(() => {
    if (!communityId || !wanted) return;
    const base = `/api/communities/${encodePathSegment(communityId)}`;
    const controller = new AbortController();
    const options = { signal: controller.signal, redirectOn401: false };
    void apiJson<{ name?: unknown }>(`${base}/coach/profile`, options).then(
      (p) => typeof p?.name === "string" && p.name.trim() && setFacts((f) => ({ ...f, coachName: p.name as string })),
      () => undefined,
    );
    void apiJson<unknown>(`${base}/members`, options).then(
      (answer) => {
        const list = Array.isArray(answer) ? answer : ((answer as { members?: unknown })?.members ?? []);
        if (!Array.isArray(list)) return;
        const members = list
          .filter((m) => m && m.status === "active" && (m.user_id ?? m.user?.id) !== userId)
          .map((m) => ({
            userId: String(m.user_id ?? m.user?.id ?? ""),
            name: String(m.user?.display_name || m.user?.username || "").trim(),
            avatarUrl: typeof m.user?.avatar_url === "string" ? m.user.avatar_url : null,
          }))
          .filter((m) => m.name);
        setFacts((f) => ({ ...f, members }));
      },
      () => undefined,
    );
    return () => controller.abort();
  }, [communityId, userId, wanted]);
  return facts;
}

/** Up to five faces of the group's other members, then "+" and how many more. */
function MemberFaces({ members }: { members: readonly TourMember[] }) {
  const { shown, rest } = memberFaces(members);
  return (
    <span data-part="member-faces" className="flex items-center -space-x-1.5">
      {shown.map((m) => (
        <Avatar key={m.userId || m.name} name={m.name} src={m.avatarUrl} userId={m.userId} size="xs" />
      ))}
      {rest > 0 && (
        <span data-part="member-rest" className="type-avatar-xs relative ps-2.5 font-semibold">
          +{rest}
        </span>
      )}
    </span>
  );
}

const inside = (r: GuideRect, x: number, y: number) =>
  x >= r.left && x <= r.left + r.width && y >= r.top && y <= r.top + r.height;

/**
 * The group tour, one step at a time: the guide figure says each line beside its target, first
 * in the group, then in the user's own space. The running step lives in the tour's store, so the
 * walk goes on across pages.
 */
export function PellochTour({ userId, communityId }: { userId: string; communityId: string | null }) {
  const { pathname } = useLocation();
  const view = useWindowSize();
  const stepId = useGroupTourStore((s) => (s.running?.userId === userId ? s.running.step : null)) ?? "hello";
  const step = groupStepOf(stepId);
  const page = tourPageOf(pathname, communityId);
  const groupName = communitiesStore.useStore((s) => s.items.find((g) => g.id === communityId)?.name ?? null);
  const facts = useGroupFacts(communityId, userId, step.part === "group");

  // The showcase: unknown until it answers (at most 9 s), then null when there is none.
  const [showcase, setShowcase] = useState<Showcase | null | undefined>(undefined);
  const [nextWhenShowcase, setNextWhenShowcase] = useState(false);
  const [firstFailed, setFirstFailed] = useState(false);
  const [sending, setSending] = useState(false);
  const groupPart = step.part === "group";
  useEffect(() => {
    if (!communityId || !groupPart) return;
    const controller = new AbortController();
    let live = true;
    void loadShowcase(communityId, controller.signal).then((found) => live && setShowcase(found));
    return () => {
      live = false;
      controller.abort();
    };
  }, [communityId, groupPart]);

  const go = (next: StepId | null) => {
    if (!next) {
      recordWalkthrough(userId, "space", "done");
      useGroupTourStore.setState({ running: null });
      return;
    }
    useGroupTourStore.setState({ running: { userId, step: next } });
  };
  const advance = () => {
    if (stepId === "group" && showcase === undefined) {
      setNextWhenShowcase(true);
      return;
    }
    go(nextGroupStep(stepId, showcase?.kind ?? null));
  };
  const latestAdvance = useRef(advance);
  latestAdvance.current = advance;

  useEffect(() => {
    if (nextWhenShowcase && showcase !== undefined) {
      setNextWhenShowcase(false);
      go(nextGroupStep("group", showcase?.kind ?? null));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [nextWhenShowcase, showcase]);

  // "first-own" moves on once the user posted a line to the coach in the group chat.
  const coachAsks = coachStore((s) => (communityId ? (s.coachAsks[communityId] ?? 0) : 0));
  const asksAtFirstOwn = useRef<number | null>(null);
  useEffect(() => {
    if (stepId !== "first-own") {
      asksAtFirstOwn.current = null;
      return;
    }
    if (asksAtFirstOwn.current === null) asksAtFirstOwn.current = coachAsks;
    else if (coachAsks > asksAtFirstOwn.current) go("first-on-it");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stepId, coachAsks]);

  // Moving between the tour's pages carries some steps on.
  useEffect(() => {
    if (stepId === "to-space" && page === "chat") {
      recordWalkthrough(userId, "group", "done");
      go("home");
    } else if (
      (stepId === "integrations-link" && page === "integrations") ||
      (stepId === "back-to-chat" && page === "chat")
    )
      go(nextGroupStep(stepId, null));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stepId, page]);

  // Loading ahead what the next pages need.
  useEffect(() => {
    if (stepId === "to-space") {
      void preloadScreenFamily("chat").catch(() => undefined);
      void conversationStore.ensureGeneral();
    } else if (stepId === "home") void preloadScreenFamily("integrations").catch(() => undefined);
  }, [stepId]);

  const selectors =
    stepId === "showcase" && showcase?.channelId
      ? [
          `[data-channel-id="${CSS.escape(showcase.channelId)}"]`,
          `[data-affordance-id="channel-${CSS.escape(showcase.channelId)}"]`,
        ]
      : step.at;
  const onPage = step.page === page || (ANY_PAGE_STEPS.has(stepId) && page !== null);
  const box = useGuideTarget(onPage && selectors ? selectors : NONE);

  // An `orMiddle` step falls back to the middle when its target has not turned up in 450 ms.
  const [middleFallback, setMiddleFallback] = useState<StepId | null>(null);
  useEffect(() => {
    if (!step.orMiddle || box || !onPage) return;
    const timer = window.setTimeout(() => setMiddleFallback(stepId), OR_MIDDLE_MS);
    return () => window.clearTimeout(timer);
  }, [step.orMiddle, box, onPage, stepId]);
  const middle = !selectors || (middleFallback === stepId && !box);
  const missing = !middle && !box;

  // A step of the tour's own whose target does not turn up moves on by itself.
  useEffect(() => {
    if (!missing || !onPage || step.theirs) return;
    const timer = window.setTimeout(() => latestAdvance.current(), MISSING_TARGET_MS);
    return () => window.clearTimeout(timer);
  }, [missing, onPage, step.theirs, stepId]);

  // On a phone the column steps' targets sit in the navigation drawer: it slides in for them.
  useEffect(() => {
    if (!COLUMN_STEPS.has(stepId) || !onPage || box) return;
    const layout = document.querySelector('[data-component="GlobalLayout"]');
    if (layout?.getAttribute("data-overlay") === "true" && layout.getAttribute("data-revealed") !== "true")
      useRevealStore.getState().reveal();
  }, [stepId, onPage, box]);

  // A click of the user's own on the pointed-at control also moves on.
  const pointing = !!box && !middle && !step.theirs && stepId !== "vanish";
  useEffect(() => {
    if (!pointing || !box) return;
    const onClick = (event: MouseEvent) => {
      if (event.isTrusted && inside(box, event.clientX, event.clientY)) latestAdvance.current();
    };
    document.addEventListener("click", onClick, true);
    return () => document.removeEventListener("click", onClick, true);
  }, [pointing, box]);

  if (!onPage) return null;

  const words = groupStepWords(stepId, {
    coachName: facts.coachName,
    groupName,
    memberNames: facts.members.map((m) => firstName(m.name)),
    showcase: showcase ?? null,
    firstFailed,
  });
  const choose = async (ask: string) => {
    if (!communityId || sending) return;
    setSending(true);
    try {
      await apiJson(`/api/communities/${encodePathSegment(communityId)}/chat/messages`, {
        method: "POST",
        json: { body: ask, client_message_id: randomClientId() },
        redirectOn401: false,
      });
      setFirstFailed(false);
      go("first-on-it");
    } catch {
      setFirstFailed(true);
    } finally {
      setSending(false);
    }
  };
  const choices: GuideChoice[] | undefined =
    stepId === "first"
      ? [
          ...(showcase?.choices ?? []).map((c, i) => ({
            id: `walkthrough.choice-${i}`,
            label: c.label,
            disabled: sending,
            handler: () => void choose(c.ask),
          })),
          {
            id: "walkthrough.something-else",
            label: "Something else…",
            handler: () => {
              if (communityId) seedCoachComposer(communityId, `@${facts.coachName ?? "Coach"} `);
              go("first-own");
            },
          },
        ]
      : undefined;
  const primary =
    step.theirs || stepId === "first" || stepId === "vanish"
      ? undefined
      : { id: `walkthrough.${stepId}`, label: stepId === "bye" ? "Got it" : "Next", handler: advance };

  return (
    <div data-component="PellochTour" data-step={stepId} data-waiting={missing ? "1" : "0"}>
      <PellochGuide
        target={middle ? screenMiddle(view) : box}
        stepKey={stepId}
        mood={step.mood}
        prefer={middle ? ["over"] : step.prefer}
        words={missing ? null : words}
        aside={stepId === "group" && facts.members.length > 0 ? <MemberFaces members={facts.members} /> : undefined}
        primary={primary}
        choices={choices}
        onVanish={stepId === "vanish" ? () => go(null) : undefined}
        onSkip={() => {
          recordWalkthrough(userId, "all", "skipped");
          useGroupTourStore.setState({ running: null });
        }}
      />
    </div>
  );
}
