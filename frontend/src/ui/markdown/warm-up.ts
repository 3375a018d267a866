/**
 * The Markdown view's first use compiles the parser, the mathematics typesetter and the
 * highlighter's grammars, which alone would take a few hundred milliseconds in the frame that
 * shows the first message. The warm-up does that work ahead, one small step per idle moment.
 */
import { createElement, type ComponentType } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { whenIdle } from "../../lib/shared/idle";
import { codeBlockMap, elementMap } from "./element-maps";
import { registerLanguages } from "./languages";
import { LiveTextContext } from "./live-text";
import { markdownStats, rendererFor } from "./renderer";

const SAMPLES = [
  "Some *emphasis*, **strong** text, `code` and a [link](https://example.com).\n\n- one\n- two\n\n1. first",
  "```python\ndef total(values):\n    return sum(values)\n```",
  "| a | b |\n| - | - |\n| ~~x~~ | www.example.com |\n\n- [ ] task",
  "Inline $x^2 + y_1$ and\n\n$$\\frac{a}{b} = \\sqrt{c}$$",
];

/** The Markdown view, handed in by its own module (which this one must not import). */
export type MarkdownView = ComponentType<{ highlightCodeBlocks: boolean; children: string }>;

let warm: Promise<void> | null = null;
let sample: { root: Root; host: HTMLElement } | null = null;

/**
 * Renders a sample into the page, out of sight, so the view's own components, the highlighter
 * and the fonts of code and mathematics are ready too. Live text is not cached, and this
 * rendering is left out of the parse count. One sample a step: all of them at once took one
 * frame of about 190 ms in WebKitGTK.
 */
function mountSample(view: MarkdownView, text: string) {
  unmountSample();
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.style.cssText = "position:absolute;left:-10000px;top:0;width:600px;visibility:hidden;pointer-events:none";
  document.body.append(host);
  const root = createRoot(host);
  const parses = markdownStats.parses;
  flushSync(() =>
    root.render(
      createElement(
        LiveTextContext.Provider,
        { value: true },
        createElement(view, { highlightCodeBlocks: true, children: text }),
      ),
    ),
  );
  markdownStats.parses = parses;
  // Lay it out now, while the page is idle.
  void host.offsetHeight;
  sample = { root, host };
}

function unmountSample() {
  if (!sample) return;
  sample.root.unmount();
  sample.host.remove();
  sample = null;
}

/**
 * Starts the warm-up (once), rendering the samples with `view`; resolves when it is done.
 */
export function warmUpMarkdown(view: MarkdownView): Promise<void> {
  if (warm) return warm;
  const steps: Array<() => boolean> = [
    () => registerLanguages(4),
    ...SAMPLES.map((text) => () => {
      rendererFor(elementMap("chat", codeBlockMap("markdown.code"), undefined), undefined, undefined).warm(text);
      return true;
    }),
    ...SAMPLES.map((text) => () => {
      mountSample(view, text);
      return true;
    }),
    () => {
      unmountSample();
      return true;
    },
  ];
  warm = new Promise((resolve) => {
    const next = () =>
      whenIdle(() => {
        if (steps[0]!()) steps.shift();
        if (steps.length > 0) next();
        else resolve();
      });
    next();
  });
  return warm;
}
