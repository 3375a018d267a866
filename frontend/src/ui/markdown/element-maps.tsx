/**
 * The element maps of the three Markdown variants and of highlighted code blocks, and the cache
 * that merges them with a caller's overrides (one merged map per combination, so the renderers
 * keyed by the map keep their caches).
 */
import { Children, isValidElement, type ComponentProps, type ReactNode } from "react";
import type { Components, ExtraProps } from "react-markdown";
import { CustomLink } from "../CustomLink";
import { servicePictureUrl } from "../../lib/core/links";
import { CodeSnippet } from "./CodeSnippet";
import { parseReferenceLink, referenceLabel, referenceRoute } from "./references";

export type MarkdownVariant = "chat" | "article" | "inline";

type AnchorProps = ComponentProps<"a"> & ExtraProps;
type CodeProps = ComponentProps<"code"> & ExtraProps;

/** A link: a reference becomes a link to its route (or its label, for a widget), others a CustomLink. */
export function MarkdownLink({ href, children, node: _node, ...rest }: AnchorProps) {
  const target = href ?? "";
  const reference = parseReferenceLink(target);
  if (reference) {
    const route = referenceRoute(reference.type, reference.id);
    if (!route) {
      return (
        <span data-component="MarkdownReference" data-reference-type={reference.type}>
          {children ?? referenceLabel(reference.type)}
        </span>
      );
    }
    return (
      <CustomLink
        href={route}
        data-component="MarkdownReference"
        data-reference-type={reference.type}
        data-affordance-id={`markdown.link.${route}`}
        data-affordance-action="click"
        className="underline underline-offset-2"
      >
        {children}
      </CustomLink>
    );
  }
  if (!target) return <span>{children}</span>;
  return (
    <CustomLink
      {...rest}
      href={target}
      data-affordance-id={`markdown.link.${target.startsWith("#") ? "fragment" : target}`}
      data-affordance-action="click"
      className="underline underline-offset-2"
    >
      {children}
    </CustomLink>
  );
}

/** Inline code: a bordered chip. */
function InlineCode({ children, className }: CodeProps) {
  return (
    <code
      className={`rounded border border-[var(--color-border-default)] px-1 py-px font-[family-name:var(--font-mono)] text-[0.875em] ${className ?? ""}`}
    >
      {children}
    </code>
  );
}

const contentOnly = ({ children }: { children?: ReactNode }) => <>{children}</>;

type ImageProps = ComponentProps<"img"> & ExtraProps;

/** A picture, only from where service text may load one; elsewhere its description stands in. */
function ServicePicture({ src, alt, title, style }: ImageProps) {
  const url = servicePictureUrl(src);
  if (!url) return alt ? <span data-picture-refused="">{alt}</span> : null;
  return <img src={url} alt={alt ?? ""} title={title} loading="lazy" style={style} />;
}

const chat: Components = {
  a: MarkdownLink,
  img: ServicePicture,
  p: ({ children }) => <p className="my-1.5 first:mt-0 last:mb-0">{children}</p>,
  ul: ({ children }) => <ul className="my-1.5 list-disc pl-5">{children}</ul>,
  ol: ({ children, start }) => (
    <ol start={start} className="my-1.5 list-decimal pl-5">
      {children}
    </ol>
  ),
  li: ({ children }) => <li className="my-0.5">{children}</li>,
  strong: ({ children }) => <strong className="font-semibold">{children}</strong>,
  code: InlineCode,
  table: ({ children }) => (
    <div className="my-2 overflow-x-auto rounded border border-[var(--color-border-default)]">
      <table className="w-full border-collapse">{children}</table>
    </div>
  ),
  th: ({ children, style }) => (
    <th style={style} className="type-eyebrow px-2 py-1 text-left">
      {children}
    </th>
  ),
  td: ({ children, style }) => (
    <td style={style} className="border-t border-[var(--color-border-subtle)] px-2 py-1">
      {children}
    </td>
  ),
};

/** A paragraph that holds only an image renders the image alone (a figure cannot sit in a p). */
function ArticleParagraph({ children }: { children?: ReactNode }) {
  const items = Children.toArray(children).filter((c) => !(typeof c === "string" && c.trim() === ""));
  const onlyImage =
    items.length === 1 &&
    isValidElement(items[0]) &&
    (items[0].props as { node?: { tagName?: string } }).node?.tagName === "img";
  if (onlyImage) return <>{children}</>;
  return <p className="type-body-lg my-3">{children}</p>;
}

const article: Components = {
  ...chat,
  // A heading keeps the id a step gave it (a converted document's link targets).
  h1: ({ children, id }) => (
    <h2 id={id} className="type-heading-lg mt-6 mb-2">
      {children}
    </h2>
  ),
  h2: ({ children, id }) => (
    <h3 id={id} className="type-heading-md mt-5 mb-2">
      {children}
    </h3>
  ),
  h3: ({ children, id }) => (
    <h4 id={id} className="type-heading-sm mt-4 mb-1.5">
      {children}
    </h4>
  ),
  p: ArticleParagraph,
  img: ({ src, alt, title }) =>
    servicePictureUrl(src) ? (
      <figure className="my-4">
        <ServicePicture src={src} alt={alt} title={title} style={{ maxHeight: "75vh" }} />
        {(title || alt) && <figcaption className="type-meta-md mt-1 opacity-75">{title || alt}</figcaption>}
      </figure>
    ) : (
      <ServicePicture src={src} alt={alt} />
    ),
  ul: ({ children }) => <ul className="my-3 list-disc pl-6">{children}</ul>,
  ol: ({ children, start }) => (
    <ol start={start} className="my-3 list-decimal pl-6">
      {children}
    </ol>
  ),
  li: ({ children }) => <li className="my-1">{children}</li>,
  table: ({ children }) => (
    <div className="my-4 overflow-x-auto rounded border border-[var(--color-border-default)]">
      <table className="w-full border-collapse">{children}</table>
    </div>
  ),
};

const inline: Components = {
  ...chat,
  p: contentOnly,
  h1: contentOnly,
  h2: contentOnly,
  h3: contentOnly,
  h4: contentOnly,
  h5: contentOnly,
  h6: contentOnly,
  ul: contentOnly,
  ol: contentOnly,
  li: contentOnly,
  blockquote: contentOnly,
};

export const VARIANT_MAPS: Record<MarkdownVariant, Components> = { chat, article, inline };

/** The text of a code element's children (the parser gives it as strings). */
function codeText(children: ReactNode): string {
  return Children.toArray(children)
    .map((c) => (typeof c === "string" || typeof c === "number" ? String(c) : ""))
    .join("");
}

function makeCodeMap(affordanceId: string): Components {
  return {
    pre: contentOnly,
    code: (props: CodeProps) => {
      const { children, className, node } = props;
      const text = codeText(children);
      const start = node?.position?.start;
      const end = node?.position?.end;
      const isBlock =
        /(^|\s)language-/.test(className ?? "") ||
        text.endsWith("\n") ||
        (start !== undefined && end !== undefined && end.line > start.line);
      if (!isBlock) return <InlineCode {...props} />;
      const language = /(?:^|\s)language-(\S+)/.exec(className ?? "")?.[1];
      return (
        <CodeSnippet
          code={text.endsWith("\n") ? text.slice(0, -1) : text}
          language={language}
          affordanceId={`${affordanceId}.${start?.offset ?? 0}.copy`}
        />
      );
    },
  };
}

const MAX_CODE_MAPS = 50;
const codeMaps = new Map<string, Components>();

/** The code-block map of one affordance id, from a cache of the 50 most recent. */
export function codeBlockMap(affordanceId: string): Components {
  const cached = codeMaps.get(affordanceId);
  if (cached) {
    codeMaps.delete(affordanceId);
    codeMaps.set(affordanceId, cached);
    return cached;
  }
  const made = makeCodeMap(affordanceId);
  codeMaps.set(affordanceId, made);
  if (codeMaps.size > MAX_CODE_MAPS) codeMaps.delete(codeMaps.keys().next().value!);
  return made;
}

const NO_OVERRIDES: Components = {};
const NO_CODE: Components = {};
const merged = new WeakMap<Components, WeakMap<Components, WeakMap<Components, Components>>>();

/** The variant's map with the code map and the overrides over it; the same object for the same three. */
export function elementMap(
  variant: MarkdownVariant,
  codeMap: Components | null,
  overrides: Components | undefined,
): Components {
  const base = VARIANT_MAPS[variant];
  const code = codeMap ?? NO_CODE;
  const over = overrides ?? NO_OVERRIDES;
  let byCode = merged.get(base);
  if (!byCode) merged.set(base, (byCode = new WeakMap()));
  let byOverrides = byCode.get(code);
  if (!byOverrides) byCode.set(code, (byOverrides = new WeakMap()));
  let map = byOverrides.get(over);
  if (!map) byOverrides.set(over, (map = { ...base, ...code, ...over }));
  return map;
}
