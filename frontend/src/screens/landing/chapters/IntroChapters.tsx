import { useCallback, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import {
  claimOnboarding,
  forgetIntroResume,
  introResumeStep,
  setIntroResume,
  setOnboardingStage,
  storedOnboardingId,
} from "../../../lib/onboarding";
import { useSession } from "../../../lib/session";
import { setIntroPending } from "../../../lib/session/intro-pending";
import { CallChapter } from "./CallChapter";
import { ChapterShell } from "./ChapterShell";
import { ChatChapter } from "./ChatChapter";
import { IdentityChapter, type Identity } from "./IdentityChapter";

type Chapter = "identity" | "chat" | "call";
const PROGRESS: Record<Chapter, number> = { identity: 36, chat: 52, call: 52 };

function resumed(): Chapter {
  const step = introResumeStep();
  return (step === "chat" || step === "call") && storedOnboardingId() ? step : "identity";
}

/** The onboarding chapters a new account walks through before its first plan. */
export function IntroChapters() {
  const session = useSession();
  const navigate = useNavigate();
  const [chapter, setChapter] = useState<Chapter>(resumed);
  const [sessionId, setSessionId] = useState<string | null>(storedOnboardingId);
  const [identity, setIdentity] = useState<Identity>(() => ({
    name: session.user?.name ?? "",
    username: "",
    phone: "",
  }));
  const go = (next: Chapter) => {
    setIntroResume(next);
    setChapter(next);
  };
  const firstName = identity.name.trim().split(/\s+/)[0] ?? "";

  // The chapters end once, however many ways their end is reported.
  const ended = useRef(false);
  const finish = useCallback(async () => {
    if (ended.current) return;
    ended.current = true;
    const id = storedOnboardingId();
    if (id) await claimOnboarding(id).catch((e: unknown) => console.warn("Onboarding claim failed:", e));
    setOnboardingStage("landing");
    forgetIntroResume();
    await session.refresh();
    navigate("/welcome/plan", { replace: true, state: { onboardingSessionId: id } });
    setIntroPending(false);
  }, [navigate, session]);

  return (
    <ChapterShell progress={PROGRESS[chapter]} label="Getting to know you">
      {chapter === "identity" && (
        <IdentityChapter
          initial={identity}
          onSaved={(id, saved) => {
            setSessionId(id);
            setIdentity(saved);
            go("chat");
          }}
        />
      )}
      {chapter === "chat" && sessionId && (
        <ChatChapter
          sessionId={sessionId}
          firstName={firstName}
          onCall={() => go("call")}
          onFinish={() => void finish()}
        />
      )}
      {chapter === "call" && sessionId && (
        <CallChapter
          sessionId={sessionId}
          name={identity.name}
          handle={identity.username}
          phone={identity.phone}
          onEnd={(collected) => (collected ? void finish() : go("chat"))}
        />
      )}
    </ChapterShell>
  );
}
