import { useState } from "react";
import { openDiscordWizard, startClaim, takeDiscordAvatar } from "../../lib/discord-import";
import { handOffSignIn } from "../../lib/integrations/sign-in";
import { Button } from "../../ui/Button";
import { useGroupDiscord } from "./ClaimPrompt";

/**
 * The group settings' "From Discord" section: claiming one's messages and picture in a group that
 * came from a server, and for admins the wizard that brings a server into this group. It reads the
 * group's Discord state itself, so the settings tab only mounts it.
 */
export function DiscordSettingsSection({ communityId, isAdmin }: { communityId: string; isAdmin: boolean }) {
  const [state] = useGroupDiscord(communityId);
  const [note, setNote] = useState<{ ok: boolean; text: string } | null>(null);
  if (!state || (!state.from_discord && !(isAdmin && state.can_bring))) return null;
  const claim = async () => {
    setNote(null);
    try {
      handOffSignIn(await startClaim(communityId));
    } catch {
      setNote({ ok: false, text: "Discord sign-in did not start." });
    }
  };
  const picture = async () => {
    setNote(null);
    try {
      await takeDiscordAvatar(communityId);
      setNote({ ok: true, text: "Done. It's your picture now." });
    } catch {
      setNote({ ok: false, text: "Your picture didn't save." });
    }
  };
  return (
    <section
      data-component="DiscordSettingsSection"
      aria-labelledby="from-discord"
      className="flex flex-col gap-2 rounded-xl border border-(--color-divider-subtle) p-4"
    >
      <h2 id="from-discord" className="type-heading-xs">
        From Discord
      </h2>
      {state.from_discord && (
        <>
          {state.claim && <p className="type-body-sm">What you said on {state.guild_name} shows under your name.</p>}
          <div className="flex flex-wrap gap-2">
            <Button variant="secondary" onClick={() => void claim()}>
              {state.claim ? "Claim another account" : "Claim my messages"}
            </Button>
            {state.claim && (
              <Button variant="secondary" onClick={() => void picture()}>
                Use my Discord picture
              </Button>
            )}
          </div>
        </>
      )}
      {isAdmin && state.can_bring && (
        <div>
          <Button onClick={() => openDiscordWizard({ importId: null, error: null, communityId })}>
            Bring a Discord server into this group
          </Button>
        </div>
      )}
      {note && (
        <p
          role={note.ok ? "status" : "alert"}
          className={`type-body-sm ${note.ok ? "" : "text-(--color-state-error-default)"}`}
        >
          {note.text}
        </p>
      )}
    </section>
  );
}
