import type { ButtonHTMLAttributes, ReactNode } from "react";
import { cn } from "../lib/shared/cn";
import { Icon } from "./icons/Icon";

export function EmptyState({
  icon,
  title,
  body,
  action,
}: {
  icon?: string;
  title: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
}) {
  return (
    <div data-component="EmptyState" className="flex flex-col items-center gap-2 p-8 text-center">
      {icon && <Icon name={icon} size={32} color="var(--color-icon-tertiary)" />}
      <p className="type-heading-xs">{title}</p>
      {body && <p className="type-body-sm max-w-sm text-(--color-text-secondary)">{body}</p>}
      {action}
    </div>
  );
}

const NOTICE_TONES = { info: "info", success: "success", warning: "warning", error: "error" } as const;
const NOTICE_ICONS = { info: "info", success: "check-circle", warning: "warning", error: "warning-circle" } as const;

export function Notice({
  tone = "info",
  title,
  children,
}: {
  tone?: keyof typeof NOTICE_TONES;
  title?: ReactNode;
  children?: ReactNode;
}) {
  const t = NOTICE_TONES[tone];
  return (
    <div
      data-component="Notice"
      role={tone === "error" ? "alert" : "note"}
      className="flex gap-2 rounded-lg border p-3"
      style={{
        background: `var(--color-state-${t}-subtle)`,
        borderColor: `var(--color-state-${t}-default)`,
        color: `var(--color-state-${t}-strong)`,
      }}
    >
      <Icon name={NOTICE_ICONS[tone]} size={18} />
      <div className="type-body-sm">
        {title && <p className="type-label-md">{title}</p>}
        {children}
      </div>
    </div>
  );
}

export function GlassSurface({
  tinted,
  className,
  children,
}: {
  tinted?: boolean;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <div
      data-component="GlassSurface"
      className={cn(
        "rounded-2xl border border-(--ed-glass-rim) shadow-(--ed-shadow-float) backdrop-blur-xl",
        className,
      )}
      style={{ background: tinted ? "var(--ed-glass-fill-tinted)" : "var(--ed-glass-fill)" }}
    >
      {children}
    </div>
  );
}

export function GlassButton({
  icon,
  label,
  className,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { icon: string; label: string }) {
  return (
    <button
      type="button"
      aria-label={label}
      data-component="GlassButton"
      data-affordance-action="click"
      className={cn(
        "inline-flex size-10 items-center justify-center rounded-full border border-(--ed-glass-rim) backdrop-blur-xl",
        className,
      )}
      style={{ background: "var(--ed-glass-fill)" }}
      {...rest}
    >
      <Icon name={icon} size={18} />
    </button>
  );
}

export function CircleIconButton({
  icon,
  label,
  size = 36,
  className,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { icon: string; label: string; size?: number }) {
  return (
    <button
      type="button"
      aria-label={label}
      data-component="CircleIconButton"
      data-affordance-action="click"
      className={cn(
        "inline-flex items-center justify-center rounded-full text-(--color-icon-secondary) hover:bg-(--color-scrim-5) focus-visible:outline-2 focus-visible:outline-(--color-border-focus)",
        className,
      )}
      style={{ width: size, height: size }}
      {...rest}
    >
      <Icon name={icon} size={Math.round(size * 0.5)} />
    </button>
  );
}

/** The mark, with an optional outline, and the word mark "Orrivale". */
export function BrandMark({ size = 28, outline, wordmark }: { size?: number; outline?: boolean; wordmark?: boolean }) {
  return (
    <span data-component="BrandMark" className="inline-flex items-center gap-2 text-(--color-text-primary)">
      <svg
        width={size}
        height={size}
        viewBox="0 0 32 32"
        role="img"
        aria-label={wordmark ? undefined : "Orrivale"}
        aria-hidden={wordmark || undefined}
      >
        {outline && <circle cx="16" cy="16" r="15" fill="none" stroke="currentColor" strokeWidth="1.5" />}
        <circle cx="16" cy="16" r={outline ? 10 : 13} fill="var(--color-blue-500)" />
        <path
          d="M11 17.5a5 5 0 0 0 10 0"
          fill="none"
          stroke="var(--color-stone-50)"
          strokeWidth="2.4"
          strokeLinecap="round"
        />
      </svg>
      {wordmark && <span className="type-heading-sm">Orrivale</span>}
    </span>
  );
}

export function EdGlyph({ glyph, tone = "blue", size = 32 }: { glyph: string; tone?: string; size?: number }) {
  return (
    <span
      data-component="EdGlyph"
      aria-hidden
      className="inline-flex items-center justify-center rounded-lg text-(--ed-on-color)"
      style={{ width: size, height: size, background: `var(--ed-${tone})` }}
    >
      <Icon name={glyph} size={Math.round(size * 0.55)} />
    </span>
  );
}

export function NavGlyph({ icon, active }: { icon: string; active?: boolean }) {
  return (
    <span data-component="NavGlyph" aria-hidden className="inline-flex size-6 items-center justify-center">
      <Icon name={icon} size={20} weight={active ? "fill" : "regular"} />
    </span>
  );
}

export function HoverRevealLabel({ icon, label }: { icon: string; label: string }) {
  return (
    <span data-component="HoverRevealLabel" className="group inline-flex items-center gap-1">
      <Icon name={icon} size={16} />
      <span className="max-w-0 overflow-hidden whitespace-nowrap transition-[max-width] duration-(--duration-medium) group-hover:max-w-48 group-focus-within:max-w-48">
        {label}
      </span>
    </span>
  );
}

/** A file waiting to be sent: a picture's thumbnail (when `previewUrl` is given) or a paper clip, its name, remove. */
export function StagedFileChip({
  name,
  onRemove,
  busy,
  previewUrl,
  onPreview,
}: {
  name: string;
  onRemove?: () => void;
  busy?: boolean;
  previewUrl?: string;
  onPreview?: () => void;
}) {
  return (
    <span
      data-component="StagedFileChip"
      data-file-name={name}
      className="type-chip-md inline-flex items-center gap-1.5 rounded-md border border-(--color-border-default) px-2 py-1"
    >
      {previewUrl ? (
        <button type="button" aria-label={`Preview ${name}`} onClick={onPreview} className="inline-flex">
          <img src={previewUrl} alt="" className="size-6 rounded object-cover" />
        </button>
      ) : (
        <Icon name="paperclip" size={14} />
      )}
      <span className="max-w-40 truncate">{name}</span>
      {busy && <span className="sr-only">Uploading</span>}
      {onRemove && (
        <button type="button" aria-label={`Remove ${name}`} onClick={onRemove} className="inline-flex">
          <Icon name="x" size={12} />
        </button>
      )}
    </span>
  );
}

export function AuthEditorialPanel({
  eyebrow,
  title,
  children,
}: {
  eyebrow?: ReactNode;
  title: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section
      data-component="AuthEditorialPanel"
      className="flex w-full max-w-md flex-col gap-4 rounded-2xl bg-(--ed-cream) p-8 text-(--ed-ink) shadow-(--ed-shadow-card)"
    >
      {eyebrow && <p className="type-ed-eyebrow text-(--ed-ink-mute)">{eyebrow}</p>}
      <h1 className="type-ed-landing-title">{title}</h1>
      {children}
    </section>
  );
}
