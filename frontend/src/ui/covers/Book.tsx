import chroma from "chroma-js";
import type { CSSProperties } from "react";
import { pickContrast } from "../../lib/covers/contrast";
import {
  bookMeta,
  countLabel,
  imprintAt,
  imprintKey,
  imprintSheet,
  keyColourValue,
  type BookSize,
} from "../../lib/covers/imprint-book";

export interface BookProps {
  title: string;
  subtitle?: string;
  category?: string;
  /** A colour token name or a CSS colour; else the imprint's key colour. */
  keyColor?: string;
  /** The imprint index (modulo 6). */
  imprint?: number;
  size?: BookSize;
  author?: string;
  pages?: number | string;
  plates?: number | string;
  sequence?: string;
  coverImage?: string;
  className?: string;
}

/** The imprint's emblem: a ribbon bookmark in the given colour. */
export function BookMark({ color, className }: { color: string; className?: string }) {
  return (
    <svg
      data-component="BookMark"
      className={`ob-mark ${className ?? ""}`}
      viewBox="0 0 12 18"
      aria-hidden
      style={{ color }}
    >
      <path d="M1 0h10v18l-5-4.5L1 18z" fill="currentColor" />
      <path d="M3.5 3.5h5" stroke="var(--ob-paper)" strokeWidth="1.2" />
    </svg>
  );
}

/** Type on the sheet: for a CSS colour the better of ink and white, for a token the theme's inverse text. */
function sheetInk(key: string | undefined, keyValue: string): string {
  if (!key) return "var(--color-text-primary)";
  if (keyValue.startsWith("var(") || !chroma.valid(keyValue)) return "var(--color-text-inverse)";
  return pickContrast(["#19191a", "#ffffff"], chroma(keyValue).hex(), 4.5);
}

/** The older fixed-imprint book: a coloured sheet, or a small paper book of its imprint. */
export function Book({
  title,
  subtitle,
  category,
  keyColor,
  imprint = 0,
  size = "sheet",
  author = "Orrivale Press",
  pages = 248,
  plates = 18,
  sequence = "1/6",
  coverImage,
  className,
}: BookProps) {
  const house = imprintAt(imprint);
  const key = keyColor ? keyColourValue(keyColor) : imprintKey(house);
  const meta = bookMeta(category, subtitle, house);
  const common = {
    "data-component": "Book",
    "data-size": size,
    "data-imprint": house.name,
    className: `ob ob-${size} ${className ?? ""}`,
  };

  if (size === "sheet") {
    const fill = keyColor ? key : imprintSheet(house);
    const style = { "--ob-fill": fill, "--ob-sheet-ink": sheetInk(keyColor, key) } as CSSProperties;
    return (
      <div {...common} style={style}>
        <p className="ob-sheet-title">{title}</p>
        <p className="ob-sheet-meta">{meta}</p>
      </div>
    );
  }

  const style = { "--ob-key": key } as CSSProperties;
  const medium = size === "md";
  return (
    <div {...common} style={style} role={medium ? undefined : "img"} aria-label={medium ? undefined : title}>
      <div className="ob-field" aria-hidden>
        {coverImage && <img className="ob-picture" src={coverImage} alt="" decoding="async" />}
      </div>
      <span className="ob-band" aria-hidden />
      {!medium && <BookMark color="var(--ob-key)" />}
      {medium && (
        <div className="ob-text">
          <p className="ob-eyebrow">{meta}</p>
          <p className="ob-title">{title}</p>
          {subtitle && <p className="ob-subtitle">{subtitle}</p>}
          <p className="ob-author">{author}</p>
          <p className="ob-counts">
            <span>{countLabel(pages, "pages")}</span>
            <span>{countLabel(plates, "plates")}</span>
          </p>
          <p className="ob-sequence">
            <span className="ob-ribbon" aria-hidden />
            <span>{sequence}</span>
          </p>
        </div>
      )}
    </div>
  );
}
