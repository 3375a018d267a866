import { useMemo, useState } from "react";
import { PellochFace } from "../figure";
import { cn } from "../../lib/shared/cn";
import { initialOf } from "../dates/relative-time";
import { figureOf, initialHue, pictureCandidates, recordDeadPicture } from "./picture-source";

export const AVATAR_SIZES = { stamp: 17, xs: 24, list: 28, sm: 32, md: 40, lg: 48, xl: 56, portrait: 88 } as const;
export type AvatarSize = keyof typeof AVATAR_SIZES;

const INITIAL_TYPE: Record<AvatarSize, string> = {
  stamp: "type-avatar-xs",
  xs: "type-avatar-xs",
  list: "type-avatar-list",
  sm: "type-avatar-sm",
  md: "type-avatar-md",
  lg: "type-avatar-lg",
  xl: "type-avatar-xl",
  portrait: "type-avatar-xl",
};

export interface AvatarProps {
  name?: string | null;
  src?: string | null;
  userId?: string | null;
  size?: AvatarSize;
  /** Use the letter picture before the initials (on by default). */
  letterPlate?: boolean;
  online?: boolean;
  className?: string;
}

/**
 * A person's picture: the sized variant, the picture itself, the letter plate, then the
 * initials on a colour of the first letter. A picture that fails is skipped from then on.
 */
export function Avatar({ name, src, userId, size = "md", letterPlate = true, online, className }: AvatarProps) {
  const px = AVATAR_SIZES[size];
  const initial = initialOf(name);
  const figure = figureOf(userId, src);
  const candidates = useMemo(
    () => pictureCandidates({ url: src, size: px, initial, plate: letterPlate }),
    [src, px, initial, letterPlate],
  );
  const [failed, setFailed] = useState<ReadonlySet<string>>(() => new Set());
  const current = candidates.find((u) => !failed.has(u));
  const label = name ?? undefined;
  const frame = cn(
    "relative inline-flex shrink-0 items-center justify-center overflow-visible rounded-full",
    className,
  );

  const body = figure ? (
    <PellochFace size={px} coach={figure === "coach"} label={label ?? (figure === "coach" ? "Coach" : "Pelloch")} />
  ) : current ? (
    <img
      key={current}
      src={current}
      alt={label ?? ""}
      width={px}
      height={px}
      decoding="async"
      className="size-full rounded-full object-cover"
      onError={() => {
        recordDeadPicture(current);
        setFailed((set) => new Set(set).add(current));
      }}
    />
  ) : (
    <span
      role="img"
      aria-label={label}
      className={cn("flex size-full items-center justify-center rounded-full font-semibold", INITIAL_TYPE[size])}
      style={{
        background: `var(--color-${initialHue(initial)}-200)`,
        color: `var(--color-${initialHue(initial)}-800)`,
      }}
    >
      {initial}
    </span>
  );

  return (
    <span
      data-component="Avatar"
      data-source={figure ? "figure" : current ? "picture" : "initials"}
      className={frame}
      style={{ width: px, height: px }}
    >
      {body}
      {online && (
        <span
          aria-label="Active now"
          className="absolute right-0 bottom-0 size-[28%] rounded-full border-2 border-(--color-surface-base) bg-(--color-green-500)"
        />
      )}
    </span>
  );
}
