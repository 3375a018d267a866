/**
 * Makes model-written mathematics render reliably before the Markdown parser sees it: control
 * characters that a JSON decoder made of LaTeX commands become their escapes again, a single
 * dollar that opens no formula is escaped (so "$5 or $10" stays two prices, also before a formula),
 * the \[ \] and \( \)
 * delimiters become dollars, and a display formula on one line gets its own lines.
 */
import { mapProse, skipCodeSpan } from "../../lib/shared/code-regions";

const CONTROL_ESCAPES: Record<string, string> = { "\b": "\\b", "\t": "\\t", "\v": "\\v", "\f": "\\f" };

const isSpace = (c: string | undefined) => c !== undefined && /\s/.test(c);
const isDigit = (c: string | undefined) => c !== undefined && c >= "0" && c <= "9";

/** Whether a blank line starts right after the newline at `at`. */
function blankLineAfter(text: string, at: number): boolean {
  let i = at + 1;
  while (i < text.length && text[i] !== "\n") {
    if (!isSpace(text[i])) return false;
    i += 1;
  }
  return true;
}

/** The index of the dollar that closes a formula opened just before `from`, or -1. */
function findCloser(text: string, from: number): number {
  let i = from;
  while (i < text.length) {
    const c = text[i];
    if (c === "\\") {
      i += 2;
      continue;
    }
    if (c === "`") {
      const span = skipCodeSpan(text, i);
      i = span.end;
      continue;
    }
    if (c === "\n" && blankLineAfter(text, i)) return -1;
    if (c === "$") {
      if (text[i + 1] === "$") {
        i += 2;
        continue;
      }
      // A dollar after a blank cannot close, and a formula never holds a bare dollar: this one is
      // another price or the opener of the next formula, so the first dollar opened nothing.
      if (isSpace(text[i - 1])) return -1;
      if (!isDigit(text[i + 1])) return i;
    }
    i += 1;
  }
  return -1;
}

/** Escapes the single dollars of prose that open no inline formula. */
export function escapeLoneDollars(text: string): string {
  let out = "";
  let i = 0;
  while (i < text.length) {
    const c = text[i]!;
    if (c === "\\") {
      out += text.slice(i, i + 2);
      i += 2;
      continue;
    }
    if (c === "`") {
      const span = skipCodeSpan(text, i);
      out += text.slice(i, span.end);
      i = span.end;
      continue;
    }
    if (c !== "$") {
      out += c;
      i += 1;
      continue;
    }
    if (text[i + 1] === "$") {
      let run = 0;
      while (text[i + run] === "$") run += 1;
      const close = text.indexOf("$$", i + run);
      const end = close === -1 ? i + run : close + 2;
      out += text.slice(i, end);
      i = end;
      continue;
    }
    if (i + 1 >= text.length || isSpace(text[i + 1])) {
      out += c;
      i += 1;
      continue;
    }
    const closer = findCloser(text, i + 1);
    if (closer === -1) {
      out += "\\$";
      i += 1;
      continue;
    }
    out += text.slice(i, closer + 1);
    i = closer + 1;
  }
  return out;
}

function convertDelimiters(text: string): string {
  return text
    .replace(/\\\[([\s\S]+?)\\\]/g, (_m, formula: string) => `$$${formula}$$`)
    .replace(/\\\(([\s\S]+?)\\\)/g, (_m, formula: string) => `$${formula}$`);
}

function splitDisplayLines(text: string): string {
  return text.replace(
    /^([ \t]*)\$\$(.+?)\$\$[ \t]*$/gm,
    (_m, indent: string, formula: string) => `${indent}$$\n${formula}\n$$`,
  );
}

/**
 * A decoder turns "\frac" into a form feed and "rac", "\theta" into a tab and "heta". Only prose is
 * repaired, and a tab only where a letter follows it, as in a command: a tab that indents code or
 * separates columns is a real tab.
 */
function restoreControlEscapes(prose: string): string {
  return prose.replace(/[\b\v\f]|\t(?=[A-Za-z])/g, (c) => CONTROL_ESCAPES[c] ?? c);
}

export function prepareMath(text: string): string {
  return mapProse(text, (prose) =>
    splitDisplayLines(convertDelimiters(escapeLoneDollars(restoreControlEscapes(prose)))),
  );
}
