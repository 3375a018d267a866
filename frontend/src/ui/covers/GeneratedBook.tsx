import { memo, useMemo, useState, type CSSProperties } from "react";
import { sizedVariant } from "../avatars/picture-source";
import { TITLE_FAMILIES } from "../../lib/covers/catalogue";
import { accentOn, pickContrast } from "../../lib/covers/contrast";
import { coverForGoal, type CoverDefinition } from "../../lib/covers/cover-definition";

export interface GeneratedBookProps {
  def?: CoverDefinition;
  /** A goal text, when no definition is given. */
  title?: string;
  width?: number | string;
  decoding?: "async" | "sync" | "auto";
  className?: string;
}

/** The cover picture's address: absolute http(s) as given, else a name under /bookCovers/ as .webp. */
export function coverPictureUrl(image: string): string {
  if (/^https?:\/\//i.test(image)) return image;
  if (image.startsWith("/")) return image.replace(/\.png$/i, ".webp");
  return `/bookCovers/${image.replace(/\.png$/i, ".webp")}`;
}

/** The custom properties a cover draws with, contrast picks included. */
export function coverVariables(def: CoverDefinition): Record<string, string> {
  const { paper, ink, bandInk, colors } = def.palette;
  const c1 = colors[0] ?? ink;
  const c2 = colors[1] ?? c1;
  const c3 = colors[2] ?? c2;
  const graphicInk =
    def.colorLayout === "field" ? pickContrast([paper, bandInk, ink], c1, 4.5) : pickContrast([ink, c1], paper, 4.5);
  const l = def.layout;
  return {
    "--cover-paper": paper,
    "--cover-ink": ink,
    "--cover-band-ink": pickContrast([bandInk, paper, "#f6f1e8", ink], c1, 4.5),
    "--graphic-ink": graphicInk,
    "--accent-text": accentOn(c1, paper),
    "--c1": c1,
    "--c2": c2,
    "--c3": c3,
    "--title-scale": `${l.titleScale}cqw`,
    "--title-tracking": `${l.titleTracking}em`,
    "--title-weight": String(l.titleWeight),
    "--title-family": TITLE_FAMILIES[l.titleFamily],
    "--title-align": l.titleAlign,
    "--graphic-inset": `${l.graphicInset}%`,
    "--graphic-pad": String(l.graphicPad),
    "--emblem-scale": String(l.emblemScale),
    "--grain": String(l.grain),
    "--edge-wear": String(l.edgeWear),
    "--rule": `${l.rule}px`,
  };
}

function CoverPicture({ def, width, decoding }: { def: CoverDefinition; width?: number | string; decoding: string }) {
  const full = coverPictureUrl(def.image);
  const sized = typeof width === "number" ? sizedVariant(full, width, "contain") : null;
  const [src, setSrc] = useState(sized ?? full);
  if (def.imageTreatment === "mask") {
    const mask = `url("${src}") center / ${def.layout.graphicFit} no-repeat`;
    return <div className="cc-graphic-art" style={{ background: "var(--graphic-ink)", WebkitMask: mask, mask }} />;
  }
  return (
    <img
      className="cc-graphic-art"
      src={src}
      alt=""
      decoding={decoding as "async"}
      style={{ objectFit: def.layout.graphicFit, mixBlendMode: "multiply" }}
      onError={() => src !== full && setSrc(full)}
    />
  );
}

/** A generated book cover, drawn from its definition (or the goal cover of a title). */
export const GeneratedBook = memo(function GeneratedBook({
  def,
  title,
  width = "100%",
  decoding = "async",
  className,
}: GeneratedBookProps) {
  const cover = useMemo(() => def ?? coverForGoal(title ?? "Your orrivale"), [def, title]);
  const style = { ...coverVariables(cover), width } as CSSProperties;
  const upper = cover.layout.titleCase === "upper";
  return (
    <div
      data-theme-exempt=""
      data-component="GeneratedBook"
      data-color-layout={cover.colorLayout}
      data-treatment={cover.imageTreatment}
      data-archetype={cover.archetype}
      data-graphic-kind={cover.graphicKind}
      data-cover-id={cover.id}
      role="img"
      aria-label={`${cover.title} - ${cover.styleName} cover`}
      className={`cc ${upper ? "is-upper" : "is-title"} ${className ?? ""}`}
      style={style}
    >
      <div className="cc-fields" aria-hidden>
        <span className="cc-field cc-field-1" />
        <span className="cc-field cc-field-2" />
        <span className="cc-field cc-field-3" />
      </div>
      <div className="cc-head" aria-hidden>
        <p className="cc-imprint">{cover.imprintLabel}</p>
        <hr className="cc-rule" />
        <p className="cc-title">{cover.title}</p>
        {cover.subtitle && <p className="cc-subtitle">{cover.subtitle}</p>}
      </div>
      <div className="cc-graphic" aria-hidden>
        {cover.colorLayout === "blocks" && (
          <>
            <span className="cc-block cc-block-1" />
            <span className="cc-block cc-block-2" />
            <span className="cc-block cc-block-3" />
          </>
        )}
        <CoverPicture def={cover} width={width} decoding={decoding} />
      </div>
      <div className="cc-meta" aria-hidden>
        <span>{cover.meta === "series" ? cover.series : cover.subject}</span>
        {cover.author && <span>{cover.author}</span>}
        <span className="cc-mark" />
      </div>
      <div className="cc-grain" aria-hidden />
      <div className="cc-wear" aria-hidden />
    </div>
  );
});
