import "katex/dist/katex.min.css";
import "./markdown.css";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import type { Components, UrlTransform } from "react-markdown";
import { codeBlockMap, elementMap, type MarkdownVariant } from "./element-maps";
import { useIsLiveText } from "./live-text";
import { isPlainText, plainParagraphs } from "./plain-text";
import { queueParse, renderNowAllowed, TEXT_SHOWN_EVENT, workNow, type TextWork } from "./parse-queue";
import { rendererFor, type MarkdownRenderer, type RemarkPlugins } from "./renderer";
import { warmUpMarkdown } from "./warm-up";

// The parser, the typesetter and the grammars warm up in idle moments from the time this view
// loads, so the first message does not pay for them.
void warmUpMarkdown(Markdown);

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
  const work: TextWork = renderer ? "parse" : "plain";
  // What the view committed last and what the queue made for it, so a view that shows its text
  // keeps showing it through later renders.
  const shown = useRef<Made | null>(null);
  const [queued, setQueued] = useState<Made | null>(null);
  const ref = useRef<HTMLElement>(null);
  const isFor = (made: Made | null): made is Made =>
    made !== null && made.map === map && made.renderer === renderer && made.text === text;
  const build = (): ReactNode => (renderer ? renderer.render(text) : plainBody(map, text));
  let body: ReactNode;
  if (live) body = renderer ? renderer.render(text, true) : plainBody(map, text);
  else if (isFor(queued)) body = queued.body;
  else if (isFor(shown.current)) body = shown.current.body;
  else body = renderer?.cached(text) ?? (renderNowAllowed(work) ? workNow(work, build) : null);
  const pending = body === null;
  // While a changed text waits, the view keeps showing its earlier one.
  const earlier = pending ? shown.current?.body : undefined;
  const hidden = pending && earlier === undefined;
  const waited = useRef(false);
  useLayoutEffect(() => {
    if (pending) {
      waited.current = true;
      return;
    }
    shown.current = { map, renderer, text, body };
    if (waited.current) {
      waited.current = false;
      ref.current?.dispatchEvent(new Event(TEXT_SHOWN_EVENT, { bubbles: true }));
    }
  });
  useEffect(() => {
    if (!pending) return;
    return queueParse(
      work,
      () => {
        const result = build();
        // Rendered inside the queue's batch, so its frame budget counts the view's rendering too.
        return () => flushSync(() => setQueued({ map, renderer, text, body: result }));
      },
      ref.current,
    );
    // `build` and `work` follow from these.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pending, map, renderer, text]);
  return (
    <Wrapper
      ref={ref as never}
      data-component={dataComponent}
      data-variant={variant}
      className={hidden ? (className ? `${className} orr-markdown-pending` : "orr-markdown-pending") : className}
      {...(pending ? { "data-pending": "", "aria-busy": true } : {})}
    >
      {/* A first text waiting for its turn: the bare text, only to take about its room. */}
      {hidden ? text : pending ? earlier : body}
    </Wrapper>
  );
}

function plainBody(map: Components, text: string): ReactNode {
  const Paragraph = (map.p ?? "p") as "p";
  return plainParagraphs(text).map((paragraph, i) => (
    <span key={i} style={{ display: "contents" }}>
      {i > 0 && "\n"}
      <Paragraph>{paragraph}</Paragraph>
    </span>
  ));
}

interface Made {
  map: Components;
  renderer: MarkdownRenderer | null;
  text: string;
  body: ReactNode;
}
