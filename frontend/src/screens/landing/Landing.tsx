import { useCallback, useEffect, useRef, useState } from "react";
import { inviteCodeOf } from "../../lib/session/invite";
import { setIntroPending } from "../../lib/session/intro-pending";
import { storageGet } from "../../lib/core/safe-storage";
import { HAS_SIGNED_IN_KEY } from "../../lib/keys/storage-keys";
import { authReturnError, isPasswordRecovery, useEmailSignup, useSession } from "../../lib/session";
import { sharedAudioContext } from "../../lib/shared/audio-context";
import { prefersReducedMotion } from "../../lib/shared/motion";
import { AccountCard, type AccountMode } from "./AccountCard";
import { BookCollage } from "./BookCollage";
import { IntroChapters } from "./chapters/IntroChapters";
import { INTRO_TIMINGS, introSeen, markIntroSeen } from "./intro";
import { playIntroSound, type IntroSound } from "./intro-sound";
import { InviteGate, useInviteCommunity } from "./InviteGate";

type Stage = "logo" | "books" | "landing";
type Step = "invite" | "account" | "chapter";

const PILE = 6;

/** The intro's stage machine; `skip` jumps to the landing. */
function useIntro(): {
  stage: Stage;
  top: number;
  logoExiting: boolean;
  logoGone: boolean;
  navy: boolean;
  skip: () => void;
  logoEnded: () => void;
} {
  const [stage, setStage] = useState<Stage>(() => (introSeen() ? "landing" : "logo"));
  const [top, setTop] = useState(0);
  const [logoExiting, setLogoExiting] = useState(false);
  const [logoGone, setLogoGone] = useState(stage === "landing");
  const [navy, setNavy] = useState(stage !== "landing");
  const sound = useRef<IntroSound | null>(null);
  const timers = useRef<Array<ReturnType<typeof setTimeout>>>([]);
  const exitBegun = useRef(stage === "landing");
  // The rest of the intro runs from the logo's end: its animation's, or the fixed one's.
  const logoEnded = useCallback(() => {
    if (exitBegun.current) return;
    exitBegun.current = true;
    const t = prefersReducedMotion() ? INTRO_TIMINGS.reduced : INTRO_TIMINGS.normal;
    const at = (ms: number, run: () => void) => timers.current.push(setTimeout(run, ms));
    at(t.hold, () => setLogoExiting(true));
    at(t.hold + t.logoGoneAfterExit, () => setLogoGone(true));
    const books = t.hold + t.toBooks;
    at(books, () => setStage((s) => (s === "landing" ? s : "books")));
    at(books + t.navyAfter, () => setNavy(false));
    let landingAt = books + t.toLanding;
    if (t.flip > 0) {
      for (let i = 1; i < PILE; i++) at(books + t.firstFlip + (i - 1) * t.flip, () => setTop(i));
      landingAt = books + t.firstFlip + (PILE - 2) * t.flip + t.toLanding;
    }
    at(landingAt, () => setStage("landing"));
  }, []);
  useEffect(() => {
    if (stage === "landing") return;
    const audio = sharedAudioContext();
    sound.current = audio ? playIntroSound(audio) : null;
    const t = prefersReducedMotion() ? INTRO_TIMINGS.reduced : INTRO_TIMINGS.normal;
    const pending = timers.current;
    pending.push(setTimeout(logoEnded, t.logoEnd));
    return () => {
      pending.forEach(clearTimeout);
      pending.length = 0;
      exitBegun.current = false;
      sound.current?.stop();
    };
    // The schedule runs once, from the first stage.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => {
    if (stage !== "landing") return;
    markIntroSeen();
    sound.current?.fadeOut();
  }, [stage]);
  const skip = () => {
    setNavy(false);
    setLogoGone(true);
    setStage("landing");
  };
  return { stage, top, logoExiting, logoGone, navy, skip, logoEnded };
}

/** Whether the animated logo can play: motion allowed and a 2D canvas to draw on. */
function canAnimateLogo(): boolean {
  if (prefersReducedMotion()) return false;
  try {
    return !!document.createElement("canvas").getContext("2d");
  } catch {
    return false;
  }
}

/**
 * The logo, scaling in over 3.2 s and out over 1.15 s when it exits: the vector animation (60
 * frames, played once) where it can play, else the static mark. Its end starts the exit.
 */
function IntroLogo({ exiting, onEnd }: { exiting: boolean; onEnd: () => void }) {
  const [shown, setShown] = useState(false);
  const [animated, setAnimated] = useState(canAnimateLogo);
  const stage = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  useEffect(() => {
    if (!animated) return;
    let item: { destroy(): void } | null = null;
    let gone = false;
    Promise.all([import("lottie-web/build/player/esm/lottie_light_canvas.min.js"), import("./assets/intro-logo.json")])
      .then(([{ default: lottie }, { default: animationData }]) => {
        if (gone || !stage.current) return;
        const animation = lottie.loadAnimation({
          container: stage.current,
          renderer: "canvas",
          loop: false,
          autoplay: true,
          animationData,
        });
        animation.addEventListener("complete", onEnd);
        item = animation;
      })
      .catch(() => !gone && setAnimated(false));
    return () => {
      gone = true;
      item?.destroy();
    };
  }, [animated, onEnd]);
  const reduced = prefersReducedMotion();
  const style = {
    opacity: exiting ? 0 : shown ? 1 : 0,
    scale: exiting ? "1.12" : shown ? "1" : "0.6",
    transition: reduced
      ? undefined
      : exiting
        ? "opacity 1150ms ease-in, scale 1150ms ease-in"
        : "opacity 1200ms ease-out, scale 3200ms cubic-bezier(0.22, 1, 0.36, 1)",
  };
  const place = "absolute top-1/2 left-1/2 size-32 -translate-x-1/2 -translate-y-1/2";
  if (animated)
    return (
      <div ref={stage} data-intro-logo="animated" role="img" aria-label="Orrivale" className={place} style={style} />
    );
  return (
    <img data-intro-logo="static" src="/onboarding/orrivale-mark.svg" alt="Orrivale" className={place} style={style} />
  );
}

/** Fine horizontal lines drifting down over the intro. */
function ScanLines() {
  const lines = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (prefersReducedMotion()) return;
    const run = lines.current?.animate?.([{ backgroundPosition: "0 0" }, { backgroundPosition: "0 12px" }], {
      duration: 900,
      iterations: Infinity,
    });
    return () => run?.cancel();
  }, []);
  return (
    <div
      ref={lines}
      data-intro-scanlines=""
      className="pointer-events-none absolute inset-0 z-[1] mix-blend-overlay"
      style={{
        backgroundImage:
          "repeating-linear-gradient(to bottom, rgba(255, 255, 255, 0.07) 0px, rgba(255, 255, 255, 0.07) 1px, transparent 1px, transparent 3px)",
      }}
    />
  );
}

function startStep(invite: string | null, introPending: boolean): { step: Step; mode: AccountMode } {
  if (isPasswordRecovery()) return { step: "account", mode: "recovery" };
  if (authReturnError(invite)) return { step: "invite", mode: "login" };
  if (introPending) return { step: "chapter", mode: "login" };
  const returning = storageGet(HAS_SIGNED_IN_KEY) === "1" && !invite;
  return { step: returning ? "account" : "invite", mode: "login" };
}

/** The sign-in landing: the intro, the book collage and one card at a time. */
export default function Landing() {
  const session = useSession();
  const [invite] = useState(() => inviteCodeOf(window.location));
  const introPending = !!session.user;
  const [start] = useState(() => startStep(invite, introPending));
  const [step, setStep] = useState<Step>(start.step);
  const [mode, setMode] = useState<AccountMode>(start.mode);
  const [returnError] = useState(() => authReturnError(invite));
  const community = useInviteCommunity(invite);
  const card = useRef<HTMLDivElement>(null);
  const intro = useIntro();

  // A returning account opens the application; a new one walks through the onboarding chapters
  // first (the intro stays pending until they end).
  const signedIn = (created = false) => {
    setIntroPending(created);
    if (created) setStep("chapter");
    void session.refresh();
  };
  const signup = useEmailSignup(() => signedIn(true));

  // Without an invite requirement the invite step never shows; sign-up opens directly.
  useEffect(() => {
    if (step === "invite" && !signup.inviteRequired) {
      setStep("account");
      if (storageGet(HAS_SIGNED_IN_KEY) !== "1") setMode("signup");
    }
  }, [step, signup.inviteRequired]);

  const landing = intro.stage === "landing";
  return (
    <main
      data-component="Landing"
      data-stage={intro.stage}
      data-step={step}
      className="fixed inset-0 overflow-hidden transition-colors duration-700"
      style={{ background: landing ? "#f7f5f2" : "#cdd0f7" }}
    >
      {intro.navy && <div data-intro-navy="" className="absolute inset-0 bg-[#00003e]" />}
      {!intro.logoGone && <IntroLogo exiting={intro.logoExiting} onEnd={intro.logoEnded} />}
      {!landing && <ScanLines />}
      <BookCollage stage={intro.stage} top={intro.top} card={card} />
      {!landing && (step === "invite" || step === "account") && (
        <div className="absolute top-4 right-4 z-10 flex gap-2" data-collage-ui="">
          <button
            type="button"
            className="type-button-sm rounded-full bg-white/85 px-3 py-1.5"
            onClick={() => {
              intro.skip();
              setStep("account");
              setMode("login");
            }}
          >
            Log in
          </button>
          <button type="button" className="type-button-sm rounded-full bg-white/60 px-3 py-1.5" onClick={intro.skip}>
            Skip
          </button>
        </div>
      )}
      {landing && (
        // The card scrolls on a short window and narrows on a phone; auto margins centre it
        // without cutting off its top the way centring an overflowing flex item would.
        <div data-part="card-scroller" className="absolute inset-0 flex overflow-y-auto overscroll-contain p-4">
          <div
            ref={card}
            data-collage-ui=""
            className={`pointer-events-auto m-auto w-full ${step === "chapter" ? "max-w-[900px]" : "max-w-[380px]"}`}
          >
            {step === "invite" && (
              <>
                {returnError && (
                  <p
                    role="alert"
                    className="type-body-sm mb-2 rounded-lg bg-white p-3 text-(--color-state-error-default)"
                  >
                    {returnError}
                  </p>
                )}
                <InviteGate
                  signup={signup}
                  community={community}
                  initialCode={invite}
                  onRedeemed={() => {
                    setStep("account");
                    setMode("signup");
                  }}
                  onLogIn={() => {
                    setStep("account");
                    setMode("login");
                  }}
                />
              </>
            )}
            {step === "account" && (
              <AccountCard
                mode={mode}
                setMode={setMode}
                signup={signup}
                inviteCode={signup.redeemedCode}
                communityName={community?.name ?? null}
                onSignedIn={signedIn}
                onNeedInvite={() => setStep("invite")}
              />
            )}
            {step === "chapter" && <IntroChapters />}
          </div>
        </div>
      )}
    </main>
  );
}
