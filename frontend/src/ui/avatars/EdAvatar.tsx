import { PellochFace } from "../figure";
import { initialOf } from "../dates/relative-time";
import { figureOf } from "./picture-source";

const ACCENTS = ["blue", "red", "taupe", "gold", "green", "navy"] as const;

/** The 31-multiplier string hash, as an unsigned 32-bit number. */
export function stringHash(text: string): number {
  let hash = 0;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) >>> 0;
  return hash;
}

export const editorialAccent = (key: string) => ACCENTS[stringHash(key) % ACCENTS.length]!;

/** The editorial avatar: an initial at 40 % of the size on an accent picked by the key, or a plate picture. */
export function EdAvatar({
  name,
  keyText,
  size = 40,
  color,
  plate,
  src,
}: {
  name: string;
  keyText?: string;
  size?: number;
  color?: string;
  plate?: boolean;
  src?: string | null;
}) {
  const key = keyText ?? name;
  const figure = figureOf(null, src);
  if (figure) return <PellochFace size={size} coach={figure === "coach"} label={name} />;
  const accent = color ?? `var(--ed-${editorialAccent(key)})`;
  if (plate) {
    const n = (stringHash(key) % 6) + 1;
    return (
      <img
        data-component="EdAvatar"
        src={`/avatars/plates/plate-${n}.webp`}
        alt={name}
        width={size}
        height={size}
        className="rounded-full object-cover"
      />
    );
  }
  return (
    <span
      data-component="EdAvatar"
      role="img"
      aria-label={name}
      className="type-ed-avatar inline-flex items-center justify-center rounded-full text-(--ed-on-color)"
      style={{ width: size, height: size, fontSize: size * 0.4, background: accent }}
    >
      {initialOf(name)}
    </span>
  );
}
