import { PellochMotion, type Mood } from "./PellochMotion";

export interface PellochFaceProps {
  /** Side of the round tile in px. */
  size: number;
  coach?: boolean;
  /** Still when absent. */
  mood?: Mood;
  pop?: boolean;
  label?: string;
  className?: string;
}

/** The assistant's (or the coach's) picture: a round tile holding the head. */
export function PellochFace({ size, coach = false, mood, pop = false, label, className }: PellochFaceProps) {
  const tile = coach ? "pz-face-coach" : "pz-face";
  return (
    <span
      className={`inline-flex shrink-0 items-center justify-center overflow-hidden rounded-full ${tile}${className ? ` ${className}` : ""}`}
      style={{ width: size, height: size }}
      data-component="PellochFace"
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    >
      <PellochMotion
        head
        coach={coach}
        mood={mood ?? "idle"}
        still={!mood}
        pop={pop}
        size={size * (coach ? 0.92 : 0.74)}
      />
    </span>
  );
}
