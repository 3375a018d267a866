import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { communitiesStore, failureMessage } from "../../lib/communities";
import { encodePathSegment } from "../../lib/core/api-path";
import {
  categoryGroups,
  closeDiscordWizard,
  connectBot,
  getImport,
  importAction,
  introText,
  invitationPost,
  listImports,
  membersNotice,
  patchImport,
  PlanQueue,
  POLL_MS,
  scanImport,
  selectedIds,
  shouldPoll,
  startLabel,
  stepOf,
  stoppedPartway,
  useDiscordWizard,
  withCategory,
  withChannel,
  type DiscordImport,
  type PlanChange,
} from "../../lib/discord-import";
import { handOffSignIn } from "../../lib/integrations/sign-in";
import { visibleTimeout } from "../../lib/shared/visible-timer";
import { Button } from "../../ui/Button";
import { copyText } from "../../ui/markdown/copy";
import { Modal } from "../../ui/overlays/Modal";
import { Spinner } from "../../ui/Spinner";

const Alert = ({ children }: { children: ReactNode }) => (
  <p role="alert" className="type-body-sm text-(--color-state-error-default)">
    {children}
  </p>
);

function Check({
  label,
  note,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  note?: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <label className={`flex items-start gap-2 py-1 ${disabled ? "opacity-70" : ""}`}>
      <input
        type="checkbox"
        className="mt-1 size-4"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span className="flex flex-col">
        <span className="type-body-md">{label}</span>
        {note && <span className="type-body-sm text-(--color-text-secondary)">{note}</span>}
      </span>
    </label>
  );
}

function Intro({ communityId, onOpen }: { communityId: string | null; onOpen: (id: string) => void }) {
  const groupName = communitiesStore.useStore((st) =>
    communityId ? (st.items.find((g) => g.id === communityId)?.name ?? null) : null,
  );
  const [servers, setServers] = useState<DiscordImport[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    listImports().then(setServers, () => setServers([]));
  }, []);
  useEffect(() => {
    if (communityId) void communitiesStore.ensureLoaded();
  }, [communityId]);
  const add = async () => {
    setBusy(true);
    setError(null);
    try {
      handOffSignIn(await connectBot(communityId));
    } catch {
      setError("Discord did not open.");
    } finally {
      setBusy(false);
    }
  };
  const hide = async (id: string) => {
    try {
      await importAction(id, "hide");
      setServers((list) => list?.filter((s) => s.id !== id) ?? null);
    } catch {
      setError("That server didn't come off the list.");
    }
  };
  return (
    <div className="flex flex-col gap-4">
      <p className="type-body-md">{introText(communityId ? (groupName ?? "this group") : null)}</p>
      <ol className="type-body-sm flex list-decimal flex-col gap-1 pl-5">
        <li>
          On Discord, pick a server you manage and add Orrivale's bot. It can only read, and you come straight back
          here.
        </li>
        <li>Tell your members, then choose the channels.</li>
        <li>Bring it over and invite everyone. Members can claim their messages, or keep them off Orrivale.</li>
      </ol>
      {servers && servers.length > 0 && (
        <section aria-labelledby="discord-servers" className="flex flex-col gap-1">
          <h3 id="discord-servers" className="type-label-md">
            {servers.some((s) => s.status === "done") ? "Servers brought here" : "Servers you've added"}
          </h3>
          <ul>
            {servers.map((s) => (
              <li key={s.id} className="flex items-center gap-2 py-1">
                <button
                  type="button"
                  className="type-body-md flex-1 text-left underline"
                  aria-label={`Open the import of ${s.guild_name}`}
                  onClick={() => onOpen(s.id)}
                >
                  {s.guild_name}
                </button>
                <Button
                  size="sm"
                  variant="ghost"
                  title="Take it off the list. Its group stays; adding the bot to it again brings it back."
                  onClick={() => void hide(s.id)}
                >
                  Take off the list
                </Button>
              </li>
            ))}
          </ul>
        </section>
      )}
      {error && <Alert>{error}</Alert>}
      <Button disabled={busy} onClick={() => void add()}>
        {busy ? "Opening Discord…" : "Add the bot to a server"}
      </Button>
    </div>
  );
}

function Tell({ item, onNext }: { item: DiscordImport; onNext: () => void }) {
  const notice = membersNotice(item.guild_name, item.opt_out_url ?? "");
  const [copied, setCopied] = useState(false);
  return (
    <div className="flex flex-col gap-3" data-step="tell">
      <p className="type-label-sm text-(--color-text-secondary)">Step 1 of 2</p>
      <h3 className="type-heading-xs">Tell your members</h3>
      <p className="type-body-sm">
        Post this on your server before you bring it over. Anyone who opts out keeps their messages off Orrivale, or has
        them removed if they already came.
      </p>
      <pre className="type-body-sm rounded-lg bg-(--color-background-tertiary) p-3 whitespace-pre-wrap">{notice}</pre>
      <div className="flex flex-wrap gap-2">
        <Button variant="secondary" onClick={() => void copyText(notice).then(setCopied)}>
          {copied ? "Copied" : "Copy the post for Discord"}
        </Button>
        <Button onClick={onNext}>Next</Button>
      </div>
    </div>
  );
}

function Choose({
  item,
  setItem,
  onStart,
}: {
  item: DiscordImport;
  setItem: (i: DiscordImport) => void;
  onStart: () => void;
}) {
  const [error, setError] = useState<string | null>(null);
  const [looking, setLooking] = useState(false);
  const shown = useRef(item);
  shown.current = item;
  const queue = useMemo(
    () =>
      new PlanQueue(
        (change) => patchImport(item.id, change),
        (reply) => setItem(reply),
        () => {
          setError("That choice did not save.");
          void getImport(item.id).then(setItem, () => undefined);
        },
      ),
    // One queue per import.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [item.id],
  );
  const change = (next: DiscordImport, sent: PlanChange) => {
    setError(null);
    setItem(next);
    void queue.push(sent);
  };
  const plan = item.plan;
  const readable = plan.channels.filter((c) => c.readable);
  const choose = (nextPlan: typeof plan) => change({ ...item, plan: nextPlan }, { selected: selectedIds(nextPlan) });
  const lookAgain = async () => {
    setLooking(true);
    try {
      setItem(await scanImport(item.id));
    } catch (e) {
      setError(failureMessage(e, "That choice did not save."));
    } finally {
      setLooking(false);
    }
  };
  const n = selectedIds(plan).length;
  return (
    <div className="flex flex-col gap-3" data-step="choose">
      <p className="type-label-sm text-(--color-text-secondary)">Step 2 of 2</p>
      <h3 className="type-heading-xs">{stoppedPartway(item) ? "Stopped partway" : "Choose what comes over"}</h3>
      {readable.length === 0 ? (
        <p className="type-body-sm">
          The bot can't read any channels yet. Give it View Channels and Read Message History on Discord, then look
          again.
        </p>
      ) : (
        categoryGroups(plan.channels).map((group, g) => {
          const inGroup = group.channels.filter((c) => c.readable);
          const all = inGroup.length > 0 && inGroup.every((c) => c.selected);
          return (
            <fieldset key={g} className="flex flex-col rounded-lg border border-(--color-divider-subtle) p-3">
              <legend className="type-label-md px-1">{group.category ?? (plan.group_name || item.guild_name)}</legend>
              <Check
                label={`Every channel in ${group.category ?? (plan.group_name || item.guild_name)}`}
                checked={all}
                disabled={inGroup.length === 0}
                onChange={(on) => choose(withCategory(plan, group.category, on))}
              />
              {group.channels.map((c) => (
                <Check
                  key={c.id}
                  label={`#${c.name}`}
                  checked={c.selected}
                  disabled={!c.readable}
                  note={
                    !c.readable
                      ? "The bot can't read it. Let it view the channel and read its history on Discord."
                      : c.hidden
                        ? "Hidden from @everyone on Discord. Everyone in the group would see it."
                        : undefined
                  }
                  onChange={(on) => choose(withChannel(plan, c.id, on))}
                />
              ))}
            </fieldset>
          );
        })
      )}
      <Button variant="secondary" disabled={looking} onClick={() => void lookAgain()}>
        {looking ? "Looking…" : "Look again"}
      </Button>
      <label className="flex flex-col gap-1">
        <span className="type-label-md">Which channel fills Chat</span>
        <select
          className="type-body-md rounded-lg border border-(--color-divider-default) bg-(--color-surface-floating) p-2"
          value={plan.chat_from ?? ""}
          onChange={(e) =>
            change(
              { ...item, plan: { ...plan, chat_from: e.target.value || null } },
              { chat_from: e.target.value || null },
            )
          }
        >
          <option value="">
            {plan.into_group
              ? "Nothing: every channel comes as its own"
              : "Nothing: a fresh start, each channel on its own"}
          </option>
          {readable.map((c) => (
            <option key={c.id} value={c.id}>
              #{c.name}
            </option>
          ))}
        </select>
      </label>
      <Check
        label="Reactions, with who reacted"
        note="Takes longer on a busy server: Discord answers who reacted one emoji at a time."
        checked={plan.reactions}
        onChange={(on) => change({ ...item, plan: { ...plan, reactions: on } }, { reactions: on })}
      />
      <Check
        label="Filter explicit messages"
        note="Censors out explicit messages from the import."
        checked={plan.filter_words}
        onChange={(on) => change({ ...item, plan: { ...plan, filter_words: on } }, { filter_words: on })}
      />
      <Check
        label="Remove the bot when it's done"
        note={
          plan.leave_when_done
            ? "It leaves the server as soon as everything is in."
            : "It stays in the server so you can bring what's new. Pelloch will ask you in the group's chat when you want it out."
        }
        checked={plan.leave_when_done}
        onChange={(on) => change({ ...item, plan: { ...plan, leave_when_done: on } }, { leave_when_done: on })}
      />
      {error && <Alert>{error}</Alert>}
      <Button disabled={n === 0} onClick={onStart}>
        {startLabel(item)}
      </Button>
    </div>
  );
}

function Running({ item, onStop }: { item: DiscordImport; onStop: () => void }) {
  return (
    <div className="flex flex-col gap-3" data-step="running">
      <h3 className="type-heading-xs">Bringing your server over</h3>
      <p className="type-body-sm">
        You can close this; it keeps going. To come back to it, open the group's settings and choose Bring from Discord.
      </p>
      {item.progress !== null && (
        <progress className="w-full" max={1} value={item.progress} aria-label="Bringing it over">
          {Math.round(item.progress * 100)}%
        </progress>
      )}
      <Button variant="secondary" onClick={onStop}>
        Stop
      </Button>
    </div>
  );
}

/** After a finished import: add the bot back when it left; bring what's new or remove it when it stayed. */
function BotChoices({ item, setItem }: { item: DiscordImport; setItem: (i: DiscordImport) => void }) {
  const [busy, setBusy] = useState<"add" | "start" | "leave" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const run = async (kind: "add" | "start" | "leave") => {
    setBusy(kind);
    setError(null);
    try {
      if (kind === "add") handOffSignIn(await connectBot(item.community_id));
      else setItem(await importAction(item.id, kind));
    } catch (e) {
      setError(kind === "add" ? "Discord did not open." : failureMessage(e, "Discord import request failed"));
    } finally {
      setBusy(null);
    }
  };
  return (
    <div className="flex flex-col gap-2" data-bot={item.bot_in_server ? "in" : "left"}>
      {item.bot_in_server ? (
        <div className="flex flex-wrap gap-2">
          <Button variant="secondary" disabled={busy !== null} onClick={() => void run("start")}>
            Bring what's new
          </Button>
          <Button variant="secondary" disabled={busy !== null} onClick={() => void run("leave")}>
            {busy === "leave" ? "Removing…" : "Remove the bot from Discord"}
          </Button>
        </div>
      ) : (
        <>
          <p className="type-body-sm">
            It left the server when the import finished, so it reads nothing more. To bring what's been said there
            since, add it back. It leaves again once that's in.
          </p>
          <Button variant="secondary" disabled={busy !== null} onClick={() => void run("add")}>
            {busy === "add" ? "Opening Discord…" : "Add it back"}
          </Button>
        </>
      )}
      {error && <Alert>{error}</Alert>}
    </div>
  );
}

function Done({
  item,
  setItem,
  onOpenGroup,
}: {
  item: DiscordImport;
  setItem: (i: DiscordImport) => void;
  onOpenGroup: () => void;
}) {
  const origin = window.location.origin;
  const group = item.community_id ? encodePathSegment(item.community_id) : "";
  const post = invitationPost(
    item.plan.group_name || item.guild_name,
    `${origin}/social/${group}`,
    `${origin}/discord-import/claim/${group}`,
  );
  return (
    <div className="flex flex-col gap-3" data-step="done">
      <h3 className="type-heading-xs">{item.guild_name} is on Orrivale</h3>
      <p className="type-body-sm">
        {item.counts.messages} {item.counts.messages === 1 ? "message" : "messages"} came over.
        {item.counts.skipped > 0 &&
          ` ${item.counts.skipped} stayed on Discord: types a group can't hold, or too large. Each message names what it had.`}
      </p>
      <p className="type-body-sm">
        Post this on Discord. Everyone who joins and signs in with Discord gets their name back on what they said.
      </p>
      <pre className="type-body-sm rounded-lg bg-(--color-background-tertiary) p-3 whitespace-pre-wrap">{post}</pre>
      <Button variant="secondary" onClick={() => void copyText(post)}>
        Copy the post for Discord
      </Button>
      <BotChoices item={item} setItem={setItem} />
      {item.community_id && <Button onClick={onOpenGroup}>Open the group</Button>}
    </div>
  );
}

/** The wizard's body for one import: loads it, scans a fresh one once, polls it while it runs. */
function ImportSteps({ importId, initialError }: { importId: string; initialError: string | null }) {
  const navigate = useNavigate();
  const [item, setItem] = useState<DiscordImport | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(initialError);
  const [told, setTold] = useState(false);
  const scanned = useRef(new Set<string>());

  const load = useCallback(async () => {
    try {
      let next = await getImport(importId);
      if (next.status === "linked" && next.plan.channels.length === 0 && !scanned.current.has(importId)) {
        scanned.current.add(importId);
        next = await scanImport(importId);
      }
      setItem(next);
      setLoadError(null);
    } catch (e) {
      setLoadError(failureMessage(e, "That import could not be found."));
    }
  }, [importId]);
  useEffect(() => {
    void load();
  }, [load]);
  // While it runs and moves, read it again every 3 s of visible time.
  useEffect(() => {
    if (!item || !shouldPoll(item)) return;
    return visibleTimeout(() => void load(), POLL_MS);
  }, [item, load]);

  const act = async (action: "start" | "cancel") => {
    setError(null);
    try {
      setItem(await importAction(importId, action));
    } catch (e) {
      setError(failureMessage(e, "Discord import request failed"));
    }
  };

  if (loadError)
    return (
      <div className="flex flex-col gap-2">
        <h3 className="type-heading-xs">This import didn't open</h3>
        <Alert>{loadError}</Alert>
      </div>
    );
  if (!item) return <Spinner label="Loading" />;
  const step = stepOf(item, told);
  return (
    <div
      data-component="DiscordImportSteps"
      data-status={item.status}
      data-stalled={item.stalled ? "1" : "0"}
      className="flex flex-col gap-3"
    >
      {error && <Alert>{error}</Alert>}
      {step === "tell" && <Tell item={item} onNext={() => setTold(true)} />}
      {step === "choose" && <Choose item={item} setItem={setItem} onStart={() => void act("start")} />}
      {step === "running" && <Running item={item} onStop={() => void act("cancel")} />}
      {step === "done" && (
        <Done
          item={item}
          setItem={setItem}
          onOpenGroup={() => {
            closeDiscordWizard();
            navigate(`/social/${encodePathSegment(item.community_id!)}`);
          }}
        />
      )}
    </div>
  );
}

/** The wizard as a dialog over whatever page is open; the routes and the settings open it. */
export function DiscordImportDialog() {
  const { open, importId, error, communityId } = useDiscordWizard();
  const [chosen, setChosen] = useState<string | null>(null);
  useEffect(() => setChosen(importId), [importId]);
  if (!open) return null;
  return (
    <Modal open onClose={closeDiscordWizard} id="discord-import" title="Import from Discord" fullScreenOnPhone>
      <div data-component="DiscordImportWizard">
        {chosen ? (
          <ImportSteps key={chosen} importId={chosen} initialError={error} />
        ) : (
          <Intro communityId={communityId} onOpen={setChosen} />
        )}
      </div>
    </Modal>
  );
}
