import { useCallback, useEffect, useState } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import {
  claimOutcome,
  getGroupDiscord,
  startClaim,
  takeDiscordAvatar,
  type GroupDiscordState,
} from "../../lib/discord-import";
import { handOffSignIn } from "../../lib/integrations/sign-in";
import { Button } from "../../ui/Button";
import { PellochLoading } from "../../ui/figure";

type State =
  | { kind: "starting" }
  | { kind: "outside" }
  | { kind: "not-member" }
  | { kind: "failed" }
  | { kind: "returned"; group: GroupDiscordState };

/** "Use your Discord picture here too?" once a claim came back. */
function PictureOffer({ communityId }: { communityId: string }) {
  const [answer, setAnswer] = useState<"ask" | "busy" | "done" | "failed" | "kept">("ask");
  if (answer === "kept") return null;
  const use = async () => {
    setAnswer("busy");
    try {
      await takeDiscordAvatar(communityId);
      setAnswer("done");
    } catch {
      setAnswer("failed");
    }
  };
  if (answer === "done")
    return (
      <p role="status" className="type-body-sm">
        Done. It's your picture now.
      </p>
    );
  return (
    <div className="flex flex-col items-center gap-2" data-component="DiscordPictureOffer">
      <p className="type-label-md">Use your Discord picture here too?</p>
      {answer === "failed" && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          Your picture didn't save.
        </p>
      )}
      <div className="flex gap-2">
        <Button disabled={answer === "busy"} onClick={() => void use()}>
          Use it
        </Button>
        <Button variant="ghost" disabled={answer === "busy"} onClick={() => setAnswer("kept")}>
          Keep mine
        </Button>
      </div>
    </div>
  );
}

/**
 * `/discord-import/claim/:communityId`: the claim starts at once and Discord's sign-in opens.
 * Discord sends the browser back with `?claimed` (in the desktop shell the page reads the group
 * again when its window has the focus back), and what came over is shown with the picture offer.
 */
export default function DiscordClaimRoute() {
  const { communityId = "" } = useParams();
  const [query] = useSearchParams();
  const returned = query.has("claimed");
  const navigate = useNavigate();
  const [state, setState] = useState<State>({ kind: "starting" });

  const begin = useCallback(
    (alive: () => boolean) =>
      startClaim(communityId).then(
        (url) => {
          if (!alive()) return;
          try {
            if (handOffSignIn(url) === "opened-outside") setState({ kind: "outside" });
          } catch {
            setState({ kind: "failed" });
          }
        },
        (e: unknown) =>
          alive() &&
          setState({ kind: e instanceof Error && e.message === "Group not found" ? "not-member" : "failed" }),
      ),
    [communityId],
  );
  const readBack = useCallback(
    (alive: () => boolean, orElse: State) =>
      getGroupDiscord(communityId).then(
        (group) => alive() && setState(group.claim ? { kind: "returned", group } : orElse),
        () => alive() && setState(orElse),
      ),
    [communityId],
  );

  useEffect(() => {
    let alive = true;
    if (returned) void readBack(() => alive, { kind: "failed" });
    else void begin(() => alive);
    return () => {
      alive = false;
    };
  }, [returned, begin, readBack]);
  // Signed in outside the window: the claim shows once the group says what came over.
  useEffect(() => {
    if (state.kind !== "outside") return;
    let alive = true;
    const look = () => void readBack(() => alive, { kind: "outside" });
    window.addEventListener("focus", look);
    return () => {
      alive = false;
      window.removeEventListener("focus", look);
    };
  }, [state.kind, readBack]);

  const openGroup = () => navigate(`/social/${encodePathSegment(communityId)}`);
  const outcome = state.kind === "returned" ? claimOutcome(state.group) : null;
  return (
    <section
      data-component="DiscordClaim"
      data-state={state.kind}
      className="mx-auto flex min-h-[60vh] max-w-md flex-col items-center justify-center gap-3 p-6 text-center"
    >
      {state.kind === "starting" && <PellochLoading label="Opening Discord" />}
      {state.kind === "outside" && (
        <p className="type-body-md">Discord's sign-in opened in your browser. Come back here once you're done.</p>
      )}
      {state.kind === "not-member" && (
        <>
          <h1 className="type-heading-sm">This didn't open</h1>
          <p className="type-body-sm text-(--color-text-secondary)">Join the group first, then open this link again.</p>
          <Button onClick={openGroup}>Open the group</Button>
        </>
      )}
      {state.kind === "failed" && (
        <p role="alert" className="type-body-md">
          Discord sign-in did not start.
        </p>
      )}
      {outcome && (
        <>
          {outcome.title && <h1 className="type-heading-sm">{outcome.title}</h1>}
          <p className={outcome.title ? "type-body-sm" : "type-body-md"}>{outcome.text}</p>
          {outcome.empty && (
            <Button
              variant="secondary"
              onClick={() => {
                setState({ kind: "starting" });
                void begin(() => true);
              }}
            >
              Try another account
            </Button>
          )}
          <PictureOffer communityId={communityId} />
          <Button variant="ghost" onClick={openGroup}>
            Open the group
          </Button>
        </>
      )}
    </section>
  );
}
