import { useEffect, useState } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { startClaim } from "../../lib/discord-import";
import { handOffSignIn } from "../../lib/integrations/sign-in";
import { Button } from "../../ui/Button";
import { PellochLoading } from "../../ui/figure";

type State = { kind: "starting" } | { kind: "outside" } | { kind: "not-member" } | { kind: "failed" };

/** `/discord-import/claim/:communityId`: the claim starts at once and Discord's sign-in opens. */
export default function DiscordClaimRoute() {
  const { communityId = "" } = useParams();
  const navigate = useNavigate();
  const [state, setState] = useState<State>({ kind: "starting" });
  useEffect(() => {
    let alive = true;
    startClaim(communityId).then(
      (url) => {
        if (!alive) return;
        try {
          if (handOffSignIn(url) === "opened-outside") setState({ kind: "outside" });
        } catch {
          setState({ kind: "failed" });
        }
      },
      (e: unknown) =>
        alive && setState({ kind: e instanceof Error && e.message === "Group not found" ? "not-member" : "failed" }),
    );
    return () => {
      alive = false;
    };
  }, [communityId]);
  const openGroup = () => navigate(`/social/${encodePathSegment(communityId)}`);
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
    </section>
  );
}
