import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import {
  claimOnboarding,
  forgetIntroResume,
  forgetOnboardingId,
  introResumeStep,
  memberIdentity,
  ONBOARDING_DRAFT_KEY,
  saveMemberIdentity,
  sendMemberLinks,
  setIntroResume,
  setOnboardingStage,
  storedOnboardingId,
} from "../../../lib/onboarding";
import { storageRemove } from "../../../lib/core/safe-storage";
import { encodePathSegment } from "../../../lib/core/api-path";
import { readFullProfile } from "../../../lib/session/profile";
import { takeFreshPendingJoin } from "../../../lib/session/pending-join";
import { useSession } from "../../../lib/session";
import { setIntroPending } from "../../../lib/session/intro-pending";
import { CallChapter } from "./CallChapter";
import { ChapterShell } from "./ChapterShell";
import { ChatChapter } from "./ChatChapter";
import { IdentityChapter, type Identity } from "./IdentityChapter";
import { JoinLinksCard } from "./JoinLinksCard";

type Chapter = "identity" | "chat" | "call" | "name" | "links";
const PROGRESS: Record<Chapter, number> = { identity: 36, chat: 52, call: 52, name: 36, links: 52 };

function resumed(): Chapter {
  const step = introResumeStep();
  // A member who came through a group's invite names themselves and adds links instead.
  if (takeFreshPendingJoin()) return step === "links" ? "links" : "name";
  return (step === "chat" || step === "call") && storedOnboardingId() ? step : "identity";
}

/** The name step, once the profile it starts from has been read. */
function MemberNameStep({ onSaved }: { onSaved: () => void }) {
  const [initial, setInitial] = useState<Identity | null>(null);
  useEffect(() => {
    let live = true;
    void readFullProfile().then((profile) => {
      if (live) setInitial({ ...memberIdentity(profile), phone: "" });
    });
    return () => {
      live = false;
    };
  }, []);
  if (!initial) return <p role="status">Getting your profile…</p>;
  return (
    <IdentityChapter
      initial={initial}
      withPhone={false}
      save={async (identity) => {
        await saveMemberIdentity(identity);
        return "";
      }}
      onSaved={onSaved}
    />
  );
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

  const joined = async (links: string[]) => {
    if (links.length > 0) await sendMemberLinks(links);
    setOnboardingStage("landing");
    forgetIntroResume();
    forgetOnboardingId();
    storageRemove(ONBOARDING_DRAFT_KEY);
    await session.refresh();
    const code = takeFreshPendingJoin();
    navigate(code ? `/join/${encodePathSegment(code)}` : "/", { replace: true });
    setIntroPending(false);
  };

  return (
    <ChapterShell progress={PROGRESS[chapter]} label="Getting to know you">
      {chapter === "name" && <MemberNameStep onSaved={() => go("links")} />}
      {chapter === "links" && <JoinLinksCard onDone={joined} />}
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
