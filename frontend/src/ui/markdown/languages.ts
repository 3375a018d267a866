/// <reference types="react-syntax-highlighter" />
/**
 * The languages of code blocks: a block's language name normalised to one the highlighter knows,
 * the name shown on its copy control, and the highlighter's language definitions, registered once
 * when the first block is shown.
 */
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism-light";
import bash from "react-syntax-highlighter/dist/esm/languages/prism/bash";
import c from "react-syntax-highlighter/dist/esm/languages/prism/c";
import cpp from "react-syntax-highlighter/dist/esm/languages/prism/cpp";
import csharp from "react-syntax-highlighter/dist/esm/languages/prism/csharp";
import css from "react-syntax-highlighter/dist/esm/languages/prism/css";
import fsharp from "react-syntax-highlighter/dist/esm/languages/prism/fsharp";
import go from "react-syntax-highlighter/dist/esm/languages/prism/go";
import java from "react-syntax-highlighter/dist/esm/languages/prism/java";
import javascript from "react-syntax-highlighter/dist/esm/languages/prism/javascript";
import json from "react-syntax-highlighter/dist/esm/languages/prism/json";
import jsx from "react-syntax-highlighter/dist/esm/languages/prism/jsx";
import kotlin from "react-syntax-highlighter/dist/esm/languages/prism/kotlin";
import markdown from "react-syntax-highlighter/dist/esm/languages/prism/markdown";
import markup from "react-syntax-highlighter/dist/esm/languages/prism/markup";
import objectivec from "react-syntax-highlighter/dist/esm/languages/prism/objectivec";
import php from "react-syntax-highlighter/dist/esm/languages/prism/php";
import python from "react-syntax-highlighter/dist/esm/languages/prism/python";
import ruby from "react-syntax-highlighter/dist/esm/languages/prism/ruby";
import rust from "react-syntax-highlighter/dist/esm/languages/prism/rust";
import shellSession from "react-syntax-highlighter/dist/esm/languages/prism/shell-session";
import sql from "react-syntax-highlighter/dist/esm/languages/prism/sql";
import tsx from "react-syntax-highlighter/dist/esm/languages/prism/tsx";
import typescript from "react-syntax-highlighter/dist/esm/languages/prism/typescript";
import yaml from "react-syntax-highlighter/dist/esm/languages/prism/yaml";

export { SyntaxHighlighter };

// Dependencies first: the highlighter extends a language from the ones registered before it.
const DEFINITIONS: Array<[string, unknown]> = [
  ["markup", markup],
  ["css", css],
  ["c", c],
  ["cpp", cpp],
  ["csharp", csharp],
  ["fsharp", fsharp],
  ["go", go],
  ["java", java],
  ["javascript", javascript],
  ["json", json],
  ["jsx", jsx],
  ["typescript", typescript],
  ["tsx", tsx],
  ["kotlin", kotlin],
  ["markdown", markdown],
  ["objectivec", objectivec],
  ["php", php],
  ["python", python],
  ["ruby", ruby],
  ["rust", rust],
  ["bash", bash],
  ["shell-session", shellSession],
  ["sql", sql],
  ["yaml", yaml],
];

let registered = 0;

/**
 * Registers the next `count` language definitions with the highlighter (all of them by default);
 * true once every one is registered. Registering all at once takes tens of milliseconds, so the
 * warm-up registers a few per idle moment.
 */
export function registerLanguages(count = DEFINITIONS.length): boolean {
  const end = Math.min(DEFINITIONS.length, registered + count);
  for (; registered < end; registered++) {
    const [name, definition] = DEFINITIONS[registered]!;
    SyntaxHighlighter.registerLanguage(name, definition);
  }
  return registered === DEFINITIONS.length;
}

export const HIGHLIGHTED_LANGUAGES: readonly string[] = DEFINITIONS.map(([name]) => name);

const ALIASES: Record<string, string> = {
  "c#": "csharp",
  cs: "csharp",
  "c++": "cpp",
  console: "shell-session",
  fs: "fsharp",
  "f#": "fsharp",
  golang: "go",
  html: "markup",
  xml: "markup",
  js: "javascript",
  kt: "kotlin",
  md: "markdown",
  objc: "objectivec",
  "objective-c": "objectivec",
  plaintext: "text",
  txt: "text",
  py: "python",
  rb: "ruby",
  rs: "rust",
  sh: "bash",
  shell: "bash",
  ts: "typescript",
  yml: "yaml",
};

const DISPLAY_NAMES: Record<string, string> = {
  bash: "Bash",
  cpp: "C++",
  csharp: "C#",
  css: "CSS",
  fsharp: "F#",
  html: "HTML",
  markup: "HTML",
  javascript: "JavaScript",
  json: "JSON",
  jsx: "JSX",
  kotlin: "Kotlin",
  objectivec: "Objective-C",
  php: "PHP",
  python: "Python",
  shell: "Shell",
  "shell-session": "Shell session",
  sql: "SQL",
  text: "Code",
  tsx: "TSX",
  typescript: "TypeScript",
  yaml: "YAML",
};

/** Trimmed, lower-cased, without a "language-" prefix, aliases applied; empty is "text". */
export function normalizeLanguage(language: string | null | undefined): string {
  let name = (language ?? "").trim().toLowerCase();
  if (name.startsWith("language-")) name = name.slice("language-".length);
  name = ALIASES[name] ?? name;
  return name || "text";
}

/** The name a language shows: its display name, or its own name with hyphens as blanks. */
export function languageDisplayName(language: string): string {
  return DISPLAY_NAMES[language] ?? language.replace(/-/g, " ");
}
