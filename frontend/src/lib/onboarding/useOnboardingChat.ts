// The plan review's conversation over the onboarding session: the session's messages and plan,
// read again every 2.5 s while the plan is being drafted, and the assistant's ready line once.
import { useCallback, useEffect, useRef, useState } from "react";
import { storageSet } from "../core/safe-storage";
import {
  ONBOARDING_DRAFT_KEY,
  forgetOnboardingId,
  loadOnboarding,
  sendOnboardingMessage,
  setOnboardingStage,
  startOnboarding,
  storedOnboardingId,
  type OnboardingMessage,
  type OnboardingPlan,
  type OnboardingSession,
  type PlanStatus,
} from "./client";

export const PLAN_POLL_MS = 2_500;

export const readyLine = (kind: "path" | "pursuit") =>
  kind === "pursuit"
    ? "Great - your account is ready. Here is your pursuit on the right: the cover, and the route to it. Tell me anything you'd change and I'll rework it - otherwise finish up and we'll start on the first step."
    : "Great - your account is ready. Here is the path on the right: the cover, and every step of the journey. Tell me anything you'd change and I'll rework it - otherwise finish up and I'll start writing.";

export interface OnboardingChat {
  sessionId: string | null;
  stage: string;
  messages: OnboardingMessage[];
  plan: OnboardingPlan | null;
  planStatus: PlanStatus;
  goal: string;
  failed: boolean;
  send(text: string): Promise<void>;
}

export function useOnboardingChat(preferredId?: string | null): OnboardingChat {
  const [s, setS] = useState<OnboardingSession | null>(null);
  const [messages, setMessages] = useState<OnboardingMessage[]>([]);
  const [failed, setFailed] = useState(false);
  // The ready line is the page's own, said once and kept after the service's messages.
  const ready = useRef<OnboardingMessage | null>(null);

  const apply = useCallback((next: OnboardingSession) => {
    setS(next);
    if (next.orrivale) storageSet(ONBOARDING_DRAFT_KEY, next.orrivale);
    if (next.plan_status === "ready" && next.plan && !ready.current)
      ready.current = { id: -1, role: "pelloch", text: readyLine(next.plan.kind) };
    const list = [...next.messages];
    if (ready.current) list.push({ ...ready.current, id: (list.at(-1)?.id ?? 0) + 1 });
    setMessages(list);
  }, []);

  useEffect(() => {
    let alive = true;
    setOnboardingStage("chat");
    const id = preferredId ?? storedOnboardingId();
    const first = id
      ? loadOnboarding(id).catch(() => {
          forgetOnboardingId();
          return startOnboarding();
        })
      : startOnboarding();
    first.then((next) => alive && apply(next)).catch(() => alive && setFailed(true));
    return () => {
      alive = false;
    };
  }, [preferredId, apply]);

  // While the plan is drafted, read again 2.5 s after each read; applied only once it changed.
  const id = s?.session_id ?? null;
  const status = s?.plan_status;
  useEffect(() => {
    if (!id || status !== "generating") return;
    let alive = true;
    let timer: ReturnType<typeof setTimeout>;
    const again = () => {
      timer = setTimeout(() => {
        loadOnboarding(id).then(
          (next) => {
            if (!alive) return;
            if (next.plan_status !== "generating") apply(next);
            else again();
          },
          () => alive && again(),
        );
      }, PLAN_POLL_MS);
    };
    again();
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [id, status, apply]);

  const send = useCallback(
    async (text: string) => {
      if (!s) return;
      setMessages((m) => [...m, { id: (m.at(-1)?.id ?? 0) + 1, role: "user", text }]);
      try {
        apply(await sendOnboardingMessage(s.session_id, text, s.stage === "claimed"));
        setFailed(false);
      } catch {
        setFailed(true);
      }
    },
    [s, apply],
  );

  return {
    sessionId: id,
    stage: s?.stage ?? "",
    messages,
    plan: s?.plan ?? null,
    planStatus: s?.plan_status ?? "none",
    goal: s?.orrivale ?? "",
    failed,
    send,
  };
}
