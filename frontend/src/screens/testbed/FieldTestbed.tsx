import { useEffect, useRef, useState } from "react";
import { drawParticleFlow, drawSecondary, newFieldState, settingsFor, type Variant } from "./field-draw";
import { readAppearance, startAttractors, toggleAttractor, type Attractor } from "./field-model";

const VARIANTS: Array<{ id: Variant; name: string; description: string }> = [
  {
    id: "particles",
    name: "Particle Flow",
    description: "Thousands of particles flowing like rivers toward attractors",
  },
  {
    id: "gradient",
    name: "Gradient Lines",
    description: "Smooth curved lines with color gradients, silk-like aesthetic",
  },
  { id: "mesh", name: "Noise Mesh", description: "Minimal grid that warps and stretches around attractors" },
  {
    id: "tendrils",
    name: "Glowing Tendrils",
    description: "Organic vine-like paths with soft glow growing toward captures",
  },
];

/** The designers' field testbed, shown by the main page at "#testbed". */
export default function FieldTestbed() {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [variant, setVariant] = useState<Variant>("particles");
  const [attractors, setAttractors] = useState<Attractor[]>(() =>
    startAttractors(window.innerWidth, window.innerHeight),
  );
  const [controls, setControls] = useState(true);
  const [size, setSize] = useState({ width: window.innerWidth, height: window.innerHeight });
  const [appearance] = useState(readAppearance);
  const live = useRef(attractors);
  live.current = attractors;

  useEffect(() => {
    const resize = () => {
      setSize({ width: window.innerWidth, height: window.innerHeight });
      setAttractors(startAttractors(window.innerWidth, window.innerHeight));
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "h" || e.key === "H") setControls((c) => !c);
    };
    window.addEventListener("resize", resize);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("resize", resize);
      window.removeEventListener("keydown", key);
    };
  }, []);

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx) return;
    const touch = "ontouchstart" in window || navigator.maxTouchPoints > 0;
    const settings = settingsFor(size.width, touch);
    const ratio = Math.min(2, window.devicePixelRatio || 1);
    el.width = size.width * ratio;
    el.height = size.height * ratio;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const state = newFieldState(settings, size.width, size.height);
    const move = (e: PointerEvent) => (state.mouse = { x: e.clientX, y: e.clientY });
    const leave = () => (state.mouse = null);
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerleave", leave);
    let frame = 0;
    let last = performance.now();
    let drawnAt = 0;
    const tick = (now: number) => {
      frame = requestAnimationFrame(tick);
      if (document.hidden || now - drawnAt < 1000 / settings.fps) return;
      drawnAt = now;
      const dt = now - last;
      last = now;
      state.time += dt * 0.0009;
      state.elapsed += dt;
      if (variant === "particles")
        drawParticleFlow(ctx, state, live.current, appearance, settings, size.width, size.height, touch);
      else drawSecondary(ctx, variant, state, live.current, size.width, size.height);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerleave", leave);
    };
  }, [variant, size, appearance]);

  const active = VARIANTS.find((v) => v.id === variant)!;
  return (
    <div data-component="FieldTestbed" className="fixed inset-0 overflow-hidden bg-[#e8e4dc]">
      <canvas
        ref={canvas}
        data-testid="field"
        className="absolute inset-0 h-full w-full cursor-crosshair"
        onClick={(e) => {
          if (!controls) return setControls(true);
          setAttractors((list) => toggleAttractor(list, e.clientX, e.clientY));
        }}
      />
      {attractors.map((a, i) => (
        <span
          key={`${a.x}-${a.y}-${i}`}
          data-attractor=""
          className="pointer-events-none absolute size-4 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-[#343c9f]/60"
          style={{ left: a.x, top: a.y }}
        />
      ))}
      {controls ? (
        <div className="absolute bottom-6 left-1/2 flex -translate-x-1/2 flex-col items-center gap-2 rounded-2xl bg-white/80 p-3 shadow-lg backdrop-blur">
          <div className="flex gap-1">
            {VARIANTS.map((v) => (
              <button
                key={v.id}
                type="button"
                aria-pressed={v.id === variant}
                onClick={() => setVariant(v.id)}
                className={`type-button-sm rounded-lg px-3 py-1.5 ${v.id === variant ? "bg-[#19191a] text-white" : "text-[#19191a] hover:bg-black/5"}`}
              >
                {v.name}
              </button>
            ))}
          </div>
          <p className="type-body-sm text-[#56524a]">{active.description}</p>
          <p className="type-meta-sm text-[#77736a]">Click anywhere to add/remove attractors. Press H to hide UI.</p>
        </div>
      ) : (
        <p className="type-meta-sm pointer-events-none absolute bottom-6 left-1/2 -translate-x-1/2 text-[#77736a]">
          Click anywhere to show controls
        </p>
      )}
    </div>
  );
}
