import { useEffect, useState } from "react";
import {
  declineClaim,
  getGroupDiscord,
  shouldAskToClaim,
  startClaim,
  type GroupDiscordState,
} from "../../lib/discord-import";
import { handOffSignIn } from "../../lib/integrations/sign-in";
import { Button } from "../../ui/Button";

/**
 * In a group that came from Discord: "Were you on …?", with the way to claim one's messages and
 * "I wasn't there" (remembered for this member and group). The group page mounts it.
 */
export function ClaimPrompt({ communityId, userId }: { communityId: string; userId: string }) {
  const [state, setState] = useState<GroupDiscordState | null>(null);
  const [asked, setAsked] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    getGroupDiscord(communityId).then(
      (s) => alive && setState(s),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [communityId]);
  if (asked || !shouldAskToClaim(state, userId, communityId)) return null;
  const connect = async () => {
    setError(null);
    try {
      handOffSignIn(await startClaim(communityId));
    } catch {
      setError("Discord sign-in did not start.");
    }
  };
  return (
    <section
      data-component="DiscordClaimPrompt"
      aria-labelledby={`claim-${communityId}`}
      className="flex flex-col gap-2 rounded-xl border border-(--color-divider-subtle) p-4"
    >
      <h2 id={`claim-${communityId}`} className="type-heading-xs">
        Were you on {state!.guild_name}?
      </h2>
      <p className="type-body-sm text-(--color-text-secondary)">
        Connect your Discord and what you said there comes back under your name, yours to keep or delete.
      </p>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
      <div className="flex flex-wrap gap-2">
        <Button onClick={() => void connect()}>Connect Discord</Button>
        <Button
          variant="ghost"
          onClick={() => {
            declineClaim(userId, communityId);
            setAsked(true);
          }}
        >
          I wasn't there
        </Button>
      </div>
    </section>
  );
}
