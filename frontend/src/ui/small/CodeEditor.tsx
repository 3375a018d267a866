import { javascript } from "@codemirror/lang-javascript";
import { python } from "@codemirror/lang-python";
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  type DecorationSet,
} from "@codemirror/view";
import { tags } from "@lezer/highlight";
import { useEffect, useRef, useState } from "react";
import { CodeCopyControl } from "../markdown/CodeCopyControl";
import { codeTheme, type CodeTheme } from "../markdown/code-themes";
import { languageDisplayName } from "../markdown/languages";
import { useUiStore } from "../../lib/stores/ui-store";

export type CodeLanguage = "python" | "javascript" | "jsx" | "typescript" | "tsx";

function language(lang: CodeLanguage): Extension {
  switch (lang) {
    case "python":
      return python();
    case "javascript":
      return javascript();
    case "jsx":
      return javascript({ jsx: true });
    case "typescript":
      return javascript({ typescript: true });
    case "tsx":
      return javascript({ jsx: true, typescript: true });
  }
}

/** The editor's colours and token colours from a code theme's editor palette. */
function paletteExtensions({ tone, editor: p }: CodeTheme): Extension[] {
  return [
    EditorView.theme(
      {
        "&": { background: p.background, color: p.foreground },
        ".cm-content": { caretColor: p.foreground },
        ".cm-cursor, .cm-dropCursor": { borderLeftColor: p.foreground },
        ".cm-gutters": { background: p.gutter, color: p.gutterForeground, border: "none" },
        ".cm-activeLine": { background: p.activeLine },
        ".cm-activeLineGutter": { background: p.activeLine },
        "&.cm-focused .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection": {
          background: p.selection,
        },
      },
      { dark: tone === "dark" },
    ),
    syntaxHighlighting(
      HighlightStyle.define([
        { tag: [tags.keyword, tags.operatorKeyword, tags.controlKeyword, tags.definitionKeyword], color: p.keyword },
        {
          tag: [
            tags.variableName,
            tags.propertyName,
            tags.typeName,
            tags.className,
            tags.function(tags.variableName),
            tags.definition(tags.variableName),
            tags.tagName,
            tags.attributeName,
          ],
          color: p.name,
        },
        { tag: [tags.number, tags.bool, tags.null, tags.atom, tags.self], color: p.literal },
        { tag: [tags.string, tags.special(tags.string), tags.regexp], color: p.string },
        { tag: tags.comment, color: p.comment, fontStyle: "italic" },
        { tag: tags.invalid, color: p.invalid },
      ]),
    ),
  ];
}

const highlightLine = (doc: EditorState["doc"], line: number | undefined): DecorationSet =>
  line && line >= 1 && line <= doc.lines
    ? Decoration.set([Decoration.line({ class: "cm-walkthrough-line" }).range(doc.line(line).from)])
    : Decoration.none;

/**
 * A code editor in the stored code theme's colours, with line numbers, no folding or completion
 * and a copy control; Tab leaves the editor instead of indenting.
 */
export default function CodeEditor({
  value,
  onChange,
  lang = "python",
  compact,
  highlight,
  label = "Code editor, editable",
  theme,
  readOnly = false,
}: {
  value: string;
  onChange?: (value: string) => void;
  lang?: CodeLanguage;
  compact?: boolean;
  /** A line (1-based) to mark for a walkthrough. */
  highlight?: number;
  label?: string;
  /** A code theme id; the stored one by default. */
  theme?: string;
  /** Shown, selectable and copyable, but not editable (a walkthrough in progress). */
  readOnly?: boolean;
}) {
  const storedTheme = useUiStore((s) => s.codeTheme);
  const palette = codeTheme(theme ?? storedTheme);
  const [code, setCode] = useState(value);
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const changed = useRef(onChange);
  const colours = useRef(new Compartment());
  useEffect(() => {
    changed.current = onChange;
  });
  useEffect(() => {
    const state = EditorState.create({
      doc: value,
      extensions: [
        lineNumbers(),
        highlightActiveLine(),
        highlightActiveLineGutter(),
        language(lang),
        colours.current.of(paletteExtensions(palette)),
        keymap.of([]),
        EditorState.readOnly.of(readOnly),
        EditorView.editable.of(!readOnly),
        EditorView.contentAttributes.of({ "aria-label": label }),
        EditorView.decorations.compute(["doc"], (s) => highlightLine(s.doc, highlight)),
        EditorView.updateListener.of((u) => {
          if (!u.docChanged) return;
          const text = u.state.doc.toString();
          setCode(text);
          changed.current?.(text);
        }),
        EditorView.theme({
          "&": {
            minHeight: compact ? "4rem" : "6rem",
            maxHeight: "27rem",
            borderRadius: "6px",
          },
          ".cm-scroller": { overflow: "auto", fontFamily: "var(--font-mono)" },
          ".cm-walkthrough-line": { background: "var(--ed-highlight)" },
        }),
      ],
    });
    view.current = new EditorView({ state, parent: host.current! });
    return () => view.current?.destroy();
    // The editor is built once per language; later values are pushed in below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang, compact, highlight, readOnly]);
  // A change of code theme recolours the editor in place: the text, the cursor and the history stay.
  useEffect(() => {
    view.current?.dispatch({ effects: colours.current.reconfigure(paletteExtensions(palette)) });
  }, [palette]);
  useEffect(() => {
    const v = view.current;
    if (v && v.state.doc.toString() !== value)
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: value } });
  }, [value]);
  return (
    <div
      data-component="CodeEditor"
      data-code-theme={palette.id}
      className="relative"
      style={{ color: palette.editor.foreground }}
    >
      <CodeCopyControl
        code={code}
        label={languageDisplayName(lang)}
        editable
        affordanceId="code-editor.copy"
        className="absolute top-1.5 right-2 z-10 flex items-center gap-2"
      />
      <div ref={host} />
    </div>
  );
}
