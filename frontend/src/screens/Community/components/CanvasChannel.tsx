import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type WheelEvent } from "react";
import { canvas, shownItems, strokePath, zoomAround, type CanvasItem } from "../../../lib/canvas";
import type { Channel } from "../../../lib/channels";
import { uploadCommunityFile } from "../../../lib/communities";

type Tool = "move" | "sticky" | "text" | "draw" | "erase";
const GRID_PX = 22;
const STICKY_COLOURS = ["yellow", "pink", "blue", "green"] as const;
const STICKY_BG: Record<string, string> = {
  yellow: "#fde68a",
  pink: "#fbcfe8",
  blue: "#bfdbfe",
  green: "#bbf7d0",
};
const PENS = {
  ink: "#1f2937",
  red: "#dc2626",
  orange: "#ea580c",
  green: "#16a34a",
  blue: "#2563eb",
  purple: "#7c3aed",
};
type Pen = keyof typeof PENS;
const WIDTHS = [2, 4, 8] as const;
/** How far an arrow key moves a chosen item, in board pixels. */
const KEY_STEP = 10;

const num = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

/** One sticky or text block: its words, dragged by its handle (or moved by arrow keys on it). */
function Note({
  item,
  onDrag,
  onChange,
  onDelete,
  onKeyMove,
}: {
  item: CanvasItem;
  onDrag: (event: ReactPointerEvent, item: CanvasItem) => void;
  onChange: (patch: Record<string, unknown>) => void;
  onDelete: () => void;
  onKeyMove: (dx: number, dy: number) => void;
}) {
  const sticky = item.kind === "sticky";
  const colour = typeof item.data.colour === "string" ? item.data.colour : "yellow";
  const [text, setText] = useState(typeof item.data.text === "string" ? item.data.text : "");
  const editing = useRef(false);
  useEffect(() => {
    if (!editing.current) setText(typeof item.data.text === "string" ? item.data.text : "");
  }, [item.data.text]);
  const label = sticky ? "Sticky" : "Text";
  return (
    <div
      data-component="CanvasItem"
      data-kind={item.kind}
      data-item-id={item.id}
      className="absolute flex flex-col rounded-md shadow-sm"
      style={{
        left: num(item.data.x, 0),
        top: num(item.data.y, 0),
        width: num(item.data.w, sticky ? 180 : 220),
        background: sticky ? (STICKY_BG[colour] ?? STICKY_BG.yellow) : "transparent",
        color: "#111827",
        fontSize: num(item.data.size, 16),
      }}
    >
      <div className="flex items-center gap-1 px-1">
        <button
          type="button"
          aria-label={`Move this ${label.toLowerCase()} (arrow keys)`}
          className="cursor-grab px-1 text-xs"
          onPointerDown={(e) => onDrag(e, item)}
          onKeyDown={(e) => {
            const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
            if (!step) return;
            e.preventDefault();
            onKeyMove(step[0]! * KEY_STEP, step[1]! * KEY_STEP);
          }}
        >
          ⠿
        </button>
        {sticky && (
          <select
            aria-label="Sticky colour"
            value={colour}
            onChange={(e) => onChange({ colour: e.target.value })}
            className="bg-transparent text-xs"
          >
            {STICKY_COLOURS.map((c) => (
              <option key={c} value={c}>{`Make it ${c}`}</option>
            ))}
          </select>
        )}
        <button
          type="button"
          className="ml-auto px-1 text-xs"
          onClick={onDelete}
          aria-label={sticky ? "Delete this sticky" : "Delete this text"}
        >
          ×
        </button>
      </div>
      <textarea
        aria-label={sticky ? "Sticky note" : "Text on the canvas"}
        value={text}
        rows={sticky ? 4 : 2}
        onFocus={() => (editing.current = true)}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => {
          editing.current = false;
          if (text !== item.data.text) onChange({ text });
        }}
        className="resize-none bg-transparent p-2 outline-none"
      />
    </div>
  );
}

/**
 * A canvas channel: a board of stickies, text, images and drawings shared by the group. Drag the
 * background to pan, the wheel zooms around the pointer; every change shows at once and is saved.
 */
export function CanvasChannel({
  communityId,
  channel,
  viewerId,
}: {
  communityId: string;
  channel: Channel;
  viewerId: string | null;
}) {
  const board = canvas.store((s) => s.boards[`${communityId}/${channel.id}`]);
  const items = shownItems(board);
  const [view, setView] = useState({ x: 0, y: 0, zoom: 1 });
  const [tool, setTool] = useState<Tool>("move");
  const [pen, setPen] = useState<Pen>("ink");
  const [width, setWidth] = useState<number>(4);
  const [stroke, setStroke] = useState<number[] | null>(null);
  const [dragging, setDragging] = useState<{ id: string; overTrash: boolean } | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const area = useRef<HTMLDivElement>(null);
  const trash = useRef<HTMLDivElement>(null);
  useEffect(() => {
    void canvas.load(communityId, channel.id);
  }, [communityId, channel.id]);

  const toBoard = (clientX: number, clientY: number) => {
    const box = area.current!.getBoundingClientRect();
    const r = (n: number) => Math.round(n * 10) / 10;
    return { x: r((clientX - box.left - view.x) / view.zoom), y: r((clientY - box.top - view.y) / view.zoom) };
  };
  const centre = () => {
    const box = area.current?.getBoundingClientRect();
    return box ? toBoard(box.left + box.width / 2 - 90, box.top + box.height / 2 - 60) : { x: 0, y: 0 };
  };
  const add = (kind: "sticky" | "text", at = centre()) =>
    canvas.add(
      communityId,
      channel.id,
      kind,
      kind === "sticky" ? { ...at, w: 180, text: "", colour: "yellow" } : { ...at, w: 220, text: "", size: 16 },
      viewerId,
    );
  const patch = (id: string, p: Record<string, unknown>) => void canvas.patch(communityId, channel.id, id, p);
  const remove = (id: string) => void canvas.remove(communityId, channel.id, id);

  const onWheel = (event: WheelEvent) => {
    const box = area.current!.getBoundingClientRect();
    const factor = Math.exp(-event.deltaY / 500);
    setView((v) => zoomAround(v, factor, { x: event.clientX - box.left, y: event.clientY - box.top }));
  };
  const onBackgroundDown = (event: ReactPointerEvent) => {
    if (event.target !== event.currentTarget && !(event.target as Element).closest("[data-canvas-layer]")) return;
    if ((event.target as Element).closest('[data-component="CanvasItem"]')) return;
    if (tool === "sticky" || tool === "text") {
      add(tool, toBoard(event.clientX, event.clientY));
      setTool("move");
      return;
    }
    if (tool === "draw") {
      const p = toBoard(event.clientX, event.clientY);
      setStroke([p.x, p.y]);
      (event.currentTarget as HTMLElement).setPointerCapture(event.pointerId);
      return;
    }
    if (tool === "erase") return;
    const start = { x: event.clientX, y: event.clientY, vx: view.x, vy: view.y };
    const move = (e: PointerEvent) =>
      setView((v) => ({ ...v, x: start.vx + e.clientX - start.x, y: start.vy + e.clientY - start.y }));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  const onBackgroundMove = (event: ReactPointerEvent) => {
    if (!stroke) return;
    const p = toBoard(event.clientX, event.clientY);
    setStroke((s) => (s ? [...s, p.x, p.y] : s));
  };
  const onBackgroundUp = () => {
    if (!stroke) return;
    if (stroke.length >= 4)
      canvas.add(communityId, channel.id, "drawing", { points: stroke, colour: pen, width }, viewerId);
    setStroke(null);
  };
  const overTrash = (x: number, y: number) => {
    const box = trash.current?.getBoundingClientRect();
    return !!box && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
  };
  const dragItem = (event: ReactPointerEvent, item: CanvasItem) => {
    event.preventDefault();
    event.stopPropagation();
    const start = { x: event.clientX, y: event.clientY, ix: num(item.data.x, 0), iy: num(item.data.y, 0) };
    let at = { x: start.ix, y: start.iy };
    setDragging({ id: item.id, overTrash: false });
    const el = (event.currentTarget as HTMLElement).closest<HTMLElement>('[data-component="CanvasItem"]');
    const move = (e: PointerEvent) => {
      at = {
        x: Math.round((start.ix + (e.clientX - start.x) / view.zoom) * 10) / 10,
        y: Math.round((start.iy + (e.clientY - start.y) / view.zoom) * 10) / 10,
      };
      if (el) {
        el.style.left = `${at.x}px`;
        el.style.top = `${at.y}px`;
      }
      setDragging({ id: item.id, overTrash: overTrash(e.clientX, e.clientY) });
    };
    const up = (e: PointerEvent) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setDragging(null);
      if (overTrash(e.clientX, e.clientY)) remove(item.id);
      else if (at.x !== start.ix || at.y !== start.iy) patch(item.id, at);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  const insertImage = async (file: File) => {
    setProblem(null);
    try {
      const answer = await uploadCommunityFile(communityId, file, file.name, channel.id);
      const url = answer && typeof answer.url === "string" ? answer.url : null;
      if (!url) throw new Error("no address");
      canvas.add(communityId, channel.id, "image", { ...centre(), w: 240, src: url }, viewerId);
    } catch {
      setProblem("That image could not be added.");
    }
  };

  const toolButton = (id: Tool, label: string, text: string) => (
    <button
      type="button"
      aria-pressed={tool === id}
      onClick={() => setTool(id)}
      className="type-label-sm rounded-md px-2 py-1 aria-pressed:bg-(--color-surface-sunken)"
    >
      <span className="sr-only">{label}</span>
      <span aria-hidden="true">{text}</span>
    </button>
  );
  const grid = GRID_PX * view.zoom;
  return (
    <section
      data-component="CanvasChannel"
      aria-label={`Canvas ${channel.name}`}
      className="relative flex min-h-0 min-w-0 flex-1 flex-col"
    >
      <div
        role="toolbar"
        aria-label="Canvas tools"
        className="flex flex-wrap items-center gap-1 border-b border-(--color-divider-subtle) p-2"
      >
        {toolButton("move", "Move around", "Move")}
        <button type="button" className="type-label-sm rounded-md px-2 py-1" onClick={() => add("sticky")}>
          Add a sticky
        </button>
        <button type="button" className="type-label-sm rounded-md px-2 py-1" onClick={() => add("text")}>
          Add text
        </button>
        <label className="type-label-sm cursor-pointer rounded-md px-2 py-1">
          <span>Image</span>
          <span className="sr-only">Insert an image from your computer</span>
          <input
            type="file"
            accept="image/*"
            className="sr-only"
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              if (file) void insertImage(file);
            }}
          />
        </label>
        {toolButton("draw", `Draw in ${pen}`, "Draw")}
        <label className="sr-only" htmlFor={`pen-${channel.id}`}>
          Pen
        </label>
        <select
          id={`pen-${channel.id}`}
          value={pen}
          onChange={(e) => setPen(e.target.value as Pen)}
          className="type-body-xs rounded-md bg-transparent"
        >
          {Object.keys(PENS).map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
        </select>
        <label className="sr-only" htmlFor={`width-${channel.id}`}>
          Pen width
        </label>
        <select
          id={`width-${channel.id}`}
          value={width}
          onChange={(e) => setWidth(Number(e.target.value))}
          className="type-body-xs rounded-md bg-transparent"
        >
          {WIDTHS.map((w) => (
            <option key={w} value={w}>{`${w} px`}</option>
          ))}
        </select>
        {toolButton("erase", "Eraser", "Erase")}
        <span className="type-body-xs ml-auto text-(--color-text-secondary)" data-zoom={view.zoom}>
          {Math.round(view.zoom * 100)}%
        </span>
      </div>
      {(problem || board?.saveError || board?.error) && (
        <p role="alert" className="type-body-xs px-2 py-1">
          {problem || board?.saveError || board?.error}
        </p>
      )}
      <div
        ref={area}
        data-component="CanvasBoard"
        className="relative min-h-0 flex-1 touch-none overflow-hidden bg-(--color-surface-base)"
        style={{
          backgroundImage: "radial-gradient(var(--color-divider-subtle) 1px, transparent 1px)",
          backgroundSize: `${grid}px ${grid}px`,
          backgroundPosition: `${view.x}px ${view.y}px`,
          cursor: tool === "draw" ? "crosshair" : tool === "move" ? "grab" : "default",
        }}
        onWheel={onWheel}
        onPointerDown={onBackgroundDown}
        onPointerMove={onBackgroundMove}
        onPointerUp={onBackgroundUp}
      >
        <div
          data-canvas-layer
          className="absolute top-0 left-0 origin-top-left"
          style={{ transform: `translate(${view.x}px, ${view.y}px) scale(${view.zoom})` }}
        >
          {items.map((item) =>
            item.kind === "drawing" ? (
              <svg
                key={item.id}
                data-component="CanvasItem"
                data-kind="drawing"
                data-item-id={item.id}
                className="pointer-events-none absolute top-0 left-0 overflow-visible"
                width="1"
                height="1"
                aria-hidden="true"
              >
                <path
                  d={strokePath(Array.isArray(item.data.points) ? (item.data.points as number[]) : [])}
                  stroke={PENS[(item.data.colour as Pen) ?? "ink"] ?? PENS.ink}
                  strokeWidth={num(item.data.width, 4)}
                  fill="none"
                  strokeLinecap="round"
                  className={tool === "erase" ? "pointer-events-auto cursor-pointer" : undefined}
                  onPointerDown={tool === "erase" ? () => remove(item.id) : undefined}
                />
              </svg>
            ) : item.kind === "image" ? (
              <div
                key={item.id}
                data-component="CanvasItem"
                data-kind="image"
                data-item-id={item.id}
                className="absolute"
                style={{ left: num(item.data.x, 0), top: num(item.data.y, 0), width: num(item.data.w, 240) }}
              >
                <button
                  type="button"
                  aria-label="Move this image"
                  className="absolute top-1 left-1 cursor-grab rounded bg-white/80 px-1 text-xs text-black"
                  onPointerDown={(e) => dragItem(e, item)}
                >
                  ⠿
                </button>
                <img
                  src={typeof item.data.src === "string" ? item.data.src : ""}
                  alt=""
                  className="w-full"
                  draggable={false}
                />
              </div>
            ) : (
              <Note
                key={item.id}
                item={item}
                onDrag={dragItem}
                onChange={(p) => patch(item.id, p)}
                onDelete={() => remove(item.id)}
                onKeyMove={(dx, dy) => patch(item.id, { x: num(item.data.x, 0) + dx, y: num(item.data.y, 0) + dy })}
              />
            ),
          )}
          {stroke && (
            <svg
              className="pointer-events-none absolute top-0 left-0 overflow-visible"
              width="1"
              height="1"
              aria-hidden="true"
            >
              <path d={strokePath(stroke)} stroke={PENS[pen]} strokeWidth={width} fill="none" strokeLinecap="round" />
            </svg>
          )}
        </div>
        {dragging && (
          <div
            ref={trash}
            data-component="CanvasTrash"
            className="type-label-sm absolute bottom-4 left-1/2 -translate-x-1/2 rounded-full border border-(--color-border-default) bg-(--color-surface-raised) px-4 py-2"
          >
            {dragging.overTrash ? "Let go to delete" : "Drag here to delete"}
          </div>
        )}
      </div>
    </section>
  );
}
