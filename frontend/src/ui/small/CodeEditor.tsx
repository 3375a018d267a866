import { javascript } from "@codemirror/lang-javascript";
import { python } from "@codemirror/lang-python";
import { EditorState, type Extension } from "@codemirror/state";
import { Decoration, EditorView, keymap, lineNumbers, type DecorationSet } from "@codemirror/view";
import { useEffect, useRef } from "react";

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

const highlightLine = (doc: EditorState["doc"], line: number | undefined): DecorationSet =>
  line && line >= 1 && line <= doc.lines
    ? Decoration.set([Decoration.line({ class: "cm-walkthrough-line" }).range(doc.line(line).from)])
    : Decoration.none;

/** A code editor with line numbers, no folding or completion; Tab leaves the editor instead of indenting. */
export default function CodeEditor({
  value,
  onChange,
  lang = "python",
  compact,
  highlight,
  label = "Code editor, editable",
}: {
  value: string;
  onChange?: (value: string) => void;
  lang?: CodeLanguage;
  compact?: boolean;
  /** A line (1-based) to mark for a walkthrough. */
  highlight?: number;
  label?: string;
}) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const changed = useRef(onChange);
  useEffect(() => {
    changed.current = onChange;
  });
  useEffect(() => {
    const state = EditorState.create({
      doc: value,
      extensions: [
        lineNumbers(),
        language(lang),
        keymap.of([]),
        EditorView.contentAttributes.of({ "aria-label": label }),
        EditorView.decorations.compute(["doc"], (s) => highlightLine(s.doc, highlight)),
        EditorView.updateListener.of((u) => u.docChanged && changed.current?.(u.state.doc.toString())),
        EditorView.theme({
          "&": {
            minHeight: compact ? "4rem" : "6rem",
            maxHeight: "27rem",
            background: "var(--color-surface-sunken)",
            color: "var(--color-text-primary)",
            borderRadius: "6px",
          },
          ".cm-scroller": { overflow: "auto", fontFamily: "var(--font-mono)" },
          ".cm-gutters": { background: "transparent", border: "none", color: "var(--color-text-tertiary)" },
          ".cm-walkthrough-line": { background: "var(--ed-highlight)" },
        }),
      ],
    });
    view.current = new EditorView({ state, parent: host.current! });
    return () => view.current?.destroy();
    // The editor is built once per language; later values are pushed in below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang, compact, highlight]);
  useEffect(() => {
    const v = view.current;
    if (v && v.state.doc.toString() !== value)
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: value } });
  }, [value]);
  return <div ref={host} data-component="CodeEditor" />;
}
