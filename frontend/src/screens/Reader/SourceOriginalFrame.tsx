/**
 * The original web page in a frame that may run scripts but has no origin of its own, so the
 * page's content never acts as the service. The frame script inside paints the highlights and
 * reports selections and clicks back over a private port (see lib/reading/frame-link.ts).
 */
import { useEffect, useImperativeHandle, useRef, type Ref } from "react";
import type { Anchor, PaintHighlight } from "../../lib/reading/anchoring";
import { linkFrame, type FrameLink } from "../../lib/reading/frame-link";
import type { FrameHeading, FrameMessage, FrameRect, PageMessage } from "../../lib/reading/frame-protocol";
import type { Spot } from "./ReaderCards";

export interface OriginalFrameHandle {
  send(message: PageMessage): void;
}

export interface SourceOriginalFrameProps {
  ref?: Ref<OriginalFrameHandle>;
  src: string;
  title: string;
  highlights: PaintHighlight[];
  activeId: string | null;
  /** Each highlight's top in the frame's document, and how far that document is scrolled. */
  onTops: (tops: Record<string, number>, scrollTop: number) => void;
  /** The frame's document scrolled (reported a few times a second at most). */
  onScrolled?: (scrollTop: number) => void;
  onSelection: (anchor: Anchor | null, spot?: Spot) => void;
  onMarkClick: (id: string, spot: Spot) => void;
  /** The frame was scrolled or pressed: an open card closes. */
  onDismiss: () => void;
  onHeadings: (headings: FrameHeading[]) => void;
  onActiveHeading: (index: number) => void;
}

export const ORIGINAL_FRAME_SANDBOX = "allow-scripts allow-popups allow-popups-to-escape-sandbox";

export function SourceOriginalFrame({
  ref,
  src,
  title,
  highlights,
  activeId,
  onTops,
  onScrolled,
  onSelection,
  onMarkClick,
  onDismiss,
  onHeadings,
  onActiveHeading,
}: SourceOriginalFrameProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  const link = useRef<FrameLink | null>(null);
  const handlers = useRef({ onTops, onScrolled, onSelection, onMarkClick, onDismiss, onHeadings, onActiveHeading });
  handlers.current = { onTops, onScrolled, onSelection, onMarkClick, onDismiss, onHeadings, onActiveHeading };
  const painting = useRef({ highlights, activeId });
  painting.current = { highlights, activeId };

  useImperativeHandle(ref, () => ({ send: (message) => link.current?.send(message) }), []);

  useEffect(() => {
    const element = frame.current;
    if (!element) return;
    // A frame rect is in the frame's own coordinates; the page adds where the frame sits.
    const onPage = (rect: FrameRect): Spot => {
      const box = element.getBoundingClientRect();
      return { centerX: box.left + rect.centerX, top: box.top + rect.top };
    };
    const onMessage = (message: FrameMessage) => {
      const h = handlers.current;
      switch (message.type) {
        case "mark-tops":
          h.onTops(message.tops ?? {}, Number(message.scrollTop) || 0);
          break;
        case "selection":
          h.onSelection(message.anchor, onPage(message.rect));
          break;
        case "selection-cleared":
          h.onSelection(null);
          break;
        case "mark-click":
          h.onMarkClick(message.id, onPage(message.rect));
          break;
        case "headings":
          h.onHeadings(Array.isArray(message.headings) ? message.headings : []);
          break;
        case "active-heading":
          h.onActiveHeading(Number(message.index) || 0);
          break;
        case "scroll":
          h.onScrolled?.(Number(message.scrollTop) || 0);
          h.onDismiss();
          break;
        case "pointerdown":
          h.onDismiss();
          break;
        default:
          break;
      }
    };
    const made = linkFrame(element, onMessage);
    link.current = made;
    made.send({ type: "paint", marks: painting.current.highlights, activeId: painting.current.activeId });
    return () => {
      made.close();
      link.current = null;
    };
  }, [src]);

  useEffect(() => {
    link.current?.send({ type: "paint", marks: highlights, activeId: painting.current.activeId });
  }, [highlights]);

  useEffect(() => {
    link.current?.send({ type: "active", id: activeId });
  }, [activeId]);

  return (
    <iframe
      ref={frame}
      data-component="SourceOriginalFrame"
      src={src}
      title={title}
      sandbox={ORIGINAL_FRAME_SANDBOX}
      referrerPolicy="no-referrer-when-downgrade"
      className="h-[80vh] w-full rounded-lg border border-(--color-border-subtle) bg-white"
    />
  );
}
