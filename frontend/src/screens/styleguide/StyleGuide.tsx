import { useState } from "react";

const LAYOUTS = [
  {
    id: "horizon",
    name: "Horizon Split",
    description: "Classic horizontal divide with fluid boundaries",
    aesthetic: "Editorial / Magazine",
  },
  {
    id: "floating",
    name: "Floating Studio",
    description: "Overlapping panels with depth and shadow",
    aesthetic: "Modernist / Layered",
  },
  {
    id: "vertical",
    name: "Vertical Flow",
    description: "Stacked sections with sliding reveal",
    aesthetic: "Minimalist / Japanese",
  },
  {
    id: "corner",
    name: "Corner Dock",
    description: "Immersive chart with anchored capture panel",
    aesthetic: "Dashboard / Utilitarian",
  },
  {
    id: "chat",
    name: "Captures + Chat",
    description: "Two-panel split with draggable divider",
    aesthetic: "Ambient / Conversational",
  },
] as const;

type LayoutId = (typeof LAYOUTS)[number]["id"];

/** A little vector field: particles drifting toward two attractors. */
function MiniChart() {
  const dots = Array.from({ length: 48 }, (_, i) => {
    const x = (i % 8) * 12 + 6;
    const y = Math.floor(i / 8) * 10 + 5;
    const tx = x < 48 ? 30 : 70;
    const angle = Math.atan2(30 - y, tx - x);
    return { x, y, x2: x + Math.cos(angle) * 4, y2: y + Math.sin(angle) * 4 };
  });
  return (
    <svg viewBox="0 0 100 60" className="h-full w-full" aria-hidden>
      <rect width="100" height="60" fill="#e8e4dc" />
      {dots.map((d, i) => (
        <line
          key={i}
          x1={d.x}
          y1={d.y}
          x2={d.x2}
          y2={d.y2}
          stroke="#343c9f"
          strokeOpacity="0.5"
          strokeWidth="0.8"
          strokeLinecap="round"
        />
      ))}
      <circle cx="30" cy="30" r="3" fill="none" stroke="#343c9f" />
      <circle cx="70" cy="30" r="3" fill="none" stroke="#343c9f" />
    </svg>
  );
}

function MiniNotes() {
  return (
    <div className="flex h-full flex-col gap-1 bg-white p-2 text-[9px] leading-tight text-[#56524a]">
      <p className="font-semibold text-[#19191a]">Notes</p>
      <p>Gradient descent settles where the pull is strongest.</p>
      <p>Attractors are the ideas I keep coming back to.</p>
    </div>
  );
}

const ARRANGEMENTS: Record<LayoutId, string> = {
  horizon: "grid grid-rows-[3fr_2fr]",
  floating: "relative",
  vertical: "grid grid-rows-[1fr_1fr]",
  corner: "relative",
  chat: "grid grid-cols-[1fr_1fr]",
};

function Miniature({ id }: { id: LayoutId }) {
  if (id === "floating" || id === "corner") {
    return (
      <div className={`${ARRANGEMENTS[id]} h-full`}>
        <MiniChart />
        <div
          className={
            id === "floating"
              ? "absolute right-3 bottom-3 h-2/3 w-1/2 shadow-lg"
              : "absolute right-0 bottom-0 h-1/2 w-1/3"
          }
        >
          <MiniNotes />
        </div>
      </div>
    );
  }
  return (
    <div className={`${ARRANGEMENTS[id]} h-full`}>
      <MiniChart />
      <MiniNotes />
    </div>
  );
}

/** The layout style guide: five layouts for a chart beside a note-taking panel. */
export function StyleGuide() {
  const [expanded, setExpanded] = useState<LayoutId | null>(null);
  return (
    <main
      data-component="StyleGuidePage"
      className="min-h-screen bg-(--color-background-primary) p-8 text-(--color-text-primary)"
    >
      <p className="type-label-eyebrow text-(--color-text-tertiary)">Layout Exploration</p>
      <h1 className="type-display-sm mt-2">Chart + Capture Interface</h1>
      <p className="type-body-lg mt-1 text-(--color-text-secondary)">
        5 variations for co-existing visualization and note-taking
      </p>
      <div className="mt-8 grid grid-cols-[repeat(auto-fill,minmax(320px,1fr))] gap-6">
        {LAYOUTS.map((layout) => {
          const open = expanded === layout.id;
          return (
            <button
              key={layout.id}
              type="button"
              aria-expanded={open}
              data-layout={layout.id}
              onClick={() => setExpanded(open ? null : layout.id)}
              className={`flex flex-col overflow-hidden rounded-lg border border-(--color-card-border) bg-(--color-card-bg) text-left transition-shadow hover:shadow-md ${open ? "col-span-full" : ""}`}
            >
              <div className={open ? "h-[480px]" : "h-44"}>
                <Miniature id={layout.id} />
              </div>
              <div className="p-4">
                <h2 className="type-heading-xs">{layout.name}</h2>
                <p className="type-body-sm text-(--color-text-secondary)">{layout.description}</p>
                <p className="type-meta-md mt-1 text-(--color-text-tertiary)">{layout.aesthetic}</p>
              </div>
            </button>
          );
        })}
      </div>
    </main>
  );
}
