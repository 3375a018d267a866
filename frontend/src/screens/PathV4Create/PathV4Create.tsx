import { useEffect, useId, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { createPath, type PathDepth } from "../../lib/paths/client";
import { addSourceLink, sourceLinkLabel } from "../../lib/paths/create-form";
import { sessionHref } from "../../lib/paths/progress";
import { encodePathSegment } from "../../lib/core/api-path";
import { prefersReducedMotion } from "../../lib/shared/motion";
import { cn } from "../../lib/shared/cn";
import { Button } from "../../ui/Button";
import { TextArea } from "../../ui/fields/TextArea";
import { TextInput } from "../../ui/fields/TextInput";
import { Icon } from "../../ui/icons/Icon";
import { DEPTHS, GOAL_PLACEHOLDERS, LEAVE_FADE_MS, PLACEHOLDER_EVERY_MS } from "./depth";
import { HoldButton } from "./HoldButton";

/** The rotating example goal, changed every few seconds while the goal is empty. */
function useRotatingPlaceholder(active: boolean): { text: string; shown: boolean } {
  const [index, setIndex] = useState(0);
  const [shown, setShown] = useState(true);
  useEffect(() => {
    if (!active) return;
    let swap: ReturnType<typeof setTimeout> | undefined;
    const every = setInterval(() => {
      setShown(false);
      swap = setTimeout(() => {
        setIndex((i) => (i + 1) % GOAL_PLACEHOLDERS.length);
        setShown(true);
      }, 240);
    }, PLACEHOLDER_EVERY_MS);
    return () => {
      clearInterval(every);
      clearTimeout(swap);
    };
  }, [active]);
  return { text: GOAL_PLACEHOLDERS[index]!, shown };
}

export function PathV4Create() {
  const location = useLocation();
  const navigate = useNavigate();
  const prompt = (location.state as { prompt?: unknown } | null)?.prompt;
  const [goal, setGoal] = useState(typeof prompt === "string" ? prompt : "");
  const [depth, setDepth] = useState<PathDepth>("overview");
  const [links, setLinks] = useState<string[]>([]);
  const [typedLink, setTypedLink] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [leaving, setLeaving] = useState(false);
  const goalId = useId();
  const option = DEPTHS.find((d) => d.depth === depth)!;
  const placeholder = useRotatingPlaceholder(!goal);
  const canStart = !!goal.trim() && !busy;

  const start = async () => {
    if (!canStart) return;
    setBusy(true);
    setError(null);
    try {
      const made = await createPath(goal.trim(), { depth, sourceUrls: links });
      const to = made.entry_checkpoint_id
        ? sessionHref(made.path_id, made.entry_checkpoint_id)
        : `/learn/v4/${encodePathSegment(made.path_id)}`;
      if (prefersReducedMotion()) navigate(to);
      else {
        setLeaving(true);
        setTimeout(() => navigate(to), LEAVE_FADE_MS);
      }
    } catch {
      setError("Couldn't start the path - is the backend running?");
      setBusy(false);
    }
  };

  const addLink = () => {
    const next = addSourceLink(links, typedLink);
    if (next) {
      setLinks(next);
      setTypedLink("");
    }
  };

  return (
    <section
      aria-labelledby={`${goalId}-title`}
      data-component="PathV4Create"
      data-screen="PathV4Create"
      className={cn(
        "mx-auto flex w-full max-w-2xl flex-col gap-6 px-4 py-8 transition-opacity duration-[260ms]",
        leaving && "opacity-0",
      )}
    >
      <h1 id={`${goalId}-title`} className="type-heading-lg">
        What do you want to understand?
      </h1>
      <div className="relative">
        <label htmlFor={goalId} className="sr-only">
          Your goal
        </label>
        <TextArea
          id={goalId}
          value={goal}
          rows={3}
          onChange={(event) => setGoal(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
              event.preventDefault();
              void start();
            }
          }}
        />
        {!goal && (
          <span
            aria-hidden
            data-part="placeholder"
            className={cn(
              "type-body-md pointer-events-none absolute top-3 left-3 text-(--color-text-secondary) transition-opacity",
              placeholder.shown ? "opacity-100 duration-[280ms]" : "opacity-0 duration-[240ms]",
            )}
          >
            {placeholder.text}
          </span>
        )}
      </div>

      <fieldset className="flex flex-col gap-2">
        <legend className="type-label-md mb-2">How deep?</legend>
        <div className="grid gap-2 sm:grid-cols-2">
          {DEPTHS.map((d) => (
            <label
              key={d.depth}
              className={cn(
                "flex cursor-pointer flex-col gap-1 rounded-lg border p-3",
                depth === d.depth ? "border-(--color-border-focus,currentColor)" : "border-(--color-divider-subtle)",
              )}
            >
              <span className="flex items-center gap-2">
                <input
                  type="radio"
                  name="depth"
                  value={d.depth}
                  checked={depth === d.depth}
                  onChange={() => setDepth(d.depth)}
                />
                <span className="type-label-md">{d.label}</span>
              </span>
              <span className="type-body-sm text-(--color-text-secondary)">{d.line}</span>
            </label>
          ))}
        </div>
      </fieldset>

      <section aria-labelledby={`${goalId}-links`} className="flex flex-col gap-2">
        <h2 id={`${goalId}-links`} className="type-label-md">
          Sources
        </h2>
        <div className="flex gap-2">
          <TextInput
            aria-label="A link to learn from"
            placeholder="https://…"
            value={typedLink}
            onChange={(event) => setTypedLink(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                addLink();
              }
            }}
          />
          <Button variant="secondary" onClick={addLink}>
            Add
          </Button>
        </div>
        {links.length === 0 ? (
          <p className="type-body-sm text-(--color-text-secondary)">
            Leave empty and we'll research good material for you.
          </p>
        ) : (
          <ul className="flex flex-col gap-1" aria-label="Links">
            {links.map((link) => (
              <li key={link} className="type-body-sm flex items-center gap-2">
                <Icon name="link-simple" size={14} />
                <span className="min-w-0 flex-1 truncate">{sourceLinkLabel(link)}</span>
                <button
                  type="button"
                  aria-label={`Remove ${sourceLinkLabel(link)}`}
                  onClick={() => setLinks(links.filter((l) => l !== link))}
                  className="rounded-full p-1 hover:bg-(--color-scrim-5)"
                >
                  <Icon name="x" size={14} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>

      <div className="flex flex-col items-start gap-2">
        {option.holdMs > 0 ? (
          <HoldButton holdMs={option.holdMs} disabled={!canStart} onHeld={() => void start()}>
            {busy ? option.busy : option.button}
          </HoldButton>
        ) : (
          <Button size="xl" disabled={!canStart} onClick={() => void start()} affordanceId="path-create-start">
            {busy ? option.busy : option.button}
          </Button>
        )}
        {error && (
          <div role="alert" className="text-(--color-red-600)">
            <p className="type-label-md">Couldn't create the path</p>
            <p className="type-body-sm">{error}</p>
          </div>
        )}
      </div>
    </section>
  );
}

export default PathV4Create;
