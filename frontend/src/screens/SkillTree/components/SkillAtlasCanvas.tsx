import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { Atlas, Domain, Skill } from "../../../lib/skills/records";
import {
  CANVAS_HEIGHT,
  CANVAS_WIDTH,
  fanBridges,
  focusedWheelZoom,
  islandOutline,
  islandRadius,
  islandRings,
  layoutIsland,
  nearbySuggestions,
  placeLabels,
  placeSuggestionMarkers,
  wheelZoom,
  type Box,
  type View,
} from "../../../lib/skills/layout";

export type Selection = { kind: "skill" | "suggestion" | "bridge"; id: string } | null;

const DRAG_SLOP_PX = 3;

const accentVar = (accent: string, tone = "") => `var(--color-${accent}${tone}, var(--color-text-secondary))`;

interface Props {
  atlas: Atlas;
  focusedId: string | null;
  view: View;
  selection: Selection;
  onView: (view: View) => void;
  onFocus: (domainId: string | null) => void;
  onSelect: (selection: Selection) => void;
}

function Island({
  domain,
  skills,
  atlas,
  focused,
  zoom,
  selection,
  onFocus,
  onSelect,
}: {
  domain: Domain;
  skills: Skill[];
  atlas: Atlas;
  focused: boolean;
  zoom: number;
  selection: Selection;
  onFocus: () => void;
  onSelect: (s: Selection) => void;
}) {
  const cx = focused ? CANVAS_WIDTH / 2 : domain.position_x;
  const cy = focused ? CANVAS_HEIGHT / 2 : domain.position_y;
  const r = islandRadius(domain, skills, focused ? { zoom } : undefined);
  const placed = useMemo(() => layoutIsland(skills, r), [skills, r]);
  const rings = useMemo(() => islandRings(skills, r), [skills, r]);
  const gaps = new Set(atlas.gaps.map((g) => g.skill_id));
  // The skill under the pointer or the keyboard; unfocused, it alone gets a label (else the selected one).
  const [hovered, setHovered] = useState<string | null>(null);
  const labelled = hovered ?? (selection?.kind === "skill" ? selection.id : null);
  const labels = useMemo(() => {
    const shown = focused ? skills : skills.filter((s) => s.id === labelled);
    return placeLabels(
      shown.map((s) => {
        const p = placed.get(s.id)!;
        return { id: s.id, text: s.name, x: cx + p.x, y: cy + p.y, r: p.r };
      }),
      { x: cx, y: cy },
      shown.length === 1 ? 10 : 11,
    );
  }, [focused, skills, labelled, placed, cx, cy]);
  const names = new Map(skills.map((s) => [s.id, s.name]));
  const onTitleKey = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onFocus();
    }
  };
  const selectedHere = selection?.kind === "skill" && placed.has(selection.id) ? selection.id : null;
  const showMarkers = focused && zoom > 1.8 && selectedHere !== null;
  // With markers out, the selected skill, its prerequisite and its dependents stand out; the rest dim.
  const emphasis = useMemo(() => {
    if (!showMarkers) return null;
    const chosen = skills.find((s) => s.id === selectedHere);
    const near = new Set([selectedHere!, ...(chosen?.prereq_id ? [chosen.prereq_id] : [])]);
    for (const s of skills) if (s.prereq_id === selectedHere) near.add(s.id);
    return near;
  }, [showMarkers, skills, selectedHere]);
  const lastDirections = useRef(new Map<string, number>());
  const markers = useMemo(() => {
    if (!showMarkers || !emphasis) return [];
    const emphasised: Box[] = [];
    const dimmed: Box[] = [];
    for (const p of placed.values()) {
      const box = { x: cx + p.x - p.r, y: cy + p.y - p.r, w: 2 * p.r, h: 2 * p.r };
      (emphasis.has(p.id) ? emphasised : dimmed).push(box);
    }
    for (const l of labels) (emphasis.has(l.id) ? emphasised : dimmed).push(l.box);
    const spots = placeSuggestionMarkers(
      nearbySuggestions(atlas, selectedHere!).filter((g) => g.domain_id === domain.id),
      {
        positions: new Map([...placed.values()].map((p) => [p.id, { x: cx + p.x, y: cy + p.y }])),
        centre: { x: cx, y: cy },
        zoom,
        emphasised,
        dimmed,
        previous: lastDirections.current,
      },
    );
    return spots;
  }, [showMarkers, emphasis, placed, labels, atlas, selectedHere, domain.id, cx, cy, zoom]);
  useEffect(() => {
    for (const m of markers) lastDirections.current.set(m.id, m.angle);
  }, [markers]);
  const bridges = focused
    ? atlas.intersectional.filter((b) => b.domain_a_id === domain.id || b.domain_b_id === domain.id)
    : [];
  const bridgeAngles = fanBridges(
    bridges.map((b) => {
      const other = atlas.domains.find((d) => d.id === (b.domain_a_id === domain.id ? b.domain_b_id : b.domain_a_id));
      return other ? Math.atan2(other.position_y - domain.position_y, other.position_x - domain.position_x) : 0;
    }),
  );
  const [hoveredBridge, setHoveredBridge] = useState<string | null>(null);
  return (
    <g data-island={domain.id} data-focused={focused || undefined}>
      <path
        d={islandOutline(cx, cy, r, domain.seed, 0.18)}
        fill={accentVar(domain.accent, "-pastel")}
        fillOpacity={0.55}
        stroke={accentVar(domain.accent)}
        strokeDasharray={domain.is_empty ? "6 4" : undefined}
      />
      {rings.map((ring) => (
        <path
          key={ring}
          data-ring
          d={islandOutline(cx, cy, ring, domain.seed, 0.08)}
          fill="none"
          stroke={accentVar(domain.accent)}
          strokeOpacity={0.25}
        />
      ))}
      {skills.map((s) => {
        const p = placed.get(s.id)!;
        const selected = selection?.kind === "skill" && selection.id === s.id;
        const mastered = s.state === "mastered";
        return (
          <g
            key={s.id}
            data-skill={s.id}
            data-x={(cx + p.x).toFixed(1)}
            data-y={(cy + p.y).toFixed(1)}
            role="button"
            tabIndex={0}
            aria-label={`${s.name}, ${s.state}`}
            aria-pressed={selected}
            opacity={emphasis && !emphasis.has(s.id) ? 0.35 : undefined}
            onPointerEnter={() => setHovered(s.id)}
            onPointerLeave={() => setHovered((h) => (h === s.id ? null : h))}
            onFocus={() => setHovered(s.id)}
            onBlur={() => setHovered((h) => (h === s.id ? null : h))}
            onClick={(e) => {
              e.stopPropagation();
              onSelect({ kind: "skill", id: s.id });
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                onSelect({ kind: "skill", id: s.id });
              }
            }}
            className="cursor-pointer outline-none focus-visible:[&>circle]:stroke-(--color-border-focus)"
          >
            {gaps.has(s.id) && (
              <circle
                cx={cx + p.x}
                cy={cy + p.y}
                r={p.r + 4}
                fill="none"
                stroke={accentVar(domain.accent)}
                strokeDasharray="1 2"
              />
            )}
            {selected && (
              <circle
                cx={cx + p.x}
                cy={cy + p.y}
                r={p.r + 7}
                fill="none"
                stroke="var(--color-text-primary)"
                strokeDasharray="3 3"
              />
            )}
            <circle
              cx={cx + p.x}
              cy={cy + p.y}
              r={p.r}
              fill={
                mastered
                  ? accentVar(domain.accent)
                  : s.state === "decaying"
                    ? accentVar(domain.accent, "-pastel")
                    : "var(--color-surface-base)"
              }
              stroke={accentVar(domain.accent, "-dark")}
              strokeWidth={1.5}
              strokeDasharray={
                s.state === "decaying"
                  ? "3 2"
                  : s.state === "adjacent"
                    ? "2 2"
                    : s.state === "wishlist"
                      ? "1 2"
                      : undefined
              }
            />
            {mastered && focused && s.level !== null && (
              <text x={cx + p.x} y={cy + p.y + 3.5} textAnchor="middle" fontSize={9} fill="var(--color-surface-base)">
                {s.level}
              </text>
            )}
          </g>
        );
      })}
      {labels.map((l) => (
        <text
          key={l.id}
          data-label={l.id}
          opacity={emphasis && !emphasis.has(l.id) ? 0.35 : undefined}
          x={l.x}
          y={l.y + 4}
          textAnchor={l.anchor}
          fontSize={labels.length === 1 && !focused ? 10 : 11}
          fill="var(--color-text-primary)"
          pointerEvents="none"
        >
          {names.get(l.id)}
        </text>
      ))}
      {markers.map((m) => {
        const name = atlas.suggestions.find((g) => g.id === m.id)?.name ?? "";
        return (
          <g
            key={m.id}
            data-suggestion={m.id}
            role="button"
            tabIndex={0}
            aria-label={`Suggestion: ${name}`}
            onClick={(e) => {
              e.stopPropagation();
              onSelect({ kind: "suggestion", id: m.id });
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") onSelect({ kind: "suggestion", id: m.id });
            }}
            className="cursor-pointer"
          >
            <circle
              cx={m.x}
              cy={m.y}
              r={9}
              fill="var(--color-surface-base)"
              stroke={accentVar(domain.accent)}
              strokeDasharray="2 2"
            />
            <text x={m.x} y={m.y + 4} textAnchor="middle" fontSize={12} fill={accentVar(domain.accent, "-dark")}>
              +
            </text>
          </g>
        );
      })}
      {bridges.map((b, i) => {
        const angle = bridgeAngles[i]!;
        const bx = cx + Math.cos(angle) * r;
        const by = cy + Math.sin(angle) * r * 0.86;
        const selected = selection?.kind === "bridge" && selection.id === b.id;
        const shown = selected || hoveredBridge === b.id;
        const leave = () => setHoveredBridge((h) => (h === b.id ? null : h));
        return (
          <g
            key={b.id}
            data-bridge={b.id}
            data-x={bx.toFixed(1)}
            data-y={by.toFixed(1)}
            role="button"
            tabIndex={0}
            aria-label={`Bridge: ${b.name}`}
            onPointerEnter={() => setHoveredBridge(b.id)}
            onPointerLeave={leave}
            onFocus={() => setHoveredBridge(b.id)}
            onBlur={leave}
            onClick={(e) => {
              e.stopPropagation();
              onSelect({ kind: "bridge", id: b.id });
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") onSelect({ kind: "bridge", id: b.id });
            }}
            className="cursor-pointer"
          >
            {shown &&
              b.anchors.map((id) => {
                const p = placed.get(id);
                if (!p) return null;
                return (
                  <line
                    key={id}
                    data-anchor-line={id}
                    x1={bx}
                    y1={by}
                    x2={cx + p.x}
                    y2={cy + p.y}
                    stroke="var(--color-text-primary)"
                    strokeDasharray="3 3"
                    pointerEvents="none"
                  />
                );
              })}
            <rect
              x={bx - 6}
              y={by - 6}
              width={12}
              height={12}
              transform={`rotate(45 ${bx} ${by})`}
              fill={selected ? "var(--color-text-primary)" : "var(--color-surface-base)"}
              stroke="var(--color-text-primary)"
            />
          </g>
        );
      })}
      <text
        x={cx}
        y={cy - r * 0.86 - 10}
        textAnchor="middle"
        fontSize={13}
        fontWeight={600}
        fill="var(--color-text-primary)"
        role="button"
        tabIndex={0}
        aria-label={focused ? `${domain.label}: show all areas` : `${domain.label}: focus this area`}
        data-island-title={domain.id}
        onDoubleClick={(e) => {
          e.stopPropagation();
          onFocus();
        }}
        onKeyDown={onTitleKey}
        className="cursor-pointer select-none outline-none focus-visible:underline"
      >
        {domain.label}
      </text>
      {domain.placeholder && (
        <text x={cx} y={cy + 4} textAnchor="middle" fontSize={9} letterSpacing={1} fill="var(--color-text-secondary)">
          RECOMMENDED · NEW AREA
        </text>
      )}
      {domain.is_empty && !domain.placeholder && (
        <text x={cx} y={cy + 6} textAnchor="middle" fontSize={18} fill="var(--color-text-secondary)">
          +
        </text>
      )}
    </g>
  );
}

/**
 * The islands on a 1020 × 680 plane, scaled to the container. Unfocused, the wheel zooms around
 * the pointer and a drag pans; focused, one island fills the plane and the wheel grows it. The
 * wheel listener is a native, non-passive one, so the page itself never scrolls under it.
 */
export function SkillAtlasCanvas({ atlas, focusedId, view, selection, onView, onFocus, onSelect }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const viewRef = useRef(view);
  viewRef.current = view;
  const focusedRef = useRef(focusedId);
  focusedRef.current = focusedId;
  const drag = useRef<{ x: number; y: number; panX: number; panY: number; moved: boolean } | null>(null);
  const [scale, setScale] = useState(1);

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setScale(el.clientWidth / CANVAS_WIDTH || 1);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const rect = el.getBoundingClientRect();
      const k = rect.width / CANVAS_WIDTH || 1;
      if (focusedRef.current !== null) return onView(focusedWheelZoom(viewRef.current, event.deltaY));
      const at = { x: (event.clientX - rect.left) / k, y: (event.clientY - rect.top) / k };
      onView(wheelZoom(viewRef.current, event.deltaY, at, false));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      observer.disconnect();
      el.removeEventListener("wheel", onWheel);
    };
  }, [onView]);

  const skillsOf = useMemo(() => {
    const map = new Map<string, Skill[]>();
    for (const s of atlas.skills) map.set(s.domain_id, [...(map.get(s.domain_id) ?? []), s]);
    return map;
  }, [atlas.skills]);

  const domains = focusedId ? atlas.domains.filter((d) => d.id === focusedId) : atlas.domains;
  // A focused island grows by its radius, so its view is a plain shift.
  const transform = focusedId
    ? `translate(${view.panX} ${view.panY})`
    : `translate(${view.panX} ${view.panY}) scale(${view.zoom})`;

  const onPointerDown = (event: PointerEvent) => {
    if (event.pointerType === "mouse" && event.button !== 0) return;
    drag.current = { x: event.clientX, y: event.clientY, panX: view.panX, panY: view.panY, moved: false };
  };
  const onPointerMove = (event: PointerEvent) => {
    const d = drag.current;
    if (!d || focusedId) return;
    const dx = event.clientX - d.x;
    const dy = event.clientY - d.y;
    if (!d.moved && Math.hypot(dx, dy) <= DRAG_SLOP_PX) return;
    d.moved = true;
    onView({ ...view, panX: d.panX + dx / scale, panY: d.panY + dy / scale });
  };
  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    if (d && !d.moved) onSelect(null);
  };

  return (
    <div
      ref={box}
      data-component="SkillAtlasCanvas"
      data-zoom={view.zoom.toFixed(3)}
      data-focused-island={focusedId ?? undefined}
      data-pan={`${view.panX.toFixed(1)} ${view.panY.toFixed(1)}`}
      className="relative w-full touch-none overflow-hidden rounded-lg bg-(--color-surface-sunken)"
      style={{ aspectRatio: `${CANVAS_WIDTH} / ${CANVAS_HEIGHT}` }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
    >
      <svg
        viewBox={`0 0 ${CANVAS_WIDTH} ${CANVAS_HEIGHT}`}
        className="h-full w-full"
        role="group"
        aria-label="Skill map"
      >
        <g transform={transform}>
          {domains.map((d) => (
            <Island
              key={d.id}
              domain={d}
              skills={skillsOf.get(d.id) ?? []}
              atlas={atlas}
              focused={d.id === focusedId}
              zoom={view.zoom}
              selection={selection}
              onFocus={() => onFocus(d.id === focusedId ? null : d.id)}
              onSelect={onSelect}
            />
          ))}
        </g>
      </svg>
    </div>
  );
}
