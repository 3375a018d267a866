import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { GeneratedBook } from "../../ui/covers/GeneratedBook";
import { coverForTitle } from "../../lib/covers/cover-definition";
import { prefersReducedMotion } from "../../lib/shared/motion";
import {
  EDGE_START_KNOWN_MS,
  EDGE_START_MS,
  edgeEntry,
  entryDelay,
  nearEntry,
  settleAfterMs,
  type EntryPose,
} from "./collage-entry";
import { CollageMotion, virtualPointer, type CoverBody } from "./collage-motion";
import { computeSlots, isRectChange, reassignSlots, type Rect, type Slot } from "./collage-slots";
import { LANDING_BOOKS, topicOf } from "./cover-set";

export const RECT_QUIET_MS = 420;
export const SLOTS_DELAY_MS = 180;
const COVER_PX = 294;
const PILE_SCALE = 0.55;
const STIFF_SPRING = "cubic-bezier(0.34, 1.36, 0.64, 1)";
const SOFT_SPRING = "cubic-bezier(0.22, 1, 0.36, 1)";
const PILE: Array<[number, number, number]> = [
  [-12, 6, -6.5],
  [9, 5, 5],
  [-7, 4, -3.5],
  [11, 3, 6],
  [-9, 2, -4.5],
  [0, 0, 0],
];

/** The card's rectangle relative to the collage plus 40 px, debounced as the slots need it. */
function useKeepOut(card: RefObject<HTMLElement | null>, box: RefObject<HTMLElement | null>): Rect | null {
  const [rect, setRect] = useState<Rect | null>(null);
  const counted = useRef<Rect | null>(null);
  useEffect(() => {
    const el = card.current;
    if (!el || typeof ResizeObserver !== "function") return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const measure = () => {
      const r = el.getBoundingClientRect();
      const b = box.current?.getBoundingClientRect() ?? { left: 0, top: 0 };
      const next = {
        cx: r.left - b.left + r.width / 2,
        cy: r.top - b.top + r.height / 2,
        hw: r.width / 2 + 40,
        hh: r.height / 2 + 40,
      };
      if (!counted.current) {
        counted.current = next;
        setRect(next);
        return;
      }
      if (!isRectChange(counted.current, next)) return;
      clearTimeout(timer);
      timer = setTimeout(() => {
        counted.current = next;
        setRect(next);
      }, RECT_QUIET_MS);
    };
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    measure();
    return () => {
      observer.disconnect();
      clearTimeout(timer);
    };
  }, [card, box]);
  return rect;
}

/** Whether the focus is in a field the user types into. */
function editing(): boolean {
  const el = document.activeElement;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return !["button", "checkbox", "radio", "submit", "reset"].includes(el.type);
  return el instanceof HTMLElement && el.isContentEditable;
}

/** A press there is the page's, never a grab. */
const NOT_A_GRAB = "button, input, textarea, a, [data-collage-ui]";
const GLOW_PX = 380;

/**
 * The pointer's effects on the scattered covers: a frame loop stepping `CollageMotion` and
 * writing each cover's pose onto its inner element (inside the slot's scale, hence divided by
 * it) and the glow's place. Devices without hover get the drifting pointer while no finger is down.
 */
function usePointerMotion(
  active: boolean,
  placed: Placed | null,
  box: RefObject<HTMLDivElement | null>,
  inner: RefObject<Array<HTMLDivElement | null>>,
  glow: RefObject<HTMLDivElement | null>,
) {
  const motion = useRef(new CollageMotion());
  const scales = useRef<number[]>([]);
  const wakeRef = useRef<(() => void) | null>(null);
  useEffect(() => {
    if (!active || !placed) return;
    const coverHeight = inner.current[0]?.offsetHeight || COVER_PX * 1.5;
    const bodies: CoverBody[] = placed.assignment.map((slotIndex, i) => {
      const slot = placed.slots[slotIndex];
      const scale = slot?.scale ?? 1;
      return {
        cx: slot?.x ?? -10_000,
        cy: slot?.y ?? -10_000,
        w: COVER_PX * scale,
        h: coverHeight * scale,
        scale,
        phase: (i * 2.399) % (2 * Math.PI),
      };
    });
    scales.current = bodies.map((b) => b.scale);
    motion.current.setBodies(bodies, placed.box);
    wakeRef.current?.();
  }, [active, placed, inner]);

  useEffect(() => {
    if (!active) return;
    const m = motion.current;
    const noHover = window.matchMedia?.("(hover: none)").matches ?? false;
    let fingerDown = false;
    const local = (e: PointerEvent) => {
      const r = box.current?.getBoundingClientRect() ?? { left: 0, top: 0 };
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    const move = (e: PointerEvent) => {
      if (noHover && e.pointerType !== "mouse" && !fingerDown) return;
      m.setPointer(local(e));
    };
    const down = (e: PointerEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest(NOT_A_GRAB)) return;
      if (e.pointerType !== "mouse") fingerDown = true;
      const index = m.press(local(e), e.pointerType === "touch");
      if (index < 0) return;
      e.preventDefault();
      box.current?.setAttribute("data-grabbed", String(index));
      target?.setPointerCapture?.(e.pointerId);
    };
    const up = () => {
      fingerDown = false;
      m.release();
      box.current?.removeAttribute("data-grabbed");
      if (noHover) m.setPointer(null);
    };
    const leave = () => {
      if (m.grabbed === null) m.setPointer(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerdown", down);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    document.documentElement.addEventListener("pointerleave", leave);

    // Frames run only while something moves: the pointer's events wake the loop, and it stops
    // once the collage is still, and whenever the page is hidden.
    let frame = 0;
    let last = 0;
    const start = performance.now();
    const written: string[] = [];
    let glowWritten = "";
    const tick = (now: number) => {
      frame = 0;
      // While a field of the card holds the focus the covers hold still: a moving frame repaints
      // the covers, which on a software-drawn window takes long enough to hold typed keys back.
      if (document.hidden || editing()) {
        last = 0;
        return;
      }
      const dt = last ? now - last : 1000 / 60;
      last = now;
      const t = (now - start) / 1000;
      const drifting = noHover && !fingerDown;
      if (drifting) {
        const r = box.current?.getBoundingClientRect();
        if (r) m.setPointer(virtualPointer(t, r.width, r.height));
      }
      const poses = m.step(dt, t, drifting);
      poses.forEach((pose, i) => {
        const el = inner.current[i];
        if (!el) return;
        const s = scales.current[i] || 1;
        const transform = `translate(${(pose.x / s).toFixed(2)}px, ${(pose.y / s).toFixed(2)}px) rotate(${pose.rotate.toFixed(4)}rad) scale(${pose.scale.toFixed(4)})`;
        // Only covers whose pose changed are touched, so a still cover costs nothing.
        if (written[i] === transform) return;
        written[i] = transform;
        el.style.transform = transform;
      });
      const cursor = m.cursor;
      const g = glow.current;
      const glowStyle = cursor ? `${Math.round(cursor.x - GLOW_PX / 2)},${Math.round(cursor.y - GLOW_PX / 2)}` : "";
      if (g && glowStyle !== glowWritten) {
        glowWritten = glowStyle;
        g.style.opacity = cursor ? "0.45" : "0";
        if (cursor) g.style.transform = `translate(${cursor.x - GLOW_PX / 2}px, ${cursor.y - GLOW_PX / 2}px)`;
      }
      if (!drifting && m.still) {
        last = 0;
        return;
      }
      frame = requestAnimationFrame(tick);
    };
    const wake = () => {
      if (!frame && !document.hidden) frame = requestAnimationFrame(tick);
    };
    const visibility = () => {
      if (document.hidden) {
        cancelAnimationFrame(frame);
        frame = 0;
        last = 0;
      } else wake();
    };
    for (const name of ["pointermove", "pointerdown", "pointerup", "pointercancel"] as const)
      window.addEventListener(name, wake);
    document.documentElement.addEventListener("pointerleave", wake);
    document.addEventListener("visibilitychange", visibility);
    // Leaving a field lets the covers move again.
    document.addEventListener("focusout", wake);
    wakeRef.current = wake;
    wake();
    return () => {
      cancelAnimationFrame(frame);
      wakeRef.current = null;
      for (const name of ["pointermove", "pointerdown", "pointerup", "pointercancel"] as const)
        window.removeEventListener(name, wake);
      document.documentElement.removeEventListener("pointerleave", wake);
      document.removeEventListener("visibilitychange", visibility);
      document.removeEventListener("focusout", wake);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerdown", down);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      document.documentElement.removeEventListener("pointerleave", leave);
    };
  }, [active, box, inner, glow]);
}

type Entry = "waiting" | "moving" | "settled";

/**
 * The covers' way in once the landing shows: they wait at their entry poses, move to their slots
 * (after the intro at once, otherwise 420 ms after mount, 70 ms when the card's place is known by
 * then), and count as settled a fixed time after the move began. Reduced motion settles at once.
 */
function useEntry(ready: boolean, cardKnown: boolean, afterIntro: boolean, reduced: boolean): Entry {
  const [entry, setEntry] = useState<Entry>(reduced ? "settled" : "waiting");
  const mountedAt = useRef(performance.now());
  useEffect(() => {
    if (!ready || entry !== "waiting") return;
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    if (afterIntro) {
      // Two frames, so the entry poses are painted before the move.
      frame = requestAnimationFrame(() => (frame = requestAnimationFrame(() => setEntry("moving"))));
    } else {
      const startAt = cardKnown ? EDGE_START_KNOWN_MS : EDGE_START_MS;
      timer = setTimeout(() => setEntry("moving"), Math.max(0, startAt - (performance.now() - mountedAt.current)));
    }
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
    // Decided once, when the collage first has its slots.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, entry]);
  useEffect(() => {
    if (entry !== "moving") return;
    const timer = setTimeout(() => setEntry("settled"), settleAfterMs(afterIntro));
    return () => clearTimeout(timer);
  }, [entry, afterIntro]);
  return entry;
}

interface Placed {
  slots: Slot[];
  assignment: number[];
  box: { w: number; h: number };
}

export function BookCollage({
  stage,
  top,
  card,
}: {
  stage: "logo" | "books" | "landing";
  top: number;
  card: RefObject<HTMLElement | null>;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ w: window.innerWidth, h: window.innerHeight });
  const keepOut = useKeepOut(card, box);
  const [placed, setPlaced] = useState<Placed | null>(null);
  const [afterIntro] = useState(() => stage !== "landing");
  const first = useRef(true);
  const defs = useMemo(
    () =>
      LANDING_BOOKS.map((b) =>
        coverForTitle({
          title: b.title,
          subtitle: "A Modern Introduction",
          author: b.author,
          topic: topicOf(b.subject),
        }),
      ),
    [],
  );

  useEffect(() => {
    const resize = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener("resize", resize);
    return () => window.removeEventListener("resize", resize);
  }, []);

  useEffect(() => {
    const place = () =>
      setPlaced((prev) => {
        const slots = computeSlots(size.w, size.h, defs.length, keepOut ?? undefined);
        if (!prev) return { slots, assignment: defs.map((_, i) => i), box: { w: size.w, h: size.h } };
        const old = defs.map((_, c) => prev.slots[prev.assignment[c]!] ?? null);
        return { slots, assignment: reassignSlots(old, prev.box, slots, size), box: { w: size.w, h: size.h } };
      });
    if (first.current) {
      first.current = false;
      place();
      return;
    }
    const timer = setTimeout(place, SLOTS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [size, keepOut, defs]);

  const reduced = prefersReducedMotion();
  const scattered = stage === "landing";
  const inner = useRef<Array<HTMLDivElement | null>>([]);
  const glow = useRef<HTMLDivElement>(null);
  const entry = useEntry(scattered && placed !== null, keepOut !== null, afterIntro, reduced);
  usePointerMotion(scattered && !reduced, placed, box, inner, glow);
  const coverHeight = inner.current[0]?.offsetHeight || COVER_PX * 1.5;

  /** Where a pile cover lies while cover `top` is on top of the pile. */
  const pilePose = (i: number, top: number): EntryPose & { opacity: number; lift: number } => {
    const [dx, dy, rot] = PILE[i]!;
    const above = i > top;
    if (above)
      return {
        x: size.w / 2 + dx,
        y: size.h / 2 + dy - 140,
        rotate: rot * 2.2 + 4,
        scale: PILE_SCALE * 1.18,
        opacity: 0,
        lift: 0,
      };
    const below = i < top;
    return {
      x: size.w / 2 + dx,
      y: size.h / 2 + dy + (below ? 7 : 0),
      rotate: rot,
      scale: below ? PILE_SCALE * 0.99 : PILE_SCALE,
      opacity: 1,
      lift: 0,
    };
  };
  const ellipse = {
    w: Math.min(size.w * 0.5, 585),
    h: Math.min(size.w * 0.38, 390),
  };
  return (
    <div
      ref={box}
      data-component="BookCollage"
      data-stage={stage}
      data-entry={scattered && placed ? entry : undefined}
      className="pointer-events-none fixed inset-0 overflow-hidden"
      aria-hidden
    >
      <div
        data-collage-ellipse=""
        className="absolute top-1/2 left-1/2 rounded-[50%] bg-white/55"
        style={{
          width: ellipse.w,
          height: ellipse.h,
          transform: `translate(-50%, -50%) rotate(-10deg) scale(${stage === "logo" ? 0.55 : scattered ? 1.4 : 1})`,
          opacity: stage === "books" ? 1 : 0,
          transition: reduced ? undefined : "transform 1100ms cubic-bezier(0.22, 1, 0.36, 1), opacity 900ms ease-out",
        }}
      />
      <div
        ref={glow}
        data-collage-glow=""
        className="absolute top-0 left-0 rounded-full transition-opacity duration-300"
        style={{
          width: GLOW_PX,
          height: GLOW_PX,
          opacity: 0,
          background: "radial-gradient(circle, rgba(255, 255, 255, 0.9) 0%, rgba(255, 255, 255, 0) 70%)",
        }}
      />
      {defs.map((def, i) => {
        const inPile = i < PILE.length;
        let pose: EntryPose = { x: size.w / 2, y: size.h / 2, rotate: 0, scale: 0.32 };
        let opacity = 0;
        let transition: string | undefined;
        const slot = scattered && placed ? placed.slots[placed.assignment[i]!] : undefined;
        if (!scattered) {
          if (inPile) {
            ({ opacity, ...pose } = pilePose(i, top));
            // The cover now on top drops onto the pile with a stiff spring.
            transition = `transform 520ms ${STIFF_SPRING}, left 520ms ${STIFF_SPRING}, top 520ms ${STIFF_SPRING}, opacity 200ms ease-out`;
          }
        } else if (slot && entry === "waiting") {
          if (afterIntro) {
            if (inPile) ({ opacity, ...pose } = pilePose(i, PILE.length - 1));
            else pose = nearEntry(slot, i);
          } else {
            pose = edgeEntry(slot, i, size, { w: COVER_PX, h: coverHeight });
            opacity = 1;
          }
        } else if (slot) {
          pose = slot;
          opacity = 1;
          const delay = entry === "moving" ? entryDelay(i, afterIntro) : 0;
          const spring = entry === "moving" ? `750ms ${STIFF_SPRING} ${delay}ms` : `1100ms ${SOFT_SPRING}`;
          transition = `left ${spring}, top ${spring}, transform ${spring}, opacity 300ms ease-out ${delay}ms`;
        }
        return (
          <div
            key={def.id}
            data-cover-index={i}
            className="absolute"
            style={{
              left: `${pose.x.toFixed(1)}px`,
              top: `${pose.y.toFixed(1)}px`,
              width: COVER_PX,
              transform: `translate(-50%, -50%) rotate(${pose.rotate}deg) scale(${pose.scale})`,
              opacity,
              zIndex: i,
              transition: reduced ? undefined : transition,
            }}
          >
            <div
              ref={(el) => {
                inner.current[i] = el;
              }}
              data-cover-motion=""
            >
              <GeneratedBook def={def} width={COVER_PX} />
            </div>
          </div>
        );
      })}
    </div>
  );
}
