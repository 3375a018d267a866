/**
 * The coach's pieces in a group chat: its working note, its offers, the cards that lend it a
 * member's connected app, its rule notes, its banner drafts, the group's banner picker and the
 * button with its face.
 */
import { useState, type ReactNode } from "react";
import { ImageLightbox } from "../../../ui/overlays/ImageLightbox";
import { PellochFace } from "../../../ui/figure/PellochFace";
import { CustomLink } from "../../../ui/CustomLink";

/** A button whose action is a promise: shows `busyText` while it runs; a rejection is passed on. */
function useAction(): [boolean, (run: () => Promise<unknown>) => Promise<boolean>] {
  const [busy, setBusy] = useState(false);
  const start = async (run: () => Promise<unknown>) => {
    if (busy) return false;
    setBusy(true);
    try {
      await run();
      return true;
    } catch {
      return false;
    } finally {
      setBusy(false);
    }
  };
  return [busy, start];
}

export function CoachWorkingNote({
  waiting = false,
  onCancel,
}: {
  /** The coach is still finishing something else first. */
  waiting?: boolean;
  onCancel(): Promise<unknown>;
}) {
  const [busy, run] = useAction();
  const [failed, setFailed] = useState(false);
  return (
    <div role="status" data-component="CoachWorkingNote" className="type-label-sm flex items-center gap-2">
      <span>{waiting ? "Waiting for Coach, it's finishing something first" : "Coach is on it"}</span>
      <button
        type="button"
        disabled={busy}
        onClick={async () => setFailed(!(await run(onCancel)))}
        data-affordance-id="coach.working.cancel"
        data-affordance-action="click"
        className="underline"
      >
        {busy ? "Cancelling…" : "Cancel"}
      </button>
      {failed && !busy && <span role="alert">Didn&apos;t go through. Try again.</span>}
    </div>
  );
}

export function CoachOfferActions({
  made,
  onMake,
  onDecline,
}: {
  /** The channel the offer made, once made. */
  made?: { name: string; href: string } | null;
  onMake(): void;
  onDecline(): void;
}) {
  if (made)
    return (
      <CustomLink href={made.href} data-component="CoachOfferActions" className="type-label-md underline">
        #{made.name}
      </CustomLink>
    );
  return (
    <div data-component="CoachOfferActions" className="type-label-md flex items-center gap-1.5">
      <button type="button" onClick={onMake} className="rounded-full border px-3 py-1">
        Make it
      </button>
      <span aria-hidden>·</span>
      <button type="button" onClick={onDecline} className="px-2 py-1">
        Not now
      </button>
    </div>
  );
}

export const ARGUMENT_VALUE_MAX = 400;

/** A call's arguments as (name, text) rows, shortest first, each value cut at 400 characters. */
export function argumentRows(args: Record<string, unknown>): Array<[string, string]> {
  return Object.entries(args)
    .map(([name, value]): [string, string] => {
      const text = typeof value === "string" ? value : (JSON.stringify(value) ?? String(value));
      return [name, text.length > ARGUMENT_VALUE_MAX ? `${text.slice(0, ARGUMENT_VALUE_MAX)}…` : text];
    })
    .sort((a, b) => a[1].length - b[1].length);
}

export type LendCallState = "pending" | "running" | "done" | "failed" | "declined";

export function CoachLendCallCard({
  tool,
  app,
  args,
  state,
  lenderName,
  isLender,
  onRun,
  onDecline,
}: {
  /** The tool's or the app's name. */
  tool: string;
  app: string;
  args: Record<string, unknown>;
  state: LendCallState;
  /** The member whose app it is. */
  lenderName: string;
  /** The viewer is that member: only they can run or refuse it. */
  isLender: boolean;
  onRun(): void;
  onDecline(): void;
}) {
  let footer: ReactNode;
  if (state === "pending" && isLender)
    footer = (
      <div className="flex gap-2">
        <button type="button" onClick={onRun} className="rounded-full border px-3 py-1">
          Run
        </button>
        <button type="button" onClick={onDecline} className="px-2 py-1">
          Not now
        </button>
      </div>
    );
  else
    footer = (
      <p role="status" className="type-label-sm opacity-70">
        {state === "pending"
          ? `Waiting on ${lenderName}`
          : state === "running"
            ? "Running…"
            : state === "done"
              ? "Done"
              : state === "failed"
                ? "Didn't go through"
                : isLender
                  ? "Not now"
                  : `${lenderName} said not now`}
      </p>
    );
  const rows = argumentRows(args);
  return (
    <div data-component="CoachLendCallCard" data-state={state} className="my-2 rounded-xl border p-3">
      <p className="type-label-md">
        {tool}
        {isLender && <span className="opacity-70"> · your {app}</span>}
      </p>
      {rows.length > 0 && (
        <dl className="type-label-sm my-2 grid grid-cols-[auto_1fr] gap-x-2 gap-y-0.5">
          {rows.map(([name, value]) => (
            <div key={name} className="contents">
              <dt className="opacity-60">{name}</dt>
              <dd className="break-words whitespace-pre-wrap">{value}</dd>
            </div>
          ))}
        </dl>
      )}
      {footer}
    </div>
  );
}

export interface LendableApp {
  name: string;
  logoUrl?: string | null;
}

export function CoachLendMomentCard({
  app,
  job,
  lent,
  coachName = "Coach",
  youLent,
  onLend,
}: {
  app: string;
  job: string;
  /** The apps members lent so far. */
  lent: readonly LendableApp[];
  coachName?: string;
  /** The viewer already lent one. */
  youLent: boolean;
  onLend(): void;
}) {
  return (
    <div data-component="CoachLendMomentCard" className="my-2 rounded-xl border p-3">
      <p className="type-label-md">{app}</p>
      <p className="type-body-sm">For “{job}”</p>
      <div className="my-2 flex items-center gap-2">
        <span className="flex -space-x-1.5">
          {lent
            .slice(0, 6)
            .map((item, i) =>
              item.logoUrl ? (
                <img key={i} src={item.logoUrl} alt={item.name} className="size-5 rounded-full border bg-white" />
              ) : (
                <span key={i} role="img" aria-label={item.name} className="size-5 rounded-full border bg-white" />
              ),
            )}
        </span>
        <span className="type-label-sm">
          {coachName} can use {lent.length} {lent.length === 1 ? "app" : "apps"}
        </span>
      </div>
      <button type="button" onClick={onLend} className="rounded-full border px-3 py-1">
        {youLent ? "Lend another" : "Lend yours"}
      </button>
    </div>
  );
}

export function CoachRuleNote({ words, onUndo }: { words: string; onUndo(): void }) {
  return (
    <div data-component="CoachRuleNote" className="type-label-sm flex items-center gap-2">
      <span className="min-w-0 flex-1">{words}</span>
      <button type="button" onClick={onUndo} className="underline">
        Undo
      </button>
    </div>
  );
}

export interface BannerOption {
  id: string;
  url: string;
}

export function CoachBannerOptions({
  state,
  options,
  currentId,
  onRetry,
  onUse,
}: {
  state: "drawing" | "failed" | "ready";
  options: readonly BannerOption[];
  /** The banner the group shows now. */
  currentId?: string | null;
  onRetry(): void;
  onUse(id: string): Promise<unknown>;
}) {
  const [setting, setSetting] = useState<string | null>(null);
  const [open, setOpen] = useState<BannerOption | null>(null);
  if (state === "drawing")
    return (
      <p role="status" data-component="CoachBannerOptions" className="type-label-sm opacity-70">
        Drawing banners, about a minute.
      </p>
    );
  if (state === "failed")
    return (
      <div role="alert" data-component="CoachBannerOptions" className="type-label-sm flex items-center gap-2">
        <span>Couldn&apos;t draw these.</span>
        <button type="button" onClick={onRetry} className="underline">
          Try again
        </button>
      </div>
    );
  return (
    <div data-component="CoachBannerOptions" className="flex flex-col gap-2">
      {options.map((option, i) => (
        <div key={option.id} className="flex flex-col gap-1">
          <button type="button" aria-label={`Expand banner ${i + 1}`} onClick={() => setOpen(option)}>
            <img src={option.url} alt="" className="aspect-[3/1] w-full rounded-lg object-cover" />
          </button>
          {option.id === currentId ? (
            <span className="type-label-sm">Current banner</span>
          ) : (
            <button
              type="button"
              disabled={setting !== null}
              onClick={async () => {
                setSetting(option.id);
                try {
                  await onUse(option.id);
                } catch {
                  // The owner shows the failure; the option can be used again.
                } finally {
                  setSetting(null);
                }
              }}
              className="type-label-sm self-start rounded-full border px-3 py-0.5"
            >
              {setting === option.id ? "Setting…" : "Use this"}
            </button>
          )}
        </div>
      ))}
      {open && <ImageLightbox open onClose={() => setOpen(null)} src={open.url} alt="Banner" />}
    </div>
  );
}

export function CommunityBannerPicker({
  presets,
  value,
  onChange,
  onUpload,
}: {
  presets: readonly BannerOption[];
  /** The chosen preset's id. */
  value: string | null;
  onChange(id: string): void;
  onUpload(file: File): void;
}) {
  return (
    <div
      role="radiogroup"
      aria-label="Banner"
      data-component="CommunityBannerPicker"
      className="grid grid-cols-3 gap-2"
    >
      <label className="type-label-sm flex aspect-[3/1] cursor-pointer items-center justify-center rounded-lg border border-dashed">
        Upload
        <input
          type="file"
          accept="image/*"
          className="sr-only"
          onChange={(event) => {
            const file = event.target.files?.[0];
            if (file) onUpload(file);
            event.target.value = "";
          }}
        />
      </label>
      {presets.map((preset, i) => (
        <button
          key={preset.id}
          type="button"
          role="radio"
          aria-checked={preset.id === value}
          aria-label={`Banner ${i + 1}`}
          onClick={() => onChange(preset.id)}
          className={`overflow-hidden rounded-lg ${preset.id === value ? "ring-2 ring-(--color-border-focus)" : ""}`}
        >
          <img src={preset.url} alt="" className="aspect-[3/1] w-full object-cover" />
        </button>
      ))}
    </div>
  );
}

export function CoachFaceButton({
  name = "Coach",
  apps,
  onClick,
}: {
  name?: string;
  /** The apps members lent it. */
  apps: readonly LendableApp[];
  onClick(): void;
}) {
  const label =
    apps.length > 0 ? `${name}: can use ${apps.map((a) => a.name).join(", ")}` : `${name}: what it can do here`;
  return (
    <button
      type="button"
      aria-label={label}
      data-component="CoachFaceButton"
      onClick={onClick}
      className="relative inline-flex items-center"
    >
      <PellochFace size={28} coach />
      {apps.length > 0 && (
        <span className="-ml-1.5 flex -space-x-1">
          {apps
            .slice(0, 3)
            .map((app, i) =>
              app.logoUrl ? (
                <img key={i} src={app.logoUrl} alt="" className="size-4 rounded-full border bg-white" />
              ) : (
                <span key={i} className="size-4 rounded-full border bg-white" />
              ),
            )}
        </span>
      )}
    </button>
  );
}
