export { Markdown, type MarkdownProps } from "./Markdown";
export { MarkdownLink, type MarkdownVariant } from "./element-maps";
export { LiveTextContext, useIsLiveText } from "./live-text";
export { CodeSnippet, type CodeSnippetProps } from "./CodeSnippet";
export { CodeCopyControl, type CodeCopyControlProps } from "./CodeCopyControl";
export { copyText, useCopy } from "./copy";
export { RevealingMarkdown, useReveal, type RevealingMarkdownProps } from "./RevealingMarkdown";
export { StreamingText, type StreamingTextProps } from "./StreamingText";
export {
  CODE_THEMES,
  CODE_THEME_IDS,
  codeTheme,
  type CodeTheme,
  type CodeThemeId,
  type EditorPalette,
} from "./code-themes";
export { normalizeLanguage, languageDisplayName } from "./languages";
export {
  expandReferences,
  parseReferenceLink,
  referenceRoute,
  referenceLabel,
  firstReferenceLink,
  hasRichReference,
  referencePreview,
  referenceUrlTransform,
  REFERENCE_SCHEME,
} from "./references";
export { markdownStats } from "./renderer";
export { prepareMath } from "./prepare-math";
export { repairStreamingMarkdown } from "./streaming-repair";
export { warmUpMarkdown } from "./warm-up";
