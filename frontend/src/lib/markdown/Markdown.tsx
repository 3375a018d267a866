import "katex/dist/katex.min.css";
import type { Components, UrlTransform } from "react-markdown";
import { codeBlockMap, elementMap, type MarkdownVariant } from "./element-maps";
import { useIsLiveText } from "./live-text";
import { isPlainText, plainParagraphs } from "./plain-text";
import { rendererFor, type RemarkPlugins } from "./renderer";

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
  let body;
  if ((!remarkPlugins || remarkPlugins.length === 0) && isPlainText(text)) {
    const Paragraph = (map.p ?? "p") as "p";
    const paragraphs = plainParagraphs(text);
    body = paragraphs.map((paragraph, i) => (
      <span key={i} style={{ display: "contents" }}>
        {i > 0 && "\n"}
        <Paragraph>{paragraph}</Paragraph>
      </span>
    ));
  } else {
    body = rendererFor(map, remarkPlugins, urlTransform).render(text, live);
  }
  return (
    <Wrapper data-component={dataComponent} data-variant={variant} className={className}>
      {body}
    </Wrapper>
  );
}
