import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { codePreviewOnce, joinCodeOnce, type CodePreview } from "../../lib/communities";
import { encodePathSegment } from "../../lib/core/api-path";
import { cardTexts, communityPoster } from "../../lib/posters";
import { useEmailSignup, useSession } from "../../lib/session";
import { setIntroPending } from "../../lib/session/intro-pending";
import { inviteCodeOf } from "../../lib/session/invite";
import { dropHeldCodeUnless, forgetHeldCode, holdInviteCode } from "../../lib/session/pending-join";
import { prefersReducedMotion } from "../../lib/shared/motion";
import { visibleTimeout } from "../../lib/shared/visible-timer";
import { AccountCard, type AccountMode } from "../landing/AccountCard";
import Landing from "../landing/Landing";
import { Poster } from "./Poster";
import { PosterJoinCard } from "./PosterJoinCard";
import { PosterStreet } from "./PosterStreet";

/** The invite opens by itself after this much visible time once the group's bill is up. */
export const AUTO_OPEN_MS = 6_000;
/** With the card open and no form chosen, sign-up opens after this much visible time. */
export const AUTO_SIGNUP_MS = 4_000;

type Preview = { state: "loading" } | { state: "none" } | { state: "found"; group: CodePreview };

function usePreview(code: string | null): Preview {
  const [preview, setPreview] = useState<Preview>(code ? { state: "loading" } : { state: "none" });
  useEffect(() => {
    if (!code) return;
    let alive = true;
    codePreviewOnce(code).then(
      (group) => {
        if (!alive) return;
        if (group) holdInviteCode(code);
        else dropHeldCodeUnless(code);
        setPreview(group ? { state: "found", group } : { state: "none" });
      },
      () => alive && setPreview({ state: "none" }),
    );
    return () => {
      alive = false;
    };
  }, [code]);
  return preview;
}

/** Grows an element from a rectangle of the page to where it lies. */
function growFrom(element: HTMLElement | null, from: DOMRect | null) {
  if (!element || !from || prefersReducedMotion() || typeof element.animate !== "function") return;
  const to = element.getBoundingClientRect();
  if (to.width === 0 || to.height === 0) return;
  const dx = from.left + from.width / 2 - (to.left + to.width / 2);
  const dy = from.top + from.height / 2 - (to.top + to.height / 2);
  element.animate(
    [
      {
        transform: `translate(${dx}px, ${dy}px) scale(${from.width / to.width}, ${from.height / to.height})`,
        opacity: 0.6,
      },
      { transform: "none", opacity: 1 },
    ],
    { duration: 420, easing: "cubic-bezier(0.2, 0.8, 0.2, 1)" },
  );
}

function InviteLanding({ code, group }: { code: string; group: CodePreview }) {
  const session = useSession();
  const concept = useMemo(() => communityPoster(group, code), [group, code]);
  const texts = useMemo(() => cardTexts(group, concept), [group, concept]);
  const [posterUp, setPosterUp] = useState(false);
  const [open, setOpen] = useState(false);
  const [acted, setActed] = useState(false);
  const [form, setForm] = useState<AccountMode | null>(null);
  const [filling, setFilling] = useState(false);
  const poster = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const from = useRef<DOMRect | null>(null);

  const signedIn = useCallback(() => {
    setFilling(true);
    setIntroPending(false);
    void joinCodeOnce(code)
      .then(
        (id) => (id ? `/social/${encodePathSegment(id)}` : `/join/${encodePathSegment(code)}`),
        () => `/join/${encodePathSegment(code)}`,
      )
      .then((to) => {
        forgetHeldCode();
        window.history.replaceState(null, "", to);
        void session.refresh();
      });
  }, [code, session]);
  const signup = useEmailSignup(() => signedIn());

  const openInvite = useCallback(() => {
    from.current = poster.current?.getBoundingClientRect() ?? null;
    setOpen(true);
  }, []);
  const choose = (mode: AccountMode) => {
    setActed(true);
    if (!open) openInvite();
    setForm(mode);
    // The code is the account's access code: redeemed once, when a form is first chosen.
    if (signup.inviteRequired && !signup.redeemedCode) void signup.redeemInvite(code);
  };
  const close = () => {
    setActed(true);
    setOpen(false);
    setForm(null);
  };

  useEffect(() => {
    if (!posterUp || open || acted) return;
    return visibleTimeout(openInvite, AUTO_OPEN_MS);
  }, [posterUp, open, acted, openInvite]);
  useEffect(() => {
    if (!open || form !== null) return;
    return visibleTimeout(() => choose("signup"), AUTO_SIGNUP_MS);
    // `choose` reads the latest state when it runs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, form]);
  useEffect(() => {
    if (open) growFrom(card.current, from.current);
  }, [open]);

  return (
    <main data-component="PosterLanding" data-open={open ? "1" : "0"} data-form={form ?? ""} className="fixed inset-0">
      <PosterStreet
        seed={code}
        groupPoster={() => (
          <button
            ref={poster}
            type="button"
            className="block w-full cursor-pointer text-left focus-visible:outline-4 focus-visible:outline-offset-2"
            onClick={() => {
              setActed(true);
              openInvite();
            }}
          >
            {/* The button is named by its purpose; the bill's printed words are decoration. */}
            <span className="sr-only">Open the invite to {texts.name}</span>
            <span aria-hidden className="block">
              <Poster concept={concept} onReady={() => setPosterUp(true)} />
            </span>
          </button>
        )}
      />
      <div className="absolute top-3 right-3 z-[200]">
        <button
          type="button"
          className="type-button-sm rounded-full bg-white/90 px-3 py-1.5 text-[#1d1a17] shadow"
          onClick={() => choose("login")}
        >
          Sign in
        </button>
      </div>
      {open && (
        <div className="absolute inset-0 z-[300] flex overflow-y-auto bg-black/40 p-4">
          <div ref={card} className="m-auto flex w-full max-w-[400px] flex-col gap-3">
            <PosterJoinCard
              texts={texts}
              iconUrl={group.iconUrl}
              onJoin={() => choose("signup")}
              onSignIn={() => choose("login")}
              onClose={close}
            />
            {form && (
              <AccountCard
                mode={form}
                setMode={(m) => setForm(m)}
                signup={signup}
                inviteCode={signup.redeemedCode ?? code}
                communityName={group.name}
                onSignedIn={signedIn}
                onNeedInvite={() => void signup.redeemInvite(code)}
              />
            )}
          </div>
        </div>
      )}
      {filling && (
        <div
          data-part="fill"
          aria-hidden
          className="absolute inset-0 z-[400] transition-opacity duration-500"
          style={{ background: concept.palette.ink }}
        />
      )}
    </main>
  );
}

/**
 * The signed-out page of an invite code: the group's bill on the street, its card and the ways
 * in. A code that leads to no group shows the ordinary landing.
 */
export default function PosterLanding() {
  const [code] = useState(() => inviteCodeOf(window.location));
  const preview = usePreview(code);
  if (preview.state === "loading")
    return <div data-component="PosterLanding" data-state="loading" className="fixed inset-0 bg-[#5d5a55]" />;
  if (preview.state === "none" || !code) return <Landing />;
  return <InviteLanding code={code} group={preview.group} />;
}
