/// <reference types="react-syntax-highlighter" />
/**
 * The five code themes of code blocks and the code editor: a token style sheet for the
 * highlighter and an editor palette, with the colours of the published themes of the same names.
 */
import chroma from "chroma-js";
import type { CSSProperties } from "react";
import dracula from "react-syntax-highlighter/dist/esm/styles/prism/dracula";
import ghcolors from "react-syntax-highlighter/dist/esm/styles/prism/ghcolors";
import nord from "react-syntax-highlighter/dist/esm/styles/prism/nord";
import oneDark from "react-syntax-highlighter/dist/esm/styles/prism/one-dark";
import solarizedDark from "react-syntax-highlighter/dist/esm/styles/prism/solarized-dark-atom";

export type CodeThemeId = "solarized-dark" | "one-dark" | "dracula" | "nord" | "github-light";

export interface EditorPalette {
  background: string;
  foreground: string;
  gutter: string;
  gutterForeground: string;
  activeLine: string;
  selection: string;
  keyword: string;
  name: string;
  literal: string;
  string: string;
  comment: string;
  invalid: string;
}

export interface CodeTheme {
  id: CodeThemeId;
  label: string;
  tone: "dark" | "light";
  tokens: Record<string, CSSProperties>;
  editor: EditorPalette;
}

export const CODE_THEMES: Record<CodeThemeId, CodeTheme> = {
  "solarized-dark": {
    id: "solarized-dark",
    label: "Solarized Dark",
    tone: "dark",
    tokens: solarizedDark,
    editor: {
      background: "#002b36",
      foreground: "#839496",
      gutter: "#073642",
      gutterForeground: "#586e75",
      activeLine: "#073642",
      selection: "#274642",
      keyword: "#859900",
      name: "#268bd2",
      literal: "#d33682",
      string: "#2aa198",
      comment: "#586e75",
      invalid: "#dc322f",
    },
  },
  "one-dark": {
    id: "one-dark",
    label: "One Dark",
    tone: "dark",
    tokens: oneDark,
    editor: {
      background: "#282c34",
      foreground: "#abb2bf",
      gutter: "#282c34",
      gutterForeground: "#636d83",
      activeLine: "#2c313c",
      selection: "#3e4451",
      keyword: "#c678dd",
      name: "#e06c75",
      literal: "#d19a66",
      string: "#98c379",
      comment: "#5c6370",
      invalid: "#ff5555",
    },
  },
  dracula: {
    id: "dracula",
    label: "Dracula",
    tone: "dark",
    tokens: dracula,
    editor: {
      background: "#282a36",
      foreground: "#f8f8f2",
      gutter: "#282a36",
      gutterForeground: "#6272a4",
      activeLine: "#44475a",
      selection: "#44475a",
      keyword: "#ff79c6",
      name: "#50fa7b",
      literal: "#bd93f9",
      string: "#f1fa8c",
      comment: "#6272a4",
      invalid: "#ff5555",
    },
  },
  nord: {
    id: "nord",
    label: "Nord",
    tone: "dark",
    tokens: nord,
    editor: {
      background: "#2e3440",
      foreground: "#d8dee9",
      gutter: "#2e3440",
      gutterForeground: "#4c566a",
      activeLine: "#3b4252",
      selection: "#434c5e",
      keyword: "#81a1c1",
      name: "#88c0d0",
      literal: "#b48ead",
      string: "#a3be8c",
      comment: "#616e88",
      invalid: "#bf616a",
    },
  },
  "github-light": {
    id: "github-light",
    label: "GitHub Light",
    tone: "light",
    tokens: ghcolors,
    editor: {
      background: "#ffffff",
      foreground: "#24292e",
      gutter: "#ffffff",
      gutterForeground: "#959da5",
      activeLine: "#f6f8fa",
      selection: "#c8e1ff",
      keyword: "#d73a49",
      name: "#6f42c1",
      literal: "#005cc5",
      string: "#032f62",
      comment: "#6a737d",
      invalid: "#cb2431",
    },
  },
};

/** The contrast a token's text needs against the block's background to stay readable. */
export const TOKEN_CONTRAST = 4.5;

/**
 * A token colour that reads on `background`: itself when it already has the contrast, else the
 * same hue made lighter (on a dark background) or darker (on a light one) by the least step that
 * gives it. Only the faintest tokens of a published theme (comments, punctuation) change.
 */
export function readableColor(color: string, background: string): string {
  if (!chroma.valid(color) || !chroma.valid(background)) return color;
  if (chroma.contrast(color, background) >= TOKEN_CONTRAST) return color;
  const dark = chroma(background).luminance() < 0.5;
  for (let step = 0.1; step <= 4.0001; step += 0.1) {
    const moved = dark ? chroma(color).brighten(step) : chroma(color).darken(step);
    if (chroma.contrast(moved, background) >= TOKEN_CONTRAST) return moved.hex();
  }
  return dark ? "#ffffff" : "#000000";
}

function readableTokens(theme: CodeTheme): Record<string, CSSProperties> {
  const out: Record<string, CSSProperties> = {};
  for (const [key, style] of Object.entries(theme.tokens)) {
    const color = typeof style.color === "string" ? style.color : null;
    out[key] = color ? { ...style, color: readableColor(color, theme.editor.background) } : style;
  }
  return out;
}

const EDITOR_TEXT = ["keyword", "name", "literal", "string", "comment", "invalid"] as const;

for (const theme of Object.values(CODE_THEMES)) {
  theme.tokens = readableTokens(theme);
  for (const key of EDITOR_TEXT) theme.editor[key] = readableColor(theme.editor[key], theme.editor.background);
}

export const CODE_THEME_IDS = Object.keys(CODE_THEMES) as CodeThemeId[];

/** The theme of an id; an unknown id falls back to Solarized Dark. */
export function codeTheme(id: string | null | undefined): CodeTheme {
  return id && Object.hasOwn(CODE_THEMES, id) ? CODE_THEMES[id as CodeThemeId] : CODE_THEMES["solarized-dark"];
}
