import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { ensurePosterFaces, FONTS, fnv1a32, mulberry32, type PosterConcept } from "../../lib/posters";
import { printPlate } from "./plates";
import "./poster.css";

/** Fitted scales by concept and type setting, so a poster is fitted once per page. */
const fitted = new Map<string, number>();
const FIT_ROUNDS = 6;

const fitKey = (c: PosterConcept) => `${c.id}|${c.type.display}|${c.type.second}|${c.type.text}|${c.type.weight}`;

/**
 * Shrinks the fitted block until its lowest line (sub, info or imprint) sits inside the bill,
 * up to six rounds and never below 0.4.
 */
function fit(article: HTMLElement, block: HTMLElement, start: number): number {
  let scale = start;
  for (let round = 0; round < FIT_ROUNDS; round++) {
    block.style.setProperty("--poster-fit", String(scale));
    const frame = article.getBoundingClientRect();
    const limit = frame.bottom - frame.width * 0.01;
    const lows = [...block.querySelectorAll<HTMLElement>("[data-fit-end]")].map(
      (e) => e.getBoundingClientRect().bottom,
    );
    const overflow = Math.max(...lows, -Infinity) - limit;
    const height = block.getBoundingClientRect().height;
    if (!(overflow > 0) || height <= 0) break;
    scale = Math.max(0.4, scale * ((height - overflow - 2) / height));
  }
  return scale;
}

function PlateCanvas({ concept, small }: { concept: PosterConcept; small: boolean }) {
  const canvases = useRef<Array<HTMLCanvasElement | null>>([]);
  const [failed, setFailed] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    const seed = fnv1a32(concept.id);
    concept.fields.forEach((plate, i) => {
      const canvas = canvases.current[i];
      if (!canvas) return;
      printPlate(canvas, plate, concept.palette, seed + i).catch((e: unknown) => {
        if (alive) setFailed(e instanceof Error ? e.message : String(e));
      });
    });
    return () => {
      alive = false;
    };
  }, [concept]);
  // A field is printed at 600 × 900 on a large bill, smaller on the wall.
  const [w, h] = small ? [120, 180] : [600, 900];
  return (
    <div className="poster-art" data-part="art">
      {concept.fields.map((plate, i) => (
        <canvas
          key={i}
          ref={(el) => {
            canvases.current[i] = el;
          }}
          width={w}
          height={h}
          aria-hidden
          style={plate.blend === "multiply" ? { mixBlendMode: "multiply" } : undefined}
        />
      ))}
      {failed && <span className="poster-imprint">{failed}</span>}
    </div>
  );
}

function Title({ concept }: { concept: PosterConcept }) {
  const lines = concept.copy.title;
  const longest = Math.max(1, ...lines.map((l) => [...l].length));
  const face = FONTS[concept.type.display];
  // The longest line fills about nine tenths of the bill's width.
  const size = Math.min(38, (88 * 0.9) / (longest * face.fit));
  const random = concept.opts.cut ? mulberry32(fnv1a32(`${concept.id}:cut`)) : null;
  return (
    <h3 className="poster-title" style={{ fontSize: `${size}cqw` }}>
      {lines.map((line, i) => (
        <span key={i}>
          {random
            ? [...line].map((ch, k) => (
                <span key={k} className="poster-cut" style={{ rotate: `${((random() * 2 - 1) * 6).toFixed(2)}deg` }}>
                  {ch === " " ? "\u00a0" : ch}
                </span>
              ))
            : line}
        </span>
      ))}
    </h3>
  );
}

/**
 * One printed bill as an `article`: its colours and faces as CSS variables, the layout's
 * arrangement of kicker, title, art, sub-line, info and imprint. `onReady` runs once the faces
 * are in (or their wait ran out) and the words are fitted.
 */
export function Poster({
  concept,
  small = false,
  onReady,
  className,
  style,
}: {
  concept: PosterConcept;
  small?: boolean;
  onReady?: () => void;
  className?: string;
  style?: CSSProperties;
}) {
  const article = useRef<HTMLElement>(null);
  const block = useRef<HTMLDivElement>(null);
  const [facesIn, setFacesIn] = useState(false);
  const ready = useRef(onReady);
  ready.current = onReady;
  useEffect(() => {
    let alive = true;
    void ensurePosterFaces([concept.type.display, concept.type.second, concept.type.text]).then(
      () => alive && setFacesIn(true),
    );
    return () => {
      alive = false;
    };
  }, [concept.type.display, concept.type.second, concept.type.text]);
  useLayoutEffect(() => {
    if (!facesIn || !article.current || !block.current) return;
    const key = fitKey(concept);
    const scale = fit(article.current, block.current, fitted.get(key) ?? 1);
    fitted.set(key, scale);
    ready.current?.();
  }, [facesIn, concept]);
  const t = concept.type;
  const vars = {
    "--poster-paper": concept.palette.paper,
    "--poster-ink": concept.palette.ink,
    "--poster-a": concept.palette.a,
    "--poster-b": concept.palette.b,
    "--poster-display": `"${FONTS[t.display].css}"`,
    "--poster-second": `"${FONTS[t.second].css}"`,
    "--poster-text": `"${FONTS[t.text].css}"`,
    "--poster-weight": String(t.weight),
    "--poster-track": `${t.track}em`,
    "--poster-case": t.upper ? "uppercase" : "none",
    "--poster-style": t.italic ? "italic" : "normal",
    ...style,
  } as CSSProperties;
  return (
    <article
      ref={article}
      className={`poster ${className ?? ""}`}
      data-component="Poster"
      data-poster-id={concept.id}
      data-family={concept.family}
      data-layout={concept.layout}
      data-texture={concept.texture}
      data-ready={facesIn ? "1" : "0"}
      style={vars}
    >
      <span className="poster-big" aria-hidden>
        {concept.copy.big}
      </span>
      <div ref={block} className="poster-fit">
        <p className="poster-kicker">{concept.copy.kicker}</p>
        {concept.opts.art === "top" && <Art concept={concept} small={small} />}
        <Title concept={concept} />
        {concept.opts.art !== "top" && <Art concept={concept} small={small} />}
        {concept.copy.sub && (
          <p className="poster-sub" data-fit-end="">
            {concept.copy.sub}
          </p>
        )}
        <p className="poster-info" data-fit-end="">
          <span>{concept.copy.when}</span>
          <span>{concept.copy.where}</span>
        </p>
        <p className="poster-imprint" data-fit-end="">
          {concept.link}
        </p>
      </div>
    </article>
  );
}

function Art({ concept, small }: { concept: PosterConcept; small: boolean }) {
  if (concept.image)
    return (
      <div className="poster-art" data-part="art">
        <img src={concept.image} alt="" />
      </div>
    );
  if (concept.fields.length === 0) return null;
  return <PlateCanvas concept={concept} small={small} />;
}
