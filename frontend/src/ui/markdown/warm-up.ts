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

// Small samples, each bringing one new thing to lay out (a face of the text's font, code, a list's
// markers, a table, the mathematics fonts): the first layout of each costs WebKitGTK 10-30 ms, and
// one sample a step keeps every step inside a frame.
const SAMPLES = [
  "Some text.",
  "Some *emphasis*.",
  "Some **strong** text.",
  "Some ***both***.",
  "Some `code`.",
  "A [link](https://example.com).",
  "- one\n- two",
  "1. first",
  "```python\ndef total(values):\n    return sum(values)\n```",
  "| a | b |\n| - | - |\n| ~~x~~ | www.example.com |",
  "- [ ] task",
  "Inline $x$.",
  "Inline $1 + 2$.",
  "Inline $x^2 + y_1$.",
  "$$\\frac{a}{b}$$",
  "$$\\sqrt{c}$$",
];

// The mathematics fonts most formulas use, fetched and read ahead in steps of their own.
const MATH_FONTS = ["16px KaTeX_Main", "italic 16px KaTeX_Math"];

/** The Markdown view, handed in by its own module (which this one must not import). */
export type MarkdownView = ComponentType<{ highlightCodeBlocks: boolean; children: string }>;

let warm: Promise<void> | null = null;
let sample: { root: Root; host: HTMLElement } | null = null;

/**
 * Renders a sample into the page, out of sight, so the view's own components, the highlighter
 * and the fonts of code and mathematics are ready too. Live text is not cached, and this
 * rendering is left out of the parse count.
 */
function mountSample(view: MarkdownView, text: string) {
  if (!sample) {
    const host = document.createElement("div");
    host.setAttribute("aria-hidden", "true");
    // One contained box for every sample, so laying one out never lays out the page around it
    // (a long conversation may be open by then).
    host.style.cssText =
      "position:absolute;left:-10000px;top:0;width:600px;height:400px;overflow:hidden;contain:strict;visibility:hidden;pointer-events:none";
    document.body.append(host);
    sample = { root: createRoot(host), host };
  }
  const { root, host } = sample;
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
  const parse = (text: string) => () => {
    rendererFor(elementMap("chat", codeBlockMap("markdown.code"), undefined), undefined, undefined).warm(text);
    return true;
  };
  const mount = (text: string) => () => {
    mountSample(view, text);
    return true;
  };
  // Each sample is parsed, then shown, in order: what most messages use is ready first. The
  // highlighter's grammars come before the first code block, the mathematics fonts before the
  // first formula.
  const steps: Array<() => boolean> = [];
  let mathFonts = false;
  for (const text of SAMPLES) {
    if (text.startsWith("```")) steps.push(() => registerLanguages(4));
    if (!mathFonts && text.includes("$")) {
      mathFonts = true;
      for (const font of MATH_FONTS)
        steps.push(() => {
          void document.fonts?.load(font).catch(() => undefined);
          return true;
        });
    }
    steps.push(parse(text), mount(text));
  }
  steps.push(() => {
    unmountSample();
    return true;
  });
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
