import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import {
  ALLOW_FAILED,
  allowConnectionChanges,
  appCapabilities,
  appConnections,
  appProposals,
  approveCapabilities,
  connectionAsk,
  connectionAskText,
  consentText,
  decideProposal,
  decisionFailure,
  grantProposal,
  setConnectionKey,
  type AppCapability,
  type AppConnection,
  type AppProposal,
} from "../../../lib/apps";

interface Props {
  communityId: string;
  channelId: string;
  appName: string;
  viewerId: string;
  manages: boolean;
  /** Counts up whenever the service says the channel changed: the bar reads again. */
  revision: number;
  /** Connections a call of the app found wanting, by name: connect it, or allow changes. */
  needs: Record<string, "connect" | "consent">;
  nameOf: (id: string) => string;
}

const button = "type-label-sm rounded-full border border-(--color-border-default) px-3 py-1";
export const KEY_FAILED = "That didn't save. Try again.";

/** The field a key is pasted into; the key goes to the service and is never shown again. */
export function AppKeyForm({ save }: { save: (key: string) => void }) {
  const [key, setKey] = useState("");
  return (
    <form
      className="flex flex-wrap gap-2"
      onSubmit={(e) => {
        e.preventDefault();
        if (key.trim()) save(key.trim());
      }}
    >
      <input
        type="password"
        autoComplete="off"
        aria-label="Paste the key"
        placeholder="Paste the key"
        value={key}
        onChange={(e) => setKey(e.target.value)}
        className="type-body-sm min-w-0 flex-1 rounded border border-(--color-border-default) bg-transparent px-2 py-1"
      />
      <button type="submit" className={button}>
        Add key
      </button>
    </form>
  );
}
const card = "flex flex-col gap-2 border-b border-(--color-divider-subtle) px-3 py-2";

/**
 * The bar over an app: what its services need from this member, the capabilities that wait for
 * an owner, and the actions the app asks to take.
 */
export function AppRoomBar({ communityId, channelId, appName, viewerId, manages, revision, needs, nameOf }: Props) {
  const [connections, setConnections] = useState<AppConnection[]>([]);
  const [capabilities, setCapabilities] = useState<AppCapability[]>([]);
  const [proposals, setProposals] = useState<AppProposal[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const reload = () => setTick((n) => n + 1);

  useEffect(() => {
    let live = true;
    void Promise.all([
      appConnections(communityId, channelId).catch(() => []),
      appCapabilities(communityId, channelId).catch(() => []),
      appProposals(communityId, channelId).catch(() => []),
    ]).then(([c, k, p]) => {
      if (!live) return;
      setConnections(c);
      setCapabilities(k);
      setProposals(p);
    });
    return () => {
      live = false;
    };
  }, [communityId, channelId, revision, tick]);

  const asks = connections.flatMap((c) => {
    const ask = connectionAsk(c, viewerId, manages);
    return ask ? [{ c, ask }] : [];
  });
  const consents = connections.filter((c) => needs[c.name] === "consent");
  const waiting = capabilities.filter((c) => !c.approved);

  const decide = (p: AppProposal, approve: boolean, always = false) => {
    setFailure(null);
    void (async () => {
      if (always) await grantProposal(communityId, channelId, p);
      const reply = await decideProposal(communityId, channelId, p.id, {
        approve,
        confirm: approve && p.tier === "ask_twice" && p.confirmed_once,
      });
      setFailure(decisionFailure(reply));
    })()
      .catch((e: unknown) => setFailure(decisionFailure({ status: "failed", failure: (e as Error)?.message })))
      .finally(reload);
  };

  if (asks.length + consents.length + waiting.length + proposals.length === 0 && !failure) return null;
  return (
    <div data-component="AppRoomBar" className="flex flex-col">
      {asks.map(({ c, ask }) => (
        <div key={c.name} data-component="AppConnectionPrompt" data-ask={ask} className={card}>
          <p className="type-body-sm">{connectionAskText(ask, appName, c, viewerId, nameOf(c.asks ?? ""))}</p>
          {(ask === "add-group-key" || ask === "add-own-key") && (
            <AppKeyForm
              save={(value) =>
                void setConnectionKey(communityId, channelId, c.name, value).then(reload, () => setFailure(KEY_FAILED))
              }
            />
          )}
          {(ask === "connect-account" || ask === "connect-to-lend" || needs[c.name] === "connect") && (
            <Link className={`${button} self-start`} to={`/integrations?app=${encodeURIComponent(channelId)}`}>
              Connect
            </Link>
          )}
        </div>
      ))}
      {consents.map((c) => (
        <div key={`consent-${c.name}`} data-component="AppConnectionPrompt" data-ask="consent" className={card}>
          <p className="type-body-sm">{consentText(appName, c.service)}</p>
          <button
            type="button"
            className={`${button} self-start`}
            onClick={() =>
              void allowConnectionChanges(communityId, channelId, c.name).then(reload, () => setFailure(ALLOW_FAILED))
            }
          >
            Allow
          </button>
        </div>
      ))}
      {waiting.length > 0 && (
        <div data-component="AppCapabilitiesCard" className={card}>
          <p className="type-label-sm">
            {manages ? `${appName} wants to:` : `Part of ${appName} waits for an owner to allow it:`}
          </p>
          <ul className="type-body-sm list-disc pl-5">
            {waiting.map((c) => (
              <li key={c.id}>{c.label}</li>
            ))}
          </ul>
          {manages && (
            <button
              type="button"
              className={`${button} self-start`}
              onClick={() =>
                void approveCapabilities(communityId, channelId).then(setCapabilities, () => setFailure(ALLOW_FAILED))
              }
            >
              Allow
            </button>
          )}
        </div>
      )}
      {proposals.length > 0 && (
        <div data-component="AppProposalsCard" className={card}>
          <p className="type-label-sm">{appName} asks to:</p>
          {proposals.map((p) => {
            const twice = p.tier === "ask_twice" && p.confirmed_once;
            return (
              <div key={p.id} className="flex flex-wrap items-center gap-2">
                <span className="type-body-sm">{twice ? `This can't be undone: ${p.label}` : p.label}</span>
                <button type="button" className={button} onClick={() => decide(p, true)}>
                  {twice ? "Yes, do it" : "Approve"}
                </button>
                <button type="button" className={button} onClick={() => decide(p, false)}>
                  Not this
                </button>
                {p.tier === "ask" && p.action && Object.keys(p.inputs ?? {}).length > 0 && (
                  <button type="button" className={button} onClick={() => decide(p, true, true)}>
                    Always allow
                  </button>
                )}
              </div>
            );
          })}
        </div>
      )}
      {failure && (
        <p role="alert" className="type-body-sm px-3 py-1 text-(--color-state-error-strong)">
          {failure}
        </p>
      )}
    </div>
  );
}
