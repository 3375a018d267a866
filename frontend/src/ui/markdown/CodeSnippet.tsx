import { useMemo } from "react";
import { useUiStore } from "../../lib/stores/ui-store";
import { CodeCopyControl } from "./CodeCopyControl";
import { codeTheme } from "./code-themes";
import { languageDisplayName, normalizeLanguage, registerLanguages, SyntaxHighlighter } from "./languages";

export interface CodeSnippetProps {
  code: string;
  language?: string | null;
  showLineNumbers?: boolean;
  affordanceId?: string;
  /** A code theme id; the stored one by default. */
  theme?: string;
}

const LINE_NUMBER_STYLE = { opacity: 0.45, userSelect: "none", minWidth: "2.25em", paddingRight: "1em" } as const;

/** A highlighted code block with line numbers and a copy control in its top corner. */
export function CodeSnippet({
  code,
  language,
  showLineNumbers = true,
  affordanceId = "code-snippet.copy",
  theme,
}: CodeSnippetProps) {
  registerLanguages();
  const storedTheme = useUiStore((s) => s.codeTheme);
  const palette = codeTheme(theme ?? storedTheme);
  const name = normalizeLanguage(language);
  const label = name === "text" ? null : languageDisplayName(name);
  const style = useMemo(
    () => ({
      margin: 0,
      padding: "0.875rem 1rem",
      background: palette.editor.background,
      fontFamily: "var(--font-mono)",
      fontSize: "0.8125rem",
      borderRadius: "0.5rem",
      overflowX: "auto" as const,
    }),
    [palette],
  );
  return (
    <div
      data-component="CodeSnippet"
      data-language={name}
      className="relative my-2"
      style={{ color: palette.editor.foreground }}
    >
      <CodeCopyControl
        code={code}
        label={label}
        affordanceId={affordanceId}
        className="absolute right-2 top-1.5 flex items-center gap-2"
      />
      <SyntaxHighlighter
        language={name === "text" ? undefined : name}
        style={palette.tokens}
        customStyle={style}
        codeTagProps={{ style: { fontFamily: "var(--font-mono)" } }}
        showLineNumbers={showLineNumbers}
        lineNumberStyle={LINE_NUMBER_STYLE}
        PreTag="pre"
      >
        {code}
      </SyntaxHighlighter>
    </div>
  );
}
