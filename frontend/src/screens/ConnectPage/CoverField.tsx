import { useEffect, useRef, useState, type CSSProperties } from "react";
import { matchSlots, repeatable, scatterSlots, type Box, type Slot } from "../../lib/connect/scatter";
import { prefersReducedMotion } from "../../lib/shared/motion";
import { CONNECT_COVERS } from "./covers";
import { MotifArt } from "./MotifArt";

const windowBox = (): Box => ({ width: window.innerWidth, height: window.innerHeight });

/** Each cover's cell for the window, moving as little as possible when the window changes. */
function useCoverSlots(textBox: () => Box | undefined): (Slot | null)[] {
  const [layout, setLayout] = useState(() => {
    const view = windowBox();
    const slots: (Slot | null)[] = scatterSlots(view, CONNECT_COVERS.length, textBox());
    return { view, slots: CONNECT_COVERS.map((_, i) => slots[i] ?? null) };
  });
  useEffect(() => {
    const onResize = () =>
      setLayout((before) => {
        const view = windowBox();
        const next = scatterSlots(view, CONNECT_COVERS.length, textBox());
        return { view, slots: matchSlots(before.slots, before.view, next, view) };
      });
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [textBox]);
  return layout.slots;
}

/** The covers scattered around the page's text (decorative). */
export function CoverField({ textBox }: { textBox: () => Box | undefined }) {
  const slots = useCoverSlots(textBox);
  const still = useRef(prefersReducedMotion()).current;
  const [arrived, setArrived] = useState(still);
  useEffect(() => {
    if (still) return;
    const frame = requestAnimationFrame(() => setArrived(true));
    return () => cancelAnimationFrame(frame);
  }, [still]);
  return (
    <div className="cn-field" aria-hidden data-component="CoverField">
      {CONNECT_COVERS.map((cover, i) => {
        const slot = slots[i];
        if (!slot) return null;
        const fromX = (repeatable(i * 5 + 101) - 0.5) * 400;
        const fromY = (repeatable(i * 5 + 102) - 0.5) * 400;
        const style = {
          width: slot.width,
          height: slot.height,
          left: slot.x - slot.width / 2,
          top: slot.y - slot.height / 2,
          transform: arrived
            ? `rotate(${slot.tilt}deg) scale(${slot.scale})`
            : `translate(${fromX}px, ${fromY}px) rotate(${slot.tilt}deg) scale(${slot.scale})`,
          opacity: arrived ? 1 : 0,
          transitionDelay: still ? "0s" : `${0.12 + 0.018 * i}s`,
          "--cn-hue": cover.hue,
        } as CSSProperties;
        return (
          <div key={cover.title} className="cn-cover" data-still={still ? "" : undefined} style={style}>
            <MotifArt motif={cover.motif} />
            <p className="cn-cover-title">{cover.title}</p>
            <p className="cn-cover-subject">{cover.subject}</p>
          </div>
        );
      })}
    </div>
  );
}
