/**
 * Edition overlays: a temporary palette over the whole interface. There are at most two sources,
 * a forced edition (the birthday one) and a book's archive edition; the forced one wins. When
 * the edition in force changes, its variables and `data-edition` go onto the root, and, when
 * animated, the main colour and radius tokens blend from the old values to the new ones (the
 * blending code loads on first use, as editions are rare).
 */
import { prefersReducedMotion } from "../shared/motion";

/** Custom properties (with their leading dashes) and their values. */
export type EditionVariables = Record<string, string>;

export interface Edition {
  /** The value of `data-edition` on the root. */
  variant: string;
  variables: EditionVariables;
}

export type EditionMode = "light" | "dark";

/** What an archive edition needs of a book: a stable key and its palette per mode. */
export interface ArchiveBook {
  key: string;
  palette(mode: EditionMode): EditionVariables;
}

const ARCHIVE_BODY_FONT = '"EB Garamond", Garamond, Georgia, serif';

let forced: Edition | null = null;
let archive: { key: string; mode: EditionMode; edition: Edition } | null = null;
let shown: Edition | null = null;
let applying: Promise<void> = Promise.resolve();

function update(animate: boolean): Promise<void> {
  const next = forced ?? archive?.edition ?? null;
  if (next === shown) return applying;
  const previous = shown;
  shown = next;
  const blend = animate && !prefersReducedMotion();
  // Changes apply in order, even while the blending code is still loading.
  applying = applying
    .then(() => import("./edition-blend"))
    .then(({ changeEdition }) => changeEdition(previous, next, blend))
    .catch((error: unknown) => console.error("[theme] Failed to change the edition:", error));
  return applying;
}

/** Sets or (with null) clears the forced edition. */
export function showEdition(edition: Edition | null, animate: boolean): Promise<void> {
  forced = edition;
  return update(animate);
}

/** Shows a book's archive edition; the same book in the same mode changes nothing. */
export function showArchiveEdition(book: ArchiveBook, animate: boolean, mode: EditionMode): Promise<void> {
  if (archive && archive.key === book.key && archive.mode === mode) return applying;
  const palette = book.palette(mode);
  const variables: EditionVariables = { ...palette, "--font-body": ARCHIVE_BODY_FONT };
  const titleFamily = palette["--edition-title-family"];
  if (titleFamily) variables["--font-heading"] = titleFamily;
  archive = { key: book.key, mode, edition: { variant: "archive", variables } };
  return update(animate);
}

/**
 * Drops the archive edition on the next task, so a page that hands over to another book's page
 * (whose mount shows that book's edition) never flashes the plain palette in between.
 */
export function hideArchiveEdition(animate: boolean): void {
  const leaving = archive;
  setTimeout(() => {
    if (archive !== leaving) return;
    archive = null;
    void update(animate);
  }, 0);
}
