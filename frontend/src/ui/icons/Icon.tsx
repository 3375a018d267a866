import { useEffect, useState, type CSSProperties } from "react";
import { CoachIcon, type IconWeight } from "../figure";
import { CORE_ICONS, LAZY_ICONS, type PhosphorIcon } from "./icon-names";

export type { IconWeight };

export interface IconProps {
  /** An icon name in kebab case ("caret-down", "users-three"), an alias, or "coach". */
  name: string;
  size?: number | string;
  weight?: IconWeight;
  color?: string;
  className?: string;
  style?: CSSProperties;
  /** An accessible name; without it the icon is decoration. */
  label?: string;
}

/** Lazily loaded icons, shared by every `Icon` once loaded. */
const loaded = new Map<string, PhosphorIcon>();

function useLazyIcon(name: string): PhosphorIcon | undefined {
  const [icon, setIcon] = useState<PhosphorIcon | undefined>(() => loaded.get(name));
  useEffect(() => {
    const load = LAZY_ICONS[name];
    if (!load || loaded.has(name)) {
      setIcon(loaded.get(name));
      return;
    }
    let alive = true;
    load().then(
      (component) => {
        loaded.set(name, component);
        if (alive) setIcon(() => component);
      },
      () => {
        /* a chunk that fails to load leaves the box empty */
      },
    );
    return () => {
      alive = false;
    };
  }, [name]);
  return icon;
}

/**
 * An icon of the kit's set. Core icons draw at once; the others load from their own chunk and
 * show an empty box of the icon's size meanwhile; an unknown name draws nothing.
 */
export function Icon({
  name,
  size = 20,
  weight = "regular",
  color = "currentColor",
  className,
  style,
  label,
}: IconProps) {
  const core = CORE_ICONS[name];
  const lazy = useLazyIcon(core ? "" : name);
  const a11y = label ? { role: "img", "aria-label": label } : { "aria-hidden": true };
  if (name === "coach") {
    return (
      <span className={className} style={{ display: "inline-flex", ...style }} {...a11y}>
        <CoachIcon weight={weight} size={size} color={color} />
      </span>
    );
  }
  const Component = core ?? lazy;
  if (Component) {
    return <Component size={size} weight={weight} color={color} className={className} style={style} {...a11y} />;
  }
  if (!LAZY_ICONS[name]) return null;
  return (
    <span
      className={className}
      style={{ display: "inline-block", width: size, height: size, ...style }}
      data-icon-pending={name}
      aria-hidden
    />
  );
}

/** Whether a name draws an icon (core, lazy, or the kit's own). */
export function isIconName(name: string): boolean {
  return name === "coach" || name in CORE_ICONS || name in LAZY_ICONS;
}
