import { useEffect, useMemo, useRef, useState, type PointerEvent } from "react";
import type { ShownCollection } from "../../../lib/captures/collections";
import { captureImage, captureTitle, KICKERS, captureKind } from "../../../lib/captures/display";
import type { Capture } from "../../../lib/captures/records";
import { PILE_ZOOM, blobOutline, clampPileZoom, fitZoom, layPiles } from "../../../lib/captures/piles";
import { Button } from "../../../ui/Button";

const DRAG_SLOP_PX = 4;

interface View {
  zoom: number;
  x: number;
  y: number;
}

/**
 * The collections as piles on a plane. A drag pans (the click that ends a drag opens nothing);
 * the wheel pans, and with Ctrl or Cmd zooms; the listener is native and non-passive so the page
 * does not scroll under it.
 */
export function CaptureCanvas({
  collections,
  focusKey,
  onOpen,
  onBack,
}: {
  collections: ShownCollection[];
  focusKey: string | null;
  onOpen: (capture: Capture) => void;
  onBack: () => void;
}) {
  const plane = useMemo(() => layPiles(collections), [collections]);
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<View>({ zoom: 1, x: 40, y: 40 });
  const viewRef = useRef(view);
  viewRef.current = view;
  const drag = useRef<{ x: number; y: number; vx: number; vy: number; moved: boolean } | null>(null);
  const dragged = useRef(false);

  const fit = () => {
    const el = box.current;
    if (!el) return;
    const zoom = fitZoom({ w: el.clientWidth, h: el.clientHeight }, plane);
    setView({ zoom, x: (el.clientWidth - plane.w * zoom) / 2, y: (el.clientHeight - plane.h * zoom) / 2 });
  };

  // Opening from a collection centres it; otherwise the whole plane fits.
  useEffect(() => {
    const el = box.current;
    const pile = plane.piles.find((p) => p.key === focusKey);
    if (!el) return;
    if (!pile) return fit();
    setView({ zoom: 1, x: el.clientWidth / 2 - (pile.x + pile.w / 2), y: el.clientHeight / 2 - (pile.y + pile.h / 2) });
    // Once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focusKey]);

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const v = viewRef.current;
      if (event.ctrlKey || event.metaKey) {
        const rect = el.getBoundingClientRect();
        const px = event.clientX - rect.left;
        const py = event.clientY - rect.top;
        const zoom = clampPileZoom(v.zoom * Math.exp(-event.deltaY * 0.01));
        const k = zoom / v.zoom;
        setView({ zoom, x: px - (px - v.x) * k, y: py - (py - v.y) * k });
      } else {
        setView({ ...v, x: v.x - event.deltaX, y: v.y - event.deltaY });
      }
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  const zoomBy = (k: number) => {
    const el = box.current;
    const cx = (el?.clientWidth ?? 0) / 2;
    const cy = (el?.clientHeight ?? 0) / 2;
    setView((v) => {
      const zoom = clampPileZoom(v.zoom * k);
      const r = zoom / v.zoom;
      return { zoom, x: cx - (cx - v.x) * r, y: cy - (cy - v.y) * r };
    });
  };

  const onPointerDown = (e: PointerEvent) => {
    drag.current = { x: e.clientX, y: e.clientY, vx: view.x, vy: view.y, moved: false };
    dragged.current = false;
  };
  const onPointerMove = (e: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.x;
    const dy = e.clientY - d.y;
    if (!d.moved && Math.hypot(dx, dy) <= DRAG_SLOP_PX) return;
    d.moved = true;
    dragged.current = true;
    setView((v) => ({ ...v, x: d.vx + dx, y: d.vy + dy }));
  };

  return (
    <div data-component="CaptureCanvas" className="flex min-h-0 flex-1 flex-col">
      <div className="flex flex-wrap items-center gap-2 p-3">
        <Button variant="ghost" size="sm" icon="arrow-left" onClick={onBack} affordanceId="captures.canvas-back">
          Bookmarks
        </Button>
        <span className="flex-1" />
        <Button
          variant="ghost"
          size="sm"
          icon="minus"
          aria-label="Zoom out"
          onClick={() => zoomBy(1 / PILE_ZOOM.step)}
          affordanceId="captures.canvas-zoom-out"
        />
        <span className="type-body-xs w-12 text-center" data-part="zoom">
          {Math.round(view.zoom * 100)}%
        </span>
        <Button
          variant="ghost"
          size="sm"
          icon="plus"
          aria-label="Zoom in"
          onClick={() => zoomBy(PILE_ZOOM.step)}
          affordanceId="captures.canvas-zoom-in"
        />
        <Button variant="secondary" size="sm" onClick={fit} affordanceId="captures.canvas-fit">
          Fit all groups
        </Button>
      </div>
      <div
        ref={box}
        className="relative min-h-[60vh] flex-1 touch-none overflow-hidden bg-(--color-surface-sunken)"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={() => (drag.current = null)}
      >
        <div
          className="absolute top-0 left-0 origin-top-left"
          style={{ transform: `translate(${view.x}px, ${view.y}px) scale(${view.zoom})` }}
        >
          {plane.piles.map((pile) => {
            const group = collections.find((c) => c.key === pile.key)!;
            return (
              <section
                key={pile.key}
                data-pile={pile.key}
                aria-label={group.title}
                className="absolute"
                style={{ left: pile.x, top: pile.y, width: pile.w, height: pile.h }}
              >
                <svg
                  className="pointer-events-none absolute overflow-visible"
                  style={{ left: 0, top: 0 }}
                  width={pile.w}
                  height={pile.h}
                  aria-hidden
                >
                  {Array.from({ length: 15 }, (_, i) => (
                    <path
                      key={i}
                      d={
                        i === 0
                          ? blobOutline(pile.key, { x: 0, y: 0, w: pile.w, h: pile.h })
                          : blobOutline(pile.key, { x: 0, y: 0, w: pile.w, h: pile.h }, 1 - i * 0.026)
                      }
                      fill={i === 0 ? "var(--color-text-primary)" : "none"}
                      fillOpacity={i === 0 ? (pile.key === focusKey ? 0.1 : 0.06) : 0}
                      stroke="var(--color-text-tertiary)"
                      strokeDasharray="1 4"
                      strokeOpacity={0.5}
                    />
                  ))}
                </svg>
                <h2 className="type-heading-xs absolute" style={{ left: 26, top: 20 }}>
                  {group.title}
                </h2>
                {pile.cards.map((card) => {
                  const image = captureImage(card.capture);
                  return (
                    <button
                      key={card.capture.id}
                      type="button"
                      data-card={card.capture.id}
                      onClick={() => {
                        if (!dragged.current) onOpen(card.capture);
                      }}
                      className="absolute flex flex-col overflow-hidden rounded-md border border-(--color-card-border) bg-(--color-surface-raised) p-2 text-left shadow-sm"
                      style={{
                        left: 26 + card.x,
                        top: 76 + card.y,
                        width: card.w,
                        height: card.h,
                        transform: `rotate(${card.rotate}deg)`,
                      }}
                    >
                      {image && <img src={image} alt="" className="mb-1 h-40 w-full rounded-sm object-cover" />}
                      <span className="type-kicker text-(--color-text-secondary)">
                        {KICKERS[captureKind(card.capture)]}
                      </span>
                      <span className="type-body-sm line-clamp-3">{captureTitle(card.capture)}</span>
                    </button>
                  );
                })}
              </section>
            );
          })}
        </div>
      </div>
    </div>
  );
}
