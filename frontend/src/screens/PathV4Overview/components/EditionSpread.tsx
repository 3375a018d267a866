import { useLayoutEffect, useMemo, useRef, type CSSProperties, type ReactNode } from "react";
import { archiveEditionPalette } from "../../../lib/covers/archive-palette";
import { usePathCover } from "../../../lib/covers/usePathCover";
import { coverPressFor, flyCover } from "../../../lib/paths/cover-flight";
import { editionImprint } from "../../../lib/paths/edition";
import type { LearningPathRecord } from "../../../lib/paths/records";
import { useMediaQuery } from "../../../lib/shared/media-query";
import { useUiStore } from "../../../lib/stores/ui-store";
import { DARK_SCHEME_QUERY, resolvedTheme } from "../../../lib/theme/apply-theme";
import { GeneratedBook } from "../../../ui/covers/GeneratedBook";
import { statusLabel } from "../texts";

/**
 * The overview in the edition look: a two-column spread, the cover with its imprint, volume,
 * title, subtitle and status on one side and the journey on the other, the page in the cover's
 * colours (raised to read on its paper, light or dark).
 */
export function EditionSpread({
  path,
  title,
  topBar,
  children,
}: {
  path: LearningPathRecord;
  title: string;
  topBar: ReactNode;
  children: ReactNode;
}) {
  const { def } = usePathCover({ id: path.id, title, cover_url: path.cover_image_url });
  const theme = useUiStore((s) => s.theme);
  const systemDark = useMediaQuery(DARK_SCHEME_QUERY);
  const mode = resolvedTheme(theme, systemDark);
  const palette = useMemo(() => archiveEditionPalette(def, mode), [def, mode]);
  const imprint = editionImprint(path.id);
  const coverRef = useRef<HTMLDivElement>(null);
  // Arriving from a library card just pressed, its cover flies here before this one shows.
  useLayoutEffect(() => {
    const press = coverPressFor(path.id);
    if (!press || !coverRef.current) return;
    return flyCover(press, coverRef.current);
  }, [path.id]);
  const style = {
    ...palette,
    "--color-text-primary": "var(--edition-ink)",
    // Locked steps are drawn faded: their secondary text starts from the ink to stay legible.
    "--color-text-secondary": "var(--edition-ink)",
    "--color-text-tertiary": "var(--edition-text-secondary)",
    "--color-text-link": "var(--edition-accent)",
    background: "var(--edition-paper)",
    color: "var(--edition-ink)",
  } as CSSProperties;
  return (
    <article
      data-component="PathV4Overview"
      data-screen="PathV4Overview"
      data-edition=""
      aria-labelledby="path-title"
      className="min-h-full w-full"
      style={style}
    >
      <div className="mx-auto flex w-full max-w-6xl flex-col gap-6 px-6 py-6">
        {topBar}
        <div className="grid gap-10 lg:grid-cols-[minmax(0,5fr)_minmax(0,7fr)]">
          <header data-part="spread-cover" className="flex flex-col items-start gap-3 lg:sticky lg:top-6 lg:self-start">
            <div ref={coverRef} data-part="spread-book" className="w-56 shadow-lg">
              <GeneratedBook def={def} width="100%" />
            </div>
            <p className="type-label-sm tracking-wide text-(--edition-text-secondary) uppercase">
              {imprint.label} · No. {imprint.volume}
            </p>
            <h1 id="path-title" className="type-heading-lg" style={{ fontFamily: "var(--edition-title-family)" }}>
              {title}
            </h1>
            {def.subtitle && <p className="type-body-lg text-(--edition-text-secondary)">{def.subtitle}</p>}
            <p data-part="status" className="type-label-sm text-(--edition-accent-strong) uppercase">
              {statusLabel(path.status)}
            </p>
          </header>
          <div className="flex min-w-0 flex-col gap-6">{children}</div>
        </div>
      </div>
    </article>
  );
}
