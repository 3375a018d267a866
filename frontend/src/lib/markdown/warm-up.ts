/**
 * The Markdown view's first use compiles the parser, the mathematics typesetter and the
 * highlighter's grammars, which alone would take a few hundred milliseconds in the frame that
 * shows the first message. The warm-up does that work ahead, one small step per idle moment.
 */
import { codeBlockMap, elementMap } from "./element-maps";
import { registerLanguages } from "./languages";
import { rendererFor } from "./renderer";

const SAMPLES = [
  "Some *emphasis*, **strong** text, `code` and a [link](https://example.com).\n\n- one\n- two\n\n1. first",
  "```python\ndef total(values):\n    return sum(values)\n```",
  "| a | b |\n| - | - |\n| ~~x~~ | www.example.com |\n\n- [ ] task",
  "Inline $x^2 + y_1$ and\n\n$$\\frac{a}{b} = \\sqrt{c}$$",
];

let warm: Promise<void> | null = null;

/** Starts the warm-up (once); resolves when it is done. Without idle callbacks it does nothing. */
export function warmUpMarkdown(): Promise<void> {
  if (warm) return warm;
  if (typeof requestIdleCallback !== "function") return (warm = Promise.resolve());
  const steps: Array<() => boolean> = [
    () => registerLanguages(4),
    ...SAMPLES.map((text) => () => {
      rendererFor(elementMap("chat", codeBlockMap("markdown.code"), undefined), undefined, undefined).warm(text);
      return true;
    }),
  ];
  warm = new Promise((resolve) => {
    const next = () =>
      requestIdleCallback(() => {
        if (steps[0]!()) steps.shift();
        if (steps.length > 0) next();
        else resolve();
      });
    next();
  });
  return warm;
}
