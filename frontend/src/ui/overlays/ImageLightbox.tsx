import { useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../icons/Icon";
import { useOverlay } from "./overlay-stack";

export interface ImageLightboxProps {
  open: boolean;
  onClose: () => void;
  src: string;
  alt: string;
  /** The full-size picture, offered for download. */
  fullSrc?: string;
}

const ZOOM = 2.5;

/** A picture over the page: a click zooms to 2.5 times its shown width, another fits it again. */
export function ImageLightbox({ open, onClose, src, alt, fullSrc }: ImageLightboxProps) {
  const frame = useRef<HTMLDivElement>(null);
  const image = useRef<HTMLImageElement>(null);
  const [zoomWidth, setZoomWidth] = useState<number | null>(null);
  useOverlay(open, onClose, frame);
  if (!open) return null;
  const toggle = () => {
    if (zoomWidth !== null) return setZoomWidth(null);
    const shown = image.current?.getBoundingClientRect().width ?? 0;
    setZoomWidth(shown * ZOOM);
    requestAnimationFrame(() => {
      const f = frame.current;
      if (f) f.scrollTo({ left: (f.scrollWidth - f.clientWidth) / 2, top: (f.scrollHeight - f.clientHeight) / 2 });
    });
  };
  return createPortal(
    <div
      ref={frame}
      role="dialog"
      aria-modal="true"
      aria-label={alt}
      tabIndex={-1}
      data-component="ImageLightbox"
      className="fixed inset-0 z-[70] overflow-auto bg-black/85 outline-none"
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
    >
      <div className="fixed top-3 right-3 z-10 flex gap-2">
        {fullSrc && (
          <a
            href={fullSrc}
            download
            aria-label="Download image"
            className="inline-flex rounded-full bg-white/15 p-2 text-white hover:bg-white/25"
          >
            <Icon name="download-simple" size={18} />
          </a>
        )}
        <button
          type="button"
          aria-label="Close image"
          onClick={onClose}
          className="inline-flex rounded-full bg-white/15 p-2 text-white hover:bg-white/25"
        >
          <Icon name="x" size={18} />
        </button>
      </div>
      <div
        className={
          zoomWidth === null
            ? "flex h-full w-full items-center justify-center p-8"
            : "flex min-h-full min-w-full items-center justify-center"
        }
      >
        <img
          ref={image}
          src={src}
          alt={alt}
          onClick={toggle}
          data-zoomed={zoomWidth !== null || undefined}
          className={
            zoomWidth === null ? "max-h-full max-w-full cursor-zoom-in object-contain" : "max-w-none cursor-zoom-out"
          }
          style={zoomWidth === null ? undefined : { width: zoomWidth }}
        />
      </div>
    </div>,
    document.body,
  );
}
