/** A message that answers a quote: each quoted line after "> ", a blank line, then the text. */
export function withQuote(quote: string | null | undefined, text: string): { message: string; quoteUsed: boolean } {
  if (!quote || !text) return { message: text, quoteUsed: false };
  const quoted = quote
    .split("\n")
    .map((line) => `> ${line}`)
    .join("\n");
  return { message: `${quoted}\n\n${text}`, quoteUsed: true };
}
