import { useState, type ReactNode } from "react";
import { clusterWalkers, type JourneyItem, type Walker } from "../../lib/paths/journey";
import { cn } from "../../lib/shared/cn";
import { Button } from "../Button";
import { Icon } from "../icons/Icon";
import { Markdown } from "../markdown";
import { LessonCard } from "./LessonCard";
import "./journey.css";

export interface JourneyStepsProps {
  items: readonly JourneyItem[];
  walkers?: readonly Walker[];
  expandAll?: boolean;
  /** Adds a button inside each expanded step. */
  openLabel?: string;
  onOpen?: (item: JourneyItem) => void;
  onRefine?: (item: JourneyItem) => void;
  /** Called with the step before which a step goes. */
  onInsert?: (before: JourneyItem) => void;
  onAdd?: (kind: "url" | "topic") => void;
  spine?: boolean;
  compact?: boolean;
  /** Drawn in a step's body after its lessons. */
  renderBody?: (item: JourneyItem) => ReactNode;
}

function WalkerMarkers({ walkers }: { walkers: readonly Walker[] }) {
  const [open, setOpen] = useState<number | null>(null);
  return (
    <>
      {clusterWalkers(walkers).map((cluster, index) => (
        <div
          key={`${cluster.position}-${index}`}
          data-component="JourneyWalkers"
          className="absolute left-0 z-10 -translate-x-1/2"
          style={{ top: `calc(30px + (100% - 60px) * ${cluster.position})` }}
        >
          <button
            type="button"
            aria-label={cluster.label}
            aria-expanded={open === index}
            onClick={() => setOpen(open === index ? null : index)}
            className="flex items-center -space-x-1.5 rounded-full bg-(--color-surface-base) p-0.5 shadow-sm"
          >
            {cluster.shown.map((walker) => (
              <span
                key={walker.id}
                aria-hidden
                className="type-label-sm flex size-6 items-center justify-center overflow-hidden rounded-full border border-(--color-surface-base) bg-(--color-surface-raised)"
              >
                {walker.src ? <img src={walker.src} alt="" className="size-full object-cover" /> : walker.initials}
              </span>
            ))}
            {cluster.more > 0 && <span className="type-label-sm px-1">+{cluster.more}</span>}
          </button>
          {open === index && (
            <div
              role="group"
              aria-label="Who is here"
              className="absolute top-8 left-0 w-56 rounded-lg border border-(--color-divider-subtle) bg-(--color-surface-floating,var(--color-surface-base)) p-2 shadow-lg"
            >
              <p className="type-label-sm mb-1">Who is here</p>
              <ul>
                {cluster.walkers.map((walker) => (
                  <li key={walker.id} className="type-body-sm">
                    {walker.href ? <a href={walker.href}>{walker.name}</a> : walker.name}
                    {walker.state && <span className="text-(--color-text-secondary)"> · {walker.state}</span>}
                  </li>
                ))}
              </ul>
            </div>
          )}
        </div>
      ))}
    </>
  );
}

function AddStepMenu({ onAdd }: { onAdd: (kind: "url" | "topic") => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="relative mt-2 pl-8">
      <Button variant="ghost" size="sm" icon="plus" iconSide="left" aria-expanded={open} onClick={() => setOpen(!open)}>
        Add a step
      </Button>
      {open && (
        <div role="group" aria-label="Add a step" className="mt-1 flex gap-2">
          {(["url", "topic"] as const).map((kind) => (
            <Button
              key={kind}
              size="xs"
              variant="secondary"
              onClick={() => {
                setOpen(false);
                onAdd(kind);
              }}
            >
              {kind === "url" ? "URL" : "Topic to learn"}
            </Button>
          ))}
        </div>
      )}
    </div>
  );
}

/**
 * A plan drawn as a vertical journey: each step on a spine with its dot or number, its details
 * behind a toggle (one open at a time unless `expandAll`), its action, and the other readers
 * walking the same path as markers along the spine.
 */
export function JourneySteps({
  items,
  walkers = [],
  expandAll = false,
  openLabel,
  onOpen,
  onRefine,
  onInsert,
  onAdd,
  spine = true,
  compact = false,
  renderBody,
}: JourneyStepsProps) {
  const [openId, setOpenId] = useState<string | null>(null);
  return (
    <div data-component="JourneySteps" className="relative">
      {spine && (
        <span
          aria-hidden
          data-part="spine"
          className="absolute left-[7px] w-px bg-(--color-divider-default,var(--color-divider-subtle))"
          style={{ top: 30, bottom: onAdd ? 48 : 30 }}
        />
      )}
      {spine && walkers.length > 0 && <WalkerMarkers walkers={walkers} />}
      <ol className={cn("flex flex-col", compact ? "gap-2" : "gap-4")}>
        {items.map((item, index) => {
          const expandable = !item.locked && (!!item.why || (item.learn?.length ?? 0) > 0 || !!onOpen);
          const expanded = expandable && (expandAll || openId === item.id);
          const detailsId = `journey-step-${index}-details`;
          return (
            <li
              key={item.id}
              data-component="JourneyStep"
              data-state={item.state}
              data-locked={item.locked || undefined}
              className={cn("journey-step relative", spine && "pl-8", item.locked && "opacity-60")}
              style={{ animationDelay: `${0.25 + 0.06 * index}s` }}
            >
              {index > 0 && onInsert && (
                <button
                  type="button"
                  onClick={() => onInsert(item)}
                  className="type-body-xs mb-1 text-(--color-text-link)"
                >
                  Add a step here
                </button>
              )}
              {spine && (
                <span
                  aria-hidden
                  className={cn(
                    "type-label-sm absolute top-[24px] left-0 flex -translate-x-[calc(50%-7.5px)] -translate-y-1/2 items-center justify-center rounded-full",
                    item.number !== undefined ? "size-5" : "size-3",
                    item.state === "done"
                      ? "bg-(--color-green-600,green) text-(--color-text-inverse)"
                      : item.state === "current"
                        ? "bg-(--color-background-inverse) text-(--color-text-inverse)"
                        : "border border-(--color-divider-default,gray) bg-(--color-surface-base)",
                  )}
                >
                  {item.number}
                </span>
              )}
              <div className="rounded-lg p-2">
                <p className="type-label-sm flex items-center gap-1 tracking-wide text-(--color-text-secondary) uppercase">
                  <Icon name={item.icon === "lock" ? "lock-simple" : item.icon} size={12} />
                  {item.kicker}
                  {item.state === "current" && <span className="sr-only">, current step</span>}
                  {item.state === "done" && <span className="sr-only">, done</span>}
                </p>
                <div className="flex items-start gap-2">
                  <h3 className="type-heading-xs min-w-0 flex-1">
                    {expandable ? (
                      <button
                        type="button"
                        aria-expanded={expanded}
                        aria-controls={detailsId}
                        onClick={() => setOpenId(expanded ? null : item.id)}
                        className="flex w-full items-start gap-1 text-left"
                      >
                        <span className="min-w-0 flex-1">
                          <Markdown variant="inline">{item.title}</Markdown>
                        </span>
                        <Icon name={expanded ? "caret-up" : "caret-down"} size={16} />
                      </button>
                    ) : (
                      <Markdown variant="inline">{item.title}</Markdown>
                    )}
                  </h3>
                  {onRefine && !item.locked && (
                    <Button
                      variant="ghost"
                      size="xs"
                      aria-label={`Refine ${item.title}`}
                      onClick={() => onRefine(item)}
                    >
                      Refine…
                    </Button>
                  )}
                </div>
                {item.lure && !compact && (
                  <p className="type-body-sm mt-0.5 text-(--color-text-secondary)">
                    <Markdown variant="inline">{item.lure}</Markdown>
                  </p>
                )}
                {expanded && (
                  <div id={detailsId} className="mt-2 flex flex-col gap-2">
                    {item.why && (
                      <section>
                        <h4 className="type-label-sm">Why this step</h4>
                        <p className="type-body-sm">{item.why}</p>
                      </section>
                    )}
                    {(item.learn?.length ?? 0) > 0 && (
                      <section>
                        <h4 className="type-label-sm">You'll learn</h4>
                        <ul className="type-body-sm list-disc pl-5">
                          {item.learn!.map((line) => (
                            <li key={line}>{line}</li>
                          ))}
                        </ul>
                      </section>
                    )}
                    {onOpen && (
                      <Button size="sm" variant="secondary" className="self-start" onClick={() => onOpen(item)}>
                        {openLabel ?? "Open"}
                      </Button>
                    )}
                  </div>
                )}
                {!item.locked && item.action && (
                  <Button
                    size="sm"
                    variant={item.action.primary ? "primary" : "secondary"}
                    href={item.action.href}
                    className="mt-2"
                    aria-label={`${item.action.label}: ${item.title}`}
                  >
                    {item.action.label}
                  </Button>
                )}
                {item.lessons.length > 0 && (
                  <ul className="mt-2 flex flex-col gap-2">
                    {item.lessons.map((lesson) => (
                      <LessonCard
                        key={lesson.id}
                        title={lesson.title}
                        lure={lesson.lure}
                        gate={lesson.gate}
                        href={lesson.href}
                      />
                    ))}
                  </ul>
                )}
                {renderBody?.(item)}
              </div>
            </li>
          );
        })}
      </ol>
      {onAdd && <AddStepMenu onAdd={onAdd} />}
    </div>
  );
}
