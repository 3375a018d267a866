import { useEffect, useState } from "react";
import {
  declineClaim,
  getGroupDiscord,
  importAction,
  shouldAskToClaim,
  startClaim,
  type GroupDiscordState,
} from "../../lib/discord-import";
import { handOffSignIn } from "../../lib/integrations/sign-in";
import { Button } from "../../ui/Button";

const Failure = ({ text }: { text: string }) => (
  <p role="alert" className="type-body-sm text-(--color-state-error-default)">
    {text}
  </p>
);

/** The group's Discord state, read once per group (null until it came, and when it failed). */
export function useGroupDiscord(communityId: string) {
  const held = useState<GroupDiscordState | null>(null);
  const setState = held[1];
  useEffect(() => {
    let alive = true;
    getGroupDiscord(communityId).then(
      (s) => alive && setState(s),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [communityId, setState]);
  return held;
}

/** "Were you on …?": the way to claim one's messages, and "I wasn't there" (remembered per member and group). */
function ClaimAsk({ communityId, userId, state }: { communityId: string; userId: string; state: GroupDiscordState }) {
  const [asked, setAsked] = useState(false);
  const [error, setError] = useState<string | null>(null);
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
        Were you on {state.guild_name}?
      </h2>
      <p className="type-body-sm text-(--color-text-secondary)">
        Connect your Discord and what you said there comes back under your name, yours to keep or delete.
      </p>
      {error && <Failure text={error} />}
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

/** To the group's admins while the import's bot is still in the server: take it out. */
function RetrieveBot({ state, onLeft }: { state: GroupDiscordState; onLeft: () => void }) {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const importId = state.import_id;
  if (!importId || (!state.bot_in_server && !result?.ok)) return null;
  const remove = async () => {
    setBusy(true);
    setResult(null);
    try {
      await importAction(importId, "leave");
      setResult({ ok: true, text: `Done. The bot has left ${state.guild_name}.` });
      onLeft();
    } catch {
      setResult({ ok: false, text: "The bot didn't leave." });
    } finally {
      setBusy(false);
    }
  };
  return (
    <section
      data-component="DiscordBotPrompt"
      aria-labelledby="discord-bot-prompt"
      className="flex flex-col gap-2 rounded-xl border border-(--color-divider-subtle) p-4"
    >
      <h2 id="discord-bot-prompt" className="type-heading-xs">
        Retrieve the bot from Discord?
      </h2>
      {result?.ok ? (
        <p role="status" className="type-body-sm">
          {result.text}
        </p>
      ) : (
        <>
          <p className="type-body-sm text-(--color-text-secondary)">
            It's still in {state.guild_name} from your import, so it can bring over what's said there. Take it out once
            everyone has moved.
          </p>
          {result && <Failure text={result.text} />}
          <div>
            <Button title="Take the bot out of the Discord server" disabled={busy} onClick={() => void remove()}>
              Remove the bot
            </Button>
          </div>
        </>
      )}
    </section>
  );
}

/**
 * What a group that came from Discord shows in its chat: the claim question to its members and,
 * to its admins while the bot is still in the server, the offer to take it out. The group page
 * mounts it above the chat.
 */
export function GroupDiscordPrompts({
  communityId,
  userId,
  isAdmin,
}: {
  communityId: string;
  userId: string;
  isAdmin: boolean;
}) {
  const [state, setState] = useGroupDiscord(communityId);
  if (!state?.from_discord) return null;
  return (
    <div className="flex flex-col gap-2 p-2">
      {isAdmin && <RetrieveBot state={state} onLeft={() => setState({ ...state, bot_in_server: false })} />}
      <ClaimAsk communityId={communityId} userId={userId} state={state} />
    </div>
  );
}
