import "katex/dist/katex.min.css";
import { useEffect, useRef, useState, type ReactElement } from "react";
import { flushSync } from "react-dom";
import type { Components, UrlTransform } from "react-markdown";
import { codeBlockMap, elementMap, type MarkdownVariant } from "./element-maps";
import { useIsLiveText } from "./live-text";
import { isPlainText, plainParagraphs } from "./plain-text";
import { inlineParseAllowed, queueParse } from "./parse-queue";
import { rendererFor, type MarkdownRenderer, type RemarkPlugins } from "./renderer";
import { warmUpMarkdown } from "./warm-up";

void warmUpMarkdown();

export interface MarkdownProps {
  children: string | null | undefined;
  variant?: MarkdownVariant;
  /** Element overrides, merged over the variant's. Pass a stable object to keep the caches. */
  components?: Components;
  /** Extra remark plugins (none by default). Pass a stable list to keep the caches. */
  remarkPlugins?: RemarkPlugins;
  /** URL transform; the library's safe default when absent. */
  urlTransform?: UrlTransform;
  /** Highlighted code blocks with copy controls; on for "article" by default. */
  highlightCodeBlocks?: boolean;
  codeAffordanceId?: string;
  dataComponent?: string;
  className?: string;
}

/**
 * The one Markdown view of the interface: GitHub-flavoured Markdown with mathematics, links
 * through `CustomLink`, and optionally highlighted code. Raw HTML in the text shows as text, URLs
 * pass the safe transform, and mathematics renders without trust, so nothing in a message can run.
 */
export function Markdown({
  children,
  variant = "chat",
  components,
  remarkPlugins,
  urlTransform,
  highlightCodeBlocks,
  codeAffordanceId = "markdown.code",
  dataComponent = "Markdown",
  className,
}: MarkdownProps) {
  const live = useIsLiveText();
  const text = children ?? "";
  const highlight = highlightCodeBlocks ?? variant === "article";
  const map = elementMap(variant, highlight ? codeBlockMap(codeAffordanceId) : null, components);
  const Wrapper = variant === "inline" ? "span" : "div";
  const plain = (!remarkPlugins || remarkPlugins.length === 0) && isPlainText(text);
  const renderer = plain ? null : rendererFor(map, remarkPlugins, urlTransform);
  const [done, setDone] = useState<Done | null>(null);
  const ref = useRef<HTMLElement>(null);
  let element: ReactElement | null = null;
  if (renderer) {
    if (live) element = renderer.render(text, true);
    else if (done && done.renderer === renderer && done.text === text) element = done.element;
    else element = renderer.cached(text) ?? (inlineParseAllowed() ? renderer.render(text) : null);
  }
  const pending = renderer !== null && element === null;
  useEffect(() => {
    if (!pending || !renderer) return;
    return queueParse(() => {
      const made = renderer.render(text);
      // Rendered inside the queue's batch, so its frame budget counts the view's rendering too.
      return () => flushSync(() => setDone({ renderer, text, element: made }));
    }, ref.current);
  }, [pending, renderer, text]);
  let body;
  if (pending) {
    // Waiting for its parse: the bare text, only to take about its room.
    body = text;
  } else if (element === null) {
    const Paragraph = (map.p ?? "p") as "p";
    body = plainParagraphs(text).map((paragraph, i) => (
      <span key={i} style={{ display: "contents" }}>
        {i > 0 && "\n"}
        <Paragraph>{paragraph}</Paragraph>
      </span>
    ));
  } else {
    body = element;
  }
  return (
    <Wrapper
      ref={ref as never}
      data-component={dataComponent}
      data-variant={variant}
      className={className}
      {...(pending ? { "data-pending": "", "aria-busy": true, style: PENDING_STYLE } : {})}
    >
      {body}
    </Wrapper>
  );
}

interface Done {
  renderer: MarkdownRenderer;
  text: string;
  element: ReactElement;
}

// A text waiting for its parse keeps roughly its place but shows nothing, rather than flashing
// its raw markup; off screen it is not even laid out.
const PENDING_STYLE = {
  visibility: "hidden",
  whiteSpace: "pre-wrap",
  contentVisibility: "auto",
  containIntrinsicSize: "auto 4.5em",
} as const;
