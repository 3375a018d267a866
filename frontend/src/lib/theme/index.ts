export { applyTheme, rememberThemeOrigin, resolvedTheme, themeColor, type ResolvedTheme } from "./apply-theme";
export { hideArchiveEdition, showArchiveEdition, showEdition, type ArchiveBook, type Edition } from "./editions";
export { markClassicScrollbars } from "./scrollbars";
export { useAppliedTheme } from "./useAppliedTheme";
export { useBirthdayEdition, type BirthdayState } from "./useBirthdayEdition";
export { useTextureAttributes } from "./useTextureAttributes";
