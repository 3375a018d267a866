import { useEffect, useMemo, useState } from "react";
import { servicePictureUrl } from "../../../lib/core/links";
import { backdropLayout } from "../../../lib/paths/edition";

/** The path's spot pictures scattered faintly in the page margins, laid out again on resize. */
export function EditionBackdrop({
  pathId,
  spotUrls,
  dockWidth,
}: {
  pathId: string;
  spotUrls: readonly string[] | null | undefined;
  dockWidth: number;
}) {
  const urls = useMemo(
    () => (spotUrls ?? []).map((u) => servicePictureUrl(u)).filter((u): u is string => !!u),
    [spotUrls],
  );
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const onResize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  const placements = useMemo(
    () => backdropLayout(pathId, urls, size.width, size.height, dockWidth),
    [pathId, urls, size, dockWidth],
  );
  if (placements.length === 0) return null;
  return (
    <div
      aria-hidden
      data-component="EditionBackdrop"
      className="pointer-events-none fixed inset-0 z-0 overflow-hidden mix-blend-multiply select-none"
      style={{ opacity: 0.22 }}
    >
      {placements.map((p, i) => (
        <img
          key={i}
          src={p.url}
          alt=""
          draggable={false}
          decoding="async"
          className="absolute"
          style={{ left: p.left, top: p.top, width: p.width, transform: `rotate(${p.rotate}deg)` }}
        />
      ))}
    </div>
  );
}
