/**
 * "Find my people" at /social/people: the member writes a card from links and two answers, the
 * service reads it (the page asks again while it does, never while hidden), and proposes people
 * to say hi to; saying hi opens the direct conversation.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api";
import { startDmConversation } from "../../lib/dm/conversations";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import {
  applyMatchFrame,
  linkLabel,
  loadPeople,
  lookAgain,
  matchState,
  MAX_LINKS,
  nextPoll,
  orderMatches,
  respondToMatch,
  sendCard,
  takeLinks,
  type PeopleMatch,
  type PeopleState,
} from "../../lib/people/find-people";
import { firstName } from "../../lib/people/member-profile";
import { realtimeSocket } from "../../lib/realtime";
import { Button } from "../../ui/Button";
import { AnswerField } from "./AnswerField";
import { TextInput } from "../../ui/fields/TextInput";

const FAILED = "That didn't go through. Try again in a moment.";

function CardForm({ onSent }: { onSent: (links: string[], learning: string, lookingFor: string) => Promise<void> }) {
  const [links, setLinks] = useState<string[]>([]);
  const [typed, setTyped] = useState("");
  const [learning, setLearning] = useState("");
  const [lookingFor, setLookingFor] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const absorb = (text: string) => {
    const next = takeLinks(links, text);
    setLinks(next.links);
    setTyped(next.rest);
    setProblem(next.rest.trim() && next.links.length < MAX_LINKS ? "That doesn't look like a link yet." : null);
  };

  return (
    <form
      className="flex flex-col gap-4"
      onSubmit={(e) => {
        e.preventDefault();
        setBusy(true);
        setProblem(null);
        const all = takeLinks(links, typed).links;
        onSent(all, learning.trim(), lookingFor.trim())
          .catch(() => setProblem("That didn't take. Give it another go."))
          .finally(() => setBusy(false));
      }}
    >
      <div className="flex flex-col gap-1">
        <label htmlFor="people-links" className="type-label-md">
          Paste a link or two
        </label>
        <p id="people-links-hint" className="type-body-xs text-(--color-text-secondary)">
          LinkedIn, GitHub, X, your site. Anything that already says who you are.
        </p>
        {links.length > 0 && (
          <ul className="flex flex-wrap gap-2" aria-label="Your links">
            {links.map((link) => (
              <li key={link} className="type-body-sm rounded-full border border-(--color-card-border) px-3 py-1">
                {linkLabel(link)}
              </li>
            ))}
          </ul>
        )}
        <TextInput
          id="people-links"
          aria-describedby="people-links-hint"
          value={typed}
          disabled={links.length >= MAX_LINKS}
          onChange={(e) => setTyped(e.target.value)}
          onPaste={(e) => {
            e.preventDefault();
            absorb(`${typed} ${e.clipboardData.getData("text")}`);
          }}
          onBlur={() => typed.trim() && absorb(typed)}
          onKeyDown={(e) => {
            if ((e.key === "Enter" || e.key === "," || e.key === " ") && typed.trim()) {
              e.preventDefault();
              absorb(typed);
            } else if (e.key === "Backspace" && !typed && links.length) {
              // Backspace in an empty field takes the last link back to edit.
              e.preventDefault();
              setTyped(links[links.length - 1]!);
              setLinks(links.slice(0, -1));
            }
          }}
        />
        {problem && (
          <p role="alert" className="type-body-xs">
            {problem}
          </p>
        )}
      </div>
      <AnswerField label="What are you learning or building right now?" value={learning} onChange={setLearning} />
      <AnswerField label="Who are you hoping to meet?" value={lookingFor} onChange={setLookingFor} />
      <div>
        <Button type="submit" loading={busy} disabled={busy}>
          Find my people
        </Button>
      </div>
    </form>
  );
}

function MatchRow({ match, onChange }: { match: PeopleMatch; onChange: (next: PeopleMatch | null) => void }) {
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const name = match.person.display_name || match.person.username || "Someone";
  const state = matchState(match);

  const openChat = async (answer: PeopleMatch) => {
    const id = answer.conversation?.id ?? (await startDmConversation({ recipient_id: match.person.id })).id;
    void navigate(`/chat/dm/${encodePathSegment(id)}`);
  };
  const respond = async (action: "say_hi" | "not_now") => {
    setBusy(true);
    setError(null);
    try {
      const answer = await respondToMatch(match.id, action);
      if (action === "not_now") return onChange(null);
      onChange(answer);
      await openChat(answer);
    } catch {
      setError(FAILED);
    } finally {
      setBusy(false);
    }
  };

  return (
    <li data-match={match.id} className="flex flex-col gap-2 rounded-lg border border-(--color-card-border) p-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div className="min-w-0">
          <h3 className="type-heading-xs">{name}</h3>
          {match.person.headline && (
            <p className="type-body-sm text-(--color-text-secondary)">{match.person.headline}</p>
          )}
          {state === "they-said-hi" && <p className="type-body-sm">{name} already said hi.</p>}
          {state === "connected" && <p className="type-body-sm">You two are connected.</p>}
        </div>
        <div className="flex gap-2">
          {state === "connected" || state === "waiting-on-them" ? (
            <Button
              size="sm"
              variant="secondary"
              disabled={busy}
              onClick={() => void openChat(match).catch(() => setError(FAILED))}
            >
              Open chat
            </Button>
          ) : (
            <>
              <Button
                size="sm"
                loading={busy}
                disabled={busy}
                onClick={() => void respond("say_hi")}
                aria-label={`${state === "they-said-hi" ? "Say hi back" : "Say hi"} to ${firstName(name)}`}
              >
                {state === "they-said-hi" ? "Say hi back" : "Say hi"}
              </Button>
              <Button size="sm" variant="ghost" disabled={busy} onClick={() => void respond("not_now")}>
                Not now
              </Button>
            </>
          )}
        </div>
      </div>
      {error && (
        <p role="alert" className="type-body-xs">
          {error}
        </p>
      )}
    </li>
  );
}

export function FindMyPeopleScreen() {
  useScreenChrome({ contentSize: "DEFAULT" });
  const [state, setState] = useState<PeopleState | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [rewriting, setRewriting] = useState(false);
  const [again, setAgain] = useState<string | null>(null);
  const waitingSince = useRef<number | null>(null);

  const reload = useCallback(async () => {
    try {
      setState(await loadPeople());
      setLoadFailed(false);
    } catch {
      setLoadFailed(true);
    }
  }, []);
  useEffect(() => {
    void reload();
  }, [reload]);

  // Asks again while the service works; never while the page is hidden.
  useEffect(() => {
    const waiting = state?.card?.status === "ready" && state.matches.length === 0;
    if (!waiting) waitingSince.current = null;
    else waitingSince.current ??= Date.now();
    let timer = 0;
    const schedule = () => {
      window.clearTimeout(timer);
      if (document.visibilityState === "hidden") return;
      const wait = nextPoll(state, waitingSince.current, Date.now());
      if (wait !== null) timer = window.setTimeout(() => void reload(), wait);
    };
    schedule();
    document.addEventListener("visibilitychange", schedule);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener("visibilitychange", schedule);
    };
  }, [state, reload]);

  useEffect(
    () =>
      realtimeSocket.subscribe((frame: { type?: string; match?: PeopleMatch; card?: unknown }) => {
        if (frame.type === "people.card.ready") void reload();
        else if ((frame.type === "people.match.proposed" || frame.type === "people.match.connected") && frame.match)
          setState((s) => s && { ...s, matches: applyMatchFrame(s.matches, frame.match!) });
      }),
    [reload],
  );

  const sent = async (links: string[], learning: string, lookingFor: string) => {
    await sendCard({ links, learning, looking_for: lookingFor });
    setRewriting(false);
    setState((s) => ({ card: { status: "seeding", links }, matches: s?.matches ?? [] }));
  };

  const card = state?.card;
  const matches = state ? orderMatches(state.matches) : [];
  return (
    <section
      data-component="FindMyPeople"
      data-screen="FindMyPeople"
      className="mx-auto flex w-full max-w-2xl flex-col gap-6 p-6"
    >
      <h1 className="type-heading-md">Find my people</h1>
      {loadFailed && (
        <p role="alert" className="type-body-sm">
          Could not load your people.
        </p>
      )}
      {state && (!card || rewriting) && (
        <>
          <p className="type-body-md">
            Tell us who you are and what you're into. We'll find the members on Orrivale you should meet.
          </p>
          <CardForm onSent={sent} />
        </>
      )}
      {card?.status === "seeding" && !rewriting && (
        <div role="status" className="flex flex-col gap-1">
          <p className="type-heading-xs">Reading what you gave us</p>
          <p className="type-body-sm text-(--color-text-secondary)">One moment</p>
        </div>
      )}
      {card && card.status !== "seeding" && !rewriting && (
        <>
          <section aria-labelledby="people-matches" className="flex flex-col gap-3">
            <div className="flex items-center justify-between gap-2">
              <h2 id="people-matches" className="type-heading-sm">
                Your people
              </h2>
              <Button
                size="sm"
                variant="secondary"
                onClick={() => {
                  setAgain(null);
                  lookAgain()
                    .then(setState)
                    .catch(() => setAgain("Could not look again just now."));
                }}
              >
                Look again
              </Button>
            </div>
            {again && (
              <p role="alert" className="type-body-xs">
                {again}
              </p>
            )}
            {matches.length === 0 ? (
              <p className="type-body-sm text-(--color-text-secondary)">
                Nobody yet. As more people fill this in, matches land here.
              </p>
            ) : (
              <>
                <p className="type-body-xs text-(--color-text-secondary)">
                  Say hi to send a hello and open a chat. We'll mention that Orrivale matched you.
                </p>
                <ul className="flex flex-col gap-3">
                  {matches.map((match) => (
                    <MatchRow
                      key={match.id}
                      match={match}
                      onChange={(next) =>
                        setState(
                          (s) =>
                            s && {
                              ...s,
                              matches: next
                                ? s.matches.map((m) => (m.id === next.id ? next : m))
                                : s.matches.filter((m) => m.id !== match.id),
                            },
                        )
                      }
                    />
                  ))}
                </ul>
              </>
            )}
          </section>
          <section aria-labelledby="people-card" className="flex flex-col gap-2">
            <h2 id="people-card" className="type-heading-sm">
              Your card
            </h2>
            {card.headline && <p className="type-body-md">{card.headline}</p>}
            <p className="type-body-xs text-(--color-text-secondary)">On file.</p>
            <div>
              <Button size="sm" variant="secondary" onClick={() => setRewriting(true)}>
                Rewrite your card
              </Button>
            </div>
          </section>
        </>
      )}
    </section>
  );
}

export default FindMyPeopleScreen;
