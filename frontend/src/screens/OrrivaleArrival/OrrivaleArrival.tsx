/**
 * The first path, just made from the onboarding plan: the path in the main column and a side
 * conversation that refines it before the newcomer finishes up.
 */
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useLocation, useNavigate, useParams } from "react-router-dom";
import { appOrigin } from "../../lib/core/config";
import { failureMessage } from "../../lib/core/api-error";
import { serviceUrl } from "../../lib/core/links";
import {
  ARRIVAL_OPENING,
  STEER_SEND_FAILED,
  arrivalOnEvent,
  arrivalOnSteer,
  forgetOnboardingId,
  learnTogetherLink,
  loadOnboarding,
  plural,
  storedOnboardingId,
  type OnboardingMessage,
  type OnboardingPlan,
} from "../../lib/onboarding";
import { loadPath, openPathEvents, steerByText } from "../../lib/paths/client";
import { orderedOutline, sessionHref } from "../../lib/paths/progress";
import type { Checkpoint, PathDetail } from "../../lib/paths/records";
import type { JourneyItem } from "../../lib/paths/journey";
import { cn } from "../../lib/shared/cn";
import { Button } from "../../ui/Button";
import { Book } from "../../ui/covers/Book";
import { TextArea } from "../../ui/fields/TextArea";
import { JourneySteps } from "../../ui/journey/JourneySteps";
import { useCopy } from "../../ui/markdown/copy";
import { Modal } from "../../ui/overlays/Modal";
import { IdentityConfirm } from "../IdentityConfirm/IdentityConfirm";
import { RevealedText } from "./RevealedText";

interface Line {
  id: string;
  role: "user" | "pelloch";
  text: string;
  /** Said here, after the opening: its text shows a little at a time. */
  live?: boolean;
}

const ADD_PREFILL = { url: "Add this url ", topic: "Add a step about " } as const;

const titleOf = (detail: PathDetail) => detail.path.display_title || detail.path.goal_text;

/** Why the step is there, when the service says. */
const conceptOf = (checkpoint: Checkpoint) => {
  const concept = (checkpoint as { concept?: unknown }).concept;
  return typeof concept === "string" && concept.trim() ? concept : undefined;
};

const coverOf = (detail: PathDetail) => serviceUrl(detail.path.cover_image_url, { media: true }) ?? undefined;

function stepItems(checkpoints: Checkpoint[]): JourneyItem[] {
  return checkpoints.map((checkpoint) => ({
    id: checkpoint.id,
    kicker: "Understand",
    icon: "book",
    title: checkpoint.title,
    lure: checkpoint.lure ?? null,
    why: conceptOf(checkpoint),
    state: "pending",
    locked: false,
    lessons: [],
  }));
}

function PlanCard({ detail, plan }: { detail: PathDetail; plan: OnboardingPlan | null }) {
  const title = titleOf(detail);
  const span = plan?.timing?.span;
  return (
    <div
      data-component="ArrivalPlanCard"
      className="flex items-center gap-3 rounded-xl border border-(--color-border-subtle) p-2"
    >
      <Book title={title} size="sm" coverImage={coverOf(detail)} />
      <div className="min-w-0">
        <p className="type-heading-xs truncate">{title}</p>
        <p className="type-body-xs text-(--color-text-secondary)">
          Plan created · {plural(detail.checkpoints.length, "step")}
          {span ? ` · ${span}` : ""}
        </p>
      </div>
    </div>
  );
}

export default function OrrivaleArrival() {
  const { pathId = "" } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const sessionId =
    (location.state as { onboardingSessionId?: string } | null)?.onboardingSessionId ?? storedOnboardingId();

  const [detail, setDetail] = useState<PathDetail | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [earlier, setEarlier] = useState<OnboardingMessage[]>([]);
  const [plan, setPlan] = useState<OnboardingPlan | null>(null);
  const [lines, setLines] = useState<Line[]>([]);
  const [reworking, setReworking] = useState(false);
  const [draft, setDraft] = useState("");
  const [panelOpen, setPanelOpen] = useState(true);
  const [addOpen, setAddOpen] = useState(false);
  const [expandAll, setExpandAll] = useState(false);
  const [finishing, setFinishing] = useState(false);
  const composer = useRef<HTMLTextAreaElement>(null);
  const said = useRef(0);
  const { copied, copy } = useCopy(learnTogetherLink(appOrigin, pathId));

  const say = useCallback((role: Line["role"], text: string) => {
    said.current += 1;
    const id = `said-${said.current}`;
    setLines((now) => [...now, { id, role, text, live: role === "pelloch" }]);
  }, []);

  const reload = useCallback(() => {
    loadPath(pathId).then(
      (found) => {
        if (found) setDetail(found);
        else setLoadError("This orrivale isn't here any more.");
      },
      (error: unknown) => setLoadError(failureMessage(error, "Your orrivale didn't open - try again in a moment.")),
    );
  }, [pathId]);

  useEffect(reload, [reload]);

  useEffect(() => {
    if (!sessionId) return;
    let live = true;
    loadOnboarding(sessionId).then(
      (session) => {
        if (!live) return;
        setEarlier(session.messages ?? []);
        setPlan(session.plan ?? null);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [sessionId]);

  useEffect(
    () =>
      openPathEvents(pathId, (event) => {
        const effect = arrivalOnEvent(event);
        if (effect.reworking !== undefined) setReworking(effect.reworking);
        if (effect.say) say("pelloch", effect.say);
        if (effect.reload) reload();
      }),
    [pathId, reload, say],
  );

  const prefill = (text: string) => {
    setDraft(text);
    setPanelOpen(true);
    requestAnimationFrame(() => {
      const area = composer.current;
      if (!area) return;
      area.focus();
      area.setSelectionRange(text.length, text.length);
    });
  };

  const send = async () => {
    const text = draft.trim();
    if (!text) return;
    setDraft("");
    say("user", text);
    try {
      const answer = arrivalOnSteer(await steerByText(pathId, text));
      say("pelloch", answer.say);
      if (answer.reworking) setReworking(true);
      reload();
    } catch {
      say("pelloch", STEER_SEND_FAILED);
    }
  };

  const onComposerKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void send();
  };

  const finished = () => {
    forgetOnboardingId();
    navigate("/", { replace: true });
  };

  const items = useMemo(() => (detail ? stepItems(detail.checkpoints) : []), [detail]);

  if (!detail)
    return (
      <main data-component="OrrivaleArrival" className="flex flex-1 items-center justify-center p-6">
        {loadError ? (
          <p role="alert">{loadError}</p>
        ) : (
          <p role="status" className="type-body-md text-(--color-text-secondary)">
            Opening your orrivale
          </p>
        )}
      </main>
    );

  const title = titleOf(detail);
  const milestones = orderedOutline(detail.path);
  const summaries = milestones
    .map((m) => m.summary?.trim())
    .filter(Boolean)
    .join(" ");
  const canFinish = detail.checkpoints.length > 0;
  const styleMix = plan?.style_mix;

  return (
    <div data-component="OrrivaleArrival" className="flex min-h-0 w-full flex-1 flex-col-reverse md:flex-row">
      <aside
        aria-label="Refine the plan"
        data-open={panelOpen || undefined}
        className={cn(
          "flex shrink-0 flex-col border-(--color-border-subtle) md:border-r",
          panelOpen ? "w-full md:w-[340px]" : "w-full md:w-14",
        )}
      >
        <div className="flex items-center justify-end p-2">
          <Button
            variant="ghost"
            size="sm"
            icon={panelOpen ? "caret-left" : "chat-circle"}
            aria-label={panelOpen ? "Hide the conversation" : "Show the conversation"}
            aria-expanded={panelOpen}
            onClick={() => setPanelOpen(!panelOpen)}
          />
        </div>
        {panelOpen && (
          <>
            <ol aria-label="Conversation" className="flex flex-1 flex-col gap-2 overflow-y-auto px-3 pb-3">
              {earlier.map((m) => (
                <li key={`m${m.id}`} data-role={m.role} className={bubble(m.role)}>
                  {m.text}
                </li>
              ))}
              <li data-role="pelloch" className={bubble("pelloch")}>
                {ARRIVAL_OPENING}
              </li>
              <li>
                <PlanCard detail={detail} plan={plan} />
              </li>
              {lines.map((line) => (
                <li key={line.id} data-role={line.role} className={bubble(line.role)}>
                  {line.live ? <RevealedText text={line.text} /> : line.text}
                </li>
              ))}
            </ol>
            <form
              className="relative flex flex-col gap-2 border-t border-(--color-border-subtle) p-3"
              onSubmit={(event) => {
                event.preventDefault();
                void send();
              }}
            >
              <label className="sr-only" htmlFor="arrival-composer">
                Refine the plan
              </label>
              <TextArea
                id="arrival-composer"
                ref={composer}
                autoGrow
                rows={2}
                placeholder="Refine the plan..."
                value={draft}
                onChange={(event) => setDraft(event.target.value)}
                onKeyDown={onComposerKey}
              />
              <div className="flex items-center gap-2">
                <Button
                  variant="ghost"
                  size="sm"
                  icon="plus"
                  aria-label="Add"
                  aria-expanded={addOpen}
                  onClick={() => setAddOpen(!addOpen)}
                />
                {addOpen && (
                  <div role="group" aria-label="Add" className="flex gap-1">
                    {(["url", "topic"] as const).map((kind) => (
                      <Button
                        key={kind}
                        size="xs"
                        variant="secondary"
                        onClick={() => {
                          setAddOpen(false);
                          prefill(ADD_PREFILL[kind]);
                        }}
                      >
                        {kind === "url" ? "URL" : "Topic to learn"}
                      </Button>
                    ))}
                  </div>
                )}
                <Button type="submit" size="sm" className="ml-auto" disabled={!draft.trim()}>
                  Send
                </Button>
              </div>
            </form>
          </>
        )}
      </aside>

      <main className="mx-auto flex w-full max-w-3xl min-w-0 flex-1 flex-col gap-4 p-4 md:p-8">
        <nav aria-label="Trail" className="type-body-sm text-(--color-text-secondary)">
          Orrivales / <span className="text-(--color-text-primary)">{title}</span>
        </nav>
        <div className="flex flex-col gap-4 sm:flex-row sm:items-end">
          <Book title={title} size="md" coverImage={coverOf(detail)} />
          <div className="flex min-w-0 flex-col gap-1">
            <p className="type-label-eyebrow">New orrivale</p>
            <h1 className="type-heading-lg">{title}</h1>
            <p className="type-body-sm">
              {plural(detail.checkpoints.length, "checkpoint")}
              {milestones.length > 0 ? ` · ${milestones.length} waypoints` : ""}
            </p>
            <p className="type-body-sm text-(--color-text-secondary)">
              Lessons generate on demand · your opening lesson is already being written
            </p>
          </div>
        </div>
        <ul aria-label="Change the plan" className="flex flex-wrap gap-2">
          {[
            { label: plural(detail.checkpoints.length, "checkpoint"), text: "Change the number of checkpoints to " },
            { label: plan?.timing?.span || "Timeline", text: "Change the timeline to " },
            {
              label: typeof styleMix === "string" && styleMix ? styleMix : "Learning style mix",
              text: "Change the learning style mix to ",
            },
          ].map((chip) => (
            <li key={chip.text}>
              <button
                type="button"
                onClick={() => prefill(chip.text)}
                className="type-chip-sm rounded-full border border-(--color-border-default) px-3 py-1"
              >
                {chip.label}
              </button>
            </li>
          ))}
        </ul>
        <section aria-label="Learn with others" className="flex items-center gap-3">
          <h2 className="type-heading-xs">Learn with others</h2>
          <Button size="sm" variant="secondary" icon="link" iconSide="left" onClick={() => void copy()}>
            {copied ? "Copied" : "Copy link"}
          </Button>
        </section>
        <p className="type-body-md">
          {summaries ||
            "Pelloch is still mapping the journey - the first lesson is already being written, and the plan below fills in live."}
        </p>
        <section aria-labelledby="arrival-journey" className="flex flex-col gap-2">
          <div className="flex items-end gap-2">
            <div className="flex-1">
              <h2 id="arrival-journey" className="type-heading-md">
                Journey
              </h2>
              <p className="type-body-sm text-(--color-text-secondary)">
                Steps toward your orrivale
                {reworking && <span role="status"> Pelloch is reworking the plan…</span>}
              </p>
            </div>
            <Button variant="ghost" size="sm" onClick={() => setExpandAll(!expandAll)}>
              {expandAll ? "Collapse all" : "Expand all"}
            </Button>
          </div>
          <JourneySteps
            items={items}
            expandAll={expandAll}
            openLabel="Open the lesson"
            onOpen={(item) => navigate(sessionHref(pathId, item.id))}
            onRefine={(item) => prefill(`Let's refine "${item.title}" - I'd like it to `)}
            onInsert={() => prefill("Add a step on ")}
            onAdd={(kind) => prefill(ADD_PREFILL[kind])}
          />
        </section>
        {canFinish && (
          <Button size="lg" className="self-start" onClick={() => setFinishing(true)}>
            Finish up
          </Button>
        )}
      </main>
      <Modal open={finishing} onClose={() => setFinishing(false)} id="arrival-identity" label="Is this you?">
        <IdentityConfirm session={sessionId} onDone={finished} />
      </Modal>
    </div>
  );
}

const bubble = (role: "user" | "pelloch") =>
  role === "user"
    ? "type-body-sm self-end rounded-2xl bg-(--color-background-tertiary) px-3 py-1.5"
    : "type-body-sm self-start";
