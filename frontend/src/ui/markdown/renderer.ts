/**
 * Markdown renderers with their text caches. A renderer is one (element map, plugin list, URL
 * transform) and keeps the elements of the 400 texts it rendered last, so a chat screen that
 * renders the same messages again parses none of them.
 */
import type { ReactElement } from "react";
import renderMarkdown, { type Components, type Options, type UrlTransform } from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { prepareMath } from "./prepare-math";

export type RemarkPlugins = NonNullable<Options["remarkPlugins"]>;

export const TEXT_CACHE_SIZE = 400;

/** How many texts went through the parser; read by tests and the benchmark. */
export const markdownStats = { parses: 0 };

// KaTeX stays untrusted: \href, \url and the HTML extensions render as text, never as markup.
const REHYPE_PLUGINS: NonNullable<Options["rehypePlugins"]> = [
  [rehypeKatex, { trust: false, throwOnError: false, strict: "ignore" }],
];

export class MarkdownRenderer {
  private readonly cache = new Map<string, ReactElement>();
  private readonly options: Options;

  constructor(components: Components, remarkPlugins: RemarkPlugins, urlTransform: UrlTransform | undefined) {
    this.options = {
      components,
      remarkPlugins: [remarkGfm, remarkMath, ...remarkPlugins],
      rehypePlugins: REHYPE_PLUGINS,
      ...(urlTransform ? { urlTransform } : {}),
    };
  }

  /** The cached rendering of `text`, if there is one (and it counts as used). */
  cached(text: string): ReactElement | undefined {
    const hit = this.cache.get(text);
    if (hit) {
      this.cache.delete(text);
      this.cache.set(text, hit);
    }
    return hit;
  }

  /** Renders `text` once, neither cached nor counted, so that the code it runs is compiled. */
  warm(text: string): void {
    renderMarkdown({ ...this.options, children: prepareMath(text) });
  }

  /** The rendered text; from the cache unless `live` (text still arriving is never cached). */
  render(text: string, live = false): ReactElement {
    if (!live) {
      const hit = this.cached(text);
      if (hit) return hit;
    }
    markdownStats.parses += 1;
    const element = renderMarkdown({ ...this.options, children: prepareMath(text) });
    if (!live) {
      this.cache.set(text, element);
      if (this.cache.size > TEXT_CACHE_SIZE) this.cache.delete(this.cache.keys().next().value!);
    }
    return element;
  }
}

const NO_PLUGINS: RemarkPlugins = [];
const DEFAULT_TRANSFORM = Symbol("default URL transform");
const renderers = new WeakMap<Components, WeakMap<RemarkPlugins, Map<UrlTransform | symbol, MarkdownRenderer>>>();

/** The renderer of one combination, made once. */
export function rendererFor(
  components: Components,
  remarkPlugins: RemarkPlugins | undefined,
  urlTransform: UrlTransform | undefined,
): MarkdownRenderer {
  const plugins = remarkPlugins && remarkPlugins.length > 0 ? remarkPlugins : NO_PLUGINS;
  let byPlugins = renderers.get(components);
  if (!byPlugins) renderers.set(components, (byPlugins = new WeakMap()));
  let byTransform = byPlugins.get(plugins);
  if (!byTransform) byPlugins.set(plugins, (byTransform = new Map()));
  const key = urlTransform ?? DEFAULT_TRANSFORM;
  let renderer = byTransform.get(key);
  if (!renderer) byTransform.set(key, (renderer = new MarkdownRenderer(components, plugins, urlTransform)));
  return renderer;
}
