/**
 * The converted text as an article, with the highlights painted into it. The Markdown subtree is
 * memoised on its text, so nothing the reader re-renders (notes reloaded, a card opened) ever
 * reconciles the nodes that painting split; a changed text mounts a new subtree instead. Marks
 * are painted again when the highlights change or the subtree's own content changes.
 */
import { memo, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { defaultUrlTransform } from "react-markdown";
import { paintHighlights, setActiveMarks, type PaintHighlight } from "../../lib/reading/anchoring";
import { remarkPdfBlockLinks } from "../../lib/reading/block-links";
import { remarkRawTags } from "../../lib/reading/raw-tags";
import { Markdown } from "../../ui/markdown";

export const READER_MARK = "reader-mark";
export const READER_STYLE = { paintingClass: READER_MARK, kindClass: (kind: string) => `reader-mark-${kind}` };

/** Links resolved against an http(s) source address, then through the renderer's safe transform. */
function sourceLinks(source: string | null): (url: string) => string {
  let base: URL | null = null;
  try {
    base = source ? new URL(source) : null;
    if (base && base.protocol !== "https:" && base.protocol !== "http:") base = null;
  } catch {
    base = null;
  }
  return (url) => {
    if (url.startsWith("#") || /^data:image\//i.test(url)) return url;
    let resolved = url;
    if (base) {
      try {
        resolved = new URL(url, base).href;
      } catch {
        resolved = url;
      }
    }
    return defaultUrlTransform(resolved);
  };
}

const READER_PLUGINS = [remarkRawTags];
/** Text converted from a PDF also gets its contents' block links repaired. */
const PDF_PLUGINS = [remarkRawTags, remarkPdfBlockLinks];

const ArticleBody = memo(function ArticleBody({
  markdown,
  source,
  fromPdf,
}: {
  markdown: string;
  source: string | null;
  fromPdf: boolean;
}) {
  const transform = useMemo(() => sourceLinks(source), [source]);
  return (
    <Markdown
      variant="article"
      dataComponent="ReaderArticle"
      urlTransform={transform}
      remarkPlugins={fromPdf ? PDF_PLUGINS : READER_PLUGINS}
    >
      {markdown}
    </Markdown>
  );
});

export interface PaintedAreaProps {
  highlights: PaintHighlight[];
  activeId: string | null;
  /** Called after each painting with the top of each painted highlight in the element. */
  onTops: (tops: Record<string, number>) => void;
}

/**
 * Paints highlights into an element whose content is not React's to reconcile again: after the
 * highlights change, and whenever the content itself changes (a parse that finished, a PDF
 * page's text layer drawn). Our own painting's changes are not taken for content changes.
 */
export function usePainting(
  root: React.RefObject<HTMLElement | null>,
  { highlights, activeId, onTops }: PaintedAreaProps,
) {
  const latest = useRef({ highlights, activeId, onTops });
  latest.current = { highlights, activeId, onTops };
  const repaint = useRef<() => void>(() => undefined);

  useLayoutEffect(() => {
    const element = root.current;
    if (!element) return;
    let frame = 0;
    let observer: MutationObserver | null = null;
    const paint = () => {
      frame = 0;
      const { highlights: now, activeId: active, onTops: report } = latest.current;
      const marks = paintHighlights(element, now, READER_STYLE, active);
      observer?.takeRecords();
      const origin = element.getBoundingClientRect().top;
      const tops: Record<string, number> = {};
      for (const [id, list] of marks) tops[id] = list[0]!.getBoundingClientRect().top - origin;
      report(tops);
    };
    repaint.current = paint;
    observer = new MutationObserver(() => {
      if (!frame) frame = requestAnimationFrame(paint);
    });
    observer.observe(element, { childList: true, subtree: true, characterData: true });
    // A narrower or wider column moves the marks: their tops are measured again.
    const resized = new ResizeObserver(() => {
      if (!frame) frame = requestAnimationFrame(paint);
    });
    resized.observe(element);
    paint();
    return () => {
      resized.disconnect();
      observer?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [root]);

  useLayoutEffect(() => {
    repaint.current();
  }, [highlights]);

  useEffect(() => {
    if (root.current) setActiveMarks(root.current, READER_MARK, activeId);
  }, [root, activeId]);
}

export function ReaderArticle({
  markdown,
  source,
  fromPdf,
  contentRef,
  ...painting
}: PaintedAreaProps & {
  markdown: string;
  source: string | null;
  fromPdf: boolean;
  contentRef: React.RefObject<HTMLDivElement | null>;
}) {
  usePainting(contentRef, painting);
  return (
    <div ref={contentRef} data-part="reader-text">
      <ArticleBody markdown={markdown} source={source} fromPdf={fromPdf} />
    </div>
  );
}
