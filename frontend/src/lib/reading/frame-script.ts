/**
 * The reader's script inside the original web page shown in a frame (served as the plain file
 * /reader-frame.js). It paints the reader's highlights over the page, reports the page's
 * headings, selections, mark positions and scrolling, and keeps the page's links from moving the
 * frame. It talks to the reader over the port the reader hands it (see frame-protocol.ts).
 */
import {
  anchorFor,
  marksOf,
  paintHighlights,
  selectionToOffsets,
  setActiveMarks,
  textWalk,
  type PaintHighlight,
} from "./anchoring";
import { fromFrame, pageMessage, type FrameMessage, type FrameRect, type PageMessage } from "./frame-protocol";
import { ACTIVE_LINE, activeHeading, headingLevels } from "./headings";

const PAINTING_CLASS = "orrivale-reader-mark";
const STYLE_ID = "orrivale-reader-frame-styles";
const SCROLL_REPORT_MS = 100;
const REVEAL_CLICK_MS = 350;
const HEADING_EXCLUDED = "d-byline, d-contents, nav, header, footer, distill-header, distill-footer";

// The one property each kind sets; the rule for all marks reads it.
const MARK_BG = "--orrivale-mark-bg" as const;

const STYLES = `
mark.${PAINTING_CLASS} {
  ${MARK_BG}: transparent;
  background: var(${MARK_BG});
  color: inherit;
  border-radius: 2px;
  padding: 1px 0;
  box-decoration-break: clone;
  -webkit-box-decoration-break: clone;
  cursor: pointer;
  transition: filter 0.12s ease;
}
mark.${PAINTING_CLASS}.kind-pelloch { ${MARK_BG}: color-mix(in srgb, #00008b 15%, transparent); }
mark.${PAINTING_CLASS}.kind-pelloch.opened {
  ${MARK_BG}: color-mix(in srgb, #00008b 7%, transparent);
  text-decoration: underline dashed color-mix(in srgb, #00008b 55%, transparent);
}
mark.${PAINTING_CLASS}.kind-mine { ${MARK_BG}: color-mix(in srgb, #f59e0b 26%, transparent); }
mark.${PAINTING_CLASS}.kind-community { ${MARK_BG}: color-mix(in srgb, #14b8a6 22%, transparent); }
mark.${PAINTING_CLASS}.kind-public { ${MARK_BG}: color-mix(in srgb, #a855f7 16%, transparent); }
mark.${PAINTING_CLASS}.active { filter: brightness(0.94) saturate(1.1); }
`;

function start(): void {
  let port: MessagePort | null = null;
  let highlights: PaintHighlight[] = [];
  let scrollTimer: ReturnType<typeof setTimeout> | null = null;
  let selectionShown = false;

  const post = (message: FrameMessage) => port?.postMessage(fromFrame(message));

  if (!document.getElementById(STYLE_ID)) {
    const style = document.createElement("style");
    style.id = STYLE_ID;
    style.textContent = STYLES;
    document.head.appendChild(style);
  }

  const rectOf = (box: DOMRect): FrameRect => ({ centerX: box.left + box.width / 2, top: box.top });

  function headingElements(): HTMLElement[] {
    return Array.from(document.querySelectorAll<HTMLElement>("h2, h3, h4")).filter(
      (h) => (h.textContent ?? "").trim() !== "" && !h.closest(HEADING_EXCLUDED) && h.getClientRects().length > 0,
    );
  }

  function sendHeadings(): void {
    const elements = headingElements();
    const levels = headingLevels(elements.map((h) => Number(h.tagName.slice(1))));
    post({
      type: "headings",
      headings: elements.map((h, i) => ({
        text: (h.textContent ?? "").replace(/\s+/g, " ").trim(),
        level: levels[i]!,
      })),
    });
    sendActiveHeading(elements);
  }

  function sendActiveHeading(elements = headingElements()): void {
    const tops = elements.map((h) => h.getBoundingClientRect().top);
    post({ type: "active-heading", index: activeHeading(tops, window.innerHeight * ACTIVE_LINE) });
  }

  function sendMarkTops(): void {
    const tops: Record<string, number> = {};
    for (const h of highlights) {
      const [first] = marksOf(document.body, PAINTING_CLASS, h.id);
      if (first) tops[h.id] = first.getBoundingClientRect().top + window.scrollY;
    }
    post({ type: "mark-tops", tops, scrollTop: window.scrollY });
  }

  function checkSelection(): void {
    const selection = document.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) {
      if (selectionShown) post({ type: "selection-cleared" });
      selectionShown = false;
      return;
    }
    const range = selection.getRangeAt(0);
    const walk = textWalk(document.body);
    const offsets = selectionToOffsets(document.body, range, walk);
    if (!offsets) return;
    selectionShown = true;
    post({ type: "selection", anchor: anchorFor(walk.text, offsets), rect: rectOf(range.getBoundingClientRect()) });
  }

  function onPageMessage(message: PageMessage): void {
    switch (message.type) {
      case "paint":
        highlights = Array.isArray(message.marks) ? message.marks : [];
        paintHighlights(
          document.body,
          highlights,
          { paintingClass: PAINTING_CLASS, kindClass: (k) => `kind-${k}` },
          message.activeId,
        );
        sendMarkTops();
        break;
      case "active":
        setActiveMarks(document.body, PAINTING_CLASS, message.id);
        break;
      case "scroll-to-heading": {
        const heading = headingElements()[message.index];
        if (!heading) break;
        heading.style.scrollMarginTop = `${Number(message.scrollMarginTop) || 0}px`;
        heading.scrollIntoView({ behavior: "smooth", block: "start" });
        break;
      }
      case "reveal-mark": {
        const [first] = marksOf(document.body, PAINTING_CLASS, message.id);
        if (!first) break;
        first.scrollIntoView({ behavior: "smooth", block: "center" });
        setTimeout(
          () => post({ type: "mark-click", id: message.id, rect: rectOf(first.getBoundingClientRect()) }),
          REVEAL_CLICK_MS,
        );
        break;
      }
      case "clear-selection":
        document.getSelection()?.removeAllRanges();
        selectionShown = false;
        break;
      default:
        break;
    }
  }

  // Only the reader that embeds this page hands over the port, once.
  window.addEventListener("message", (event) => {
    if (port || event.source !== window.parent || window.parent === window) return;
    const message = pageMessage(event.data);
    const given = event.ports[0];
    if (message?.type !== "connect" || !given) return;
    port = given;
    port.onmessage = (e) => {
      const next = pageMessage(e.data);
      if (next) onPageMessage(next);
    };
    sendHeadings();
    sendMarkTops();
  });

  document.addEventListener(
    "click",
    (event) => {
      const selection = document.getSelection();
      if (selection && !selection.isCollapsed) return;
      const target = event.target instanceof Element ? event.target : null;
      const mark = target?.closest<HTMLElement>(`mark.${PAINTING_CLASS}`);
      if (mark) {
        event.preventDefault();
        event.stopPropagation();
        post({
          type: "mark-click",
          id: mark.getAttribute("data-reader-id") ?? "",
          rect: rectOf(mark.getBoundingClientRect()),
        });
        return;
      }
      const link = target?.closest<HTMLAnchorElement>("a[href]");
      if (!link) return;
      event.preventDefault();
      const href = link.getAttribute("href") ?? "";
      if (href.startsWith("#")) {
        let id = href.slice(1);
        try {
          id = decodeURIComponent(id);
        } catch {
          /* the raw id */
        }
        document.getElementById(id)?.scrollIntoView({ behavior: "smooth" });
        return;
      }
      window.open(link.href, "_blank", "noopener,noreferrer");
    },
    true,
  );
  document.addEventListener("pointerdown", () => post({ type: "pointerdown" }), true);
  document.addEventListener("mouseup", () => setTimeout(checkSelection, 0));
  document.addEventListener("keyup", () => setTimeout(checkSelection, 0));
  document.addEventListener("selectionchange", () => {
    const selection = document.getSelection();
    if ((!selection || selection.isCollapsed) && selectionShown) checkSelection();
  });
  window.addEventListener(
    "scroll",
    () => {
      if (scrollTimer) return;
      scrollTimer = setTimeout(() => {
        scrollTimer = null;
        post({ type: "scroll", scrollTop: window.scrollY });
        sendActiveHeading();
      }, SCROLL_REPORT_MS);
    },
    { passive: true },
  );
  window.addEventListener("resize", sendMarkTops);
  window.addEventListener("load", () => {
    sendHeadings();
    sendMarkTops();
  });

  // The one message that goes out before the port exists: it carries nothing but the tag.
  if (window.parent !== window) window.parent.postMessage(fromFrame({ type: "ready" }), "*");
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
else start();
