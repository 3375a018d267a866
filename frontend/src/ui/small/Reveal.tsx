import { useLayoutEffect, useRef, type ReactNode } from "react";
import { prefersReducedMotion } from "../../lib/shared/motion";

const STAGGER_MS = 110;
const MAX_STAGGER_MS = 550;
let frameCount = 0;
let frameReset = 0;

/** Fades its children in, rising 12 px over 450 ms; reveals of one frame are staggered by 110 ms up to 550 ms. */
export default function Reveal({ children, className }: { children: ReactNode; className?: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || prefersReducedMotion() || typeof el.animate !== "function") return;
    if (!frameReset)
      frameReset = requestAnimationFrame(() => {
        frameCount = 0;
        frameReset = 0;
      });
    const delay = Math.min(frameCount++ * STAGGER_MS, MAX_STAGGER_MS);
    const animation = el.animate(
      [
        { opacity: 0, transform: "translateY(12px)" },
        { opacity: 1, transform: "none" },
      ],
      { duration: 450, delay, easing: "cubic-bezier(0.23, 1, 0.32, 1)", fill: "backwards" },
    );
    return () => animation.cancel();
  }, []);
  return (
    <div ref={ref} data-component="Reveal" className={className}>
      {children}
    </div>
  );
}
