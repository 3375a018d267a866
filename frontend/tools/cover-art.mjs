// Draws the book covers' pictures: one per cover preset and per motif, written as WebP under
// public/bookCovers/. Each drawing is an SVG built here, rasterised by svg-pictures.mjs.
// "mask" pictures are black shapes on a transparent ground (the cover fills the shape with its
// graphic ink); "multiply" pictures are drawn in ink tones on a transparent ground and multiplied
// onto the paper. Sizes follow the aspect: square 480 × 480, portrait 360 × 480, wide 480 × 320.
// Run by hand when the drawings change:
//   node tools/cover-art.mjs        (Chromium from PATH, or ORR_CHROMIUM)
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { writeSvgPictures } from "./svg-pictures.mjs";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "bookCovers");

const SIZES = { square: [480, 480], portrait: [360, 480], wide: [480, 320] };
// Ink tones of the multiplied pictures: the ink, a mid tone and a pale wash.
const INK = "#25221d";
const MID = "#8b857a";
const WASH = "#cdc7ba";
// The presets whose picture is multiplied onto the paper; every other picture is a mask.
const MULTIPLIED = new Set([
  "field-guide-observation",
  "bauhaus-consciousness",
  "nasa-ml",
  "management-teams",
  "soviet-manufacturing",
  "vintage-slow-travel",
  "riso-game-design",
  "whole-earth-botany",
]);

const range = (n) => Array.from({ length: n }, (_, i) => i);
const polar = (cx, cy, r, deg) => [cx + r * Math.cos((deg * Math.PI) / 180), cy + r * Math.sin((deg * Math.PI) / 180)];
const pts = (list) => list.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(" ");
/** A regular polygon's points. */
const ngon = (cx, cy, r, n, turn = 0) => pts(range(n).map((i) => polar(cx, cy, r, turn + (360 / n) * i)));
/** Diagonal hatching as a pattern fill, for the multiplied pictures' mid tones. */
const hatch = (id, colour, gap = 7, width = 2, angle = 45) =>
  `<pattern id="${id}" width="${gap}" height="${gap}" patternUnits="userSpaceOnUse" patternTransform="rotate(${angle})">` +
  `<rect width="${width}" height="${gap}" fill="${colour}"/></pattern>`;
const dots = (id, colour, gap = 8, r = 1.8) =>
  `<pattern id="${id}" width="${gap}" height="${gap}" patternUnits="userSpaceOnUse">` +
  `<circle cx="${gap / 2}" cy="${gap / 2}" r="${r}" fill="${colour}"/></pattern>`;

// Each entry: id, aspect, and the SVG body (drawn in the aspect's pixel box).
const PICTURES = [
  // ---- Presets ----
  {
    id: "field-guide-observation",
    aspect: "portrait",
    body: () => `
      <defs>${hatch("h", MID, 6, 1.6, -30)}</defs>
      <path d="M0 400 Q90 350 180 380 T360 360 V480 H0Z" fill="url(#h)"/>
      <path d="M20 330 C120 300 220 320 340 280" stroke="${INK}" stroke-width="9" fill="none" stroke-linecap="round"/>
      ${range(5)
        .map((i) => {
          const x = 60 + i * 58;
          const y = 318 - i * 9;
          return `<path d="M${x} ${y} q${18} ${-34} ${44} ${-30} q${-10} ${28} ${-44} ${30}Z" fill="${i % 2 ? MID : INK}"/>`;
        })
        .join("")}
      <ellipse cx="170" cy="200" rx="62" ry="48" fill="${INK}"/>
      <circle cx="222" cy="150" r="34" fill="${INK}"/>
      <path d="M252 146 l36 8 l-36 8Z" fill="${INK}"/>
      <circle cx="230" cy="142" r="7" fill="#fff"/><circle cx="232" cy="142" r="3" fill="${INK}"/>
      <path d="M120 190 Q60 170 40 230 Q100 236 140 222Z" fill="${MID}"/>
      <path d="M150 244 l-8 60 M186 244 l6 62" stroke="${INK}" stroke-width="6"/>
      <ellipse cx="180" cy="212" rx="30" ry="22" fill="${WASH}"/>`,
  },
  {
    id: "dover-apis",
    aspect: "square",
    body: () => {
      const nodes = [
        [110, 110],
        [370, 110],
        [240, 240],
        [110, 370],
        [370, 370],
      ];
      const links = [
        [0, 2],
        [1, 2],
        [3, 2],
        [4, 2],
        [0, 1],
        [3, 4],
      ];
      return `
        ${links.map(([a, b]) => `<line x1="${nodes[a][0]}" y1="${nodes[a][1]}" x2="${nodes[b][0]}" y2="${nodes[b][1]}" stroke="#000" stroke-width="14"/>`).join("")}
        ${nodes.map(([x, y], i) => (i === 2 ? `<rect x="${x - 64}" y="${y - 64}" width="128" height="128" rx="14" fill="#000"/>` : `<circle cx="${x}" cy="${y}" r="46" fill="#000"/>`)).join("")}
        <path d="M214 222 l-24 18 l24 18 M266 222 l24 18 l-24 18" stroke="#fff" stroke-width="10" fill="none"/>`;
    },
  },
  {
    id: "bauhaus-consciousness",
    aspect: "square",
    body: () => `
      <defs>${dots("d", INK, 9, 2.4)}</defs>
      <circle cx="300" cy="180" r="130" fill="${WASH}"/>
      <circle cx="300" cy="180" r="130" fill="url(#d)"/>
      <rect x="60" y="250" width="190" height="190" fill="${INK}"/>
      <polygon points="120,80 230,300 10,300" fill="${MID}"/>
      <line x1="40" y1="460" x2="460" y2="40" stroke="${INK}" stroke-width="8"/>
      <circle cx="380" cy="380" r="42" fill="${INK}"/>`,
  },
  {
    id: "nasa-ml",
    aspect: "wide",
    body: () => `
      <defs>${dots("d", MID, 12, 1.6)}</defs>
      <rect width="480" height="320" fill="url(#d)"/>
      <circle cx="170" cy="170" r="92" fill="${INK}"/>
      <path d="M95 120 Q170 150 250 130 M82 180 Q170 210 262 186" stroke="${MID}" stroke-width="8" fill="none"/>
      <ellipse cx="170" cy="170" rx="170" ry="46" transform="rotate(-14 170 170)" fill="none" stroke="${INK}" stroke-width="6"/>
      ${range(6)
        .map((i) => {
          const x = 320 + (i % 3) * 50;
          const y = 60 + Math.floor(i / 3) * 50;
          return `<circle cx="${x}" cy="${y}" r="9" fill="${INK}"/>`;
        })
        .join("")}
      <path d="M320 60 L370 110 L420 60 M370 60 L320 110 L420 110" stroke="${INK}" stroke-width="3" fill="none"/>
      <circle cx="400" cy="250" r="16" fill="${WASH}" stroke="${INK}" stroke-width="4"/>`,
  },
  {
    id: "penguin-writing",
    aspect: "square",
    body: () => `
      <path d="M240 30 C330 120 350 240 300 330 L272 420 H208 L180 330 C130 240 150 120 240 30Z" fill="#000"/>
      <path d="M240 150 V330" stroke="#fff" stroke-width="10"/>
      <circle cx="240" cy="150" r="20" fill="#fff"/>
      <rect x="200" y="420" width="80" height="40" fill="#000"/>`,
  },
  {
    id: "pelican-democracy",
    aspect: "square",
    body: () => `
      <polygon points="240,40 450,150 30,150" fill="#000"/>
      <rect x="40" y="160" width="400" height="26" fill="#000"/>
      ${range(5)
        .map((i) => `<rect x="${62 + i * 78}" y="200" width="44" height="200" fill="#000"/>`)
        .join("")}
      <rect x="30" y="410" width="420" height="24" fill="#000"/>
      <rect x="10" y="440" width="460" height="28" fill="#000"/>`,
  },
  {
    id: "prentice-circuits",
    aspect: "square",
    body: () => `
      <g stroke="#000" stroke-width="12" fill="none" stroke-linejoin="round">
        <path d="M40 120 H160 L220 180 V300"/>
        <path d="M40 240 H120 L170 290 V440"/>
        <path d="M440 80 H320 L260 140 V200"/>
        <path d="M440 330 H330 L290 290 H240"/>
        <path d="M300 440 V380 L340 340"/>
      </g>
      <rect x="180" y="190" width="120" height="120" fill="#000"/>
      ${range(4)
        .map(
          (i) =>
            `<rect x="${186 + i * 30}" y="170" width="12" height="20" fill="#000"/><rect x="${186 + i * 30}" y="310" width="12" height="20" fill="#000"/>`,
        )
        .join("")}
      ${[
        [40, 120],
        [40, 240],
        [440, 80],
        [440, 330],
        [300, 440],
        [170, 440],
      ]
        .map(
          ([x, y]) => `<circle cx="${x}" cy="${y}" r="22" fill="#000"/><circle cx="${x}" cy="${y}" r="8" fill="#fff"/>`,
        )
        .join("")}`,
  },
  {
    id: "management-teams",
    aspect: "square",
    body: () => `
      <circle cx="180" cy="190" r="120" fill="${WASH}"/>
      <circle cx="300" cy="190" r="120" fill="${MID}" opacity="0.75"/>
      <circle cx="240" cy="300" r="120" fill="${INK}" opacity="0.7"/>
      ${[
        [150, 160],
        [330, 160],
        [240, 350],
      ]
        .map(
          ([x, y]) =>
            `<circle cx="${x}" cy="${y - 24}" r="18" fill="${INK}"/><path d="M${x - 30} ${y + 26} q30 -44 60 0Z" fill="${INK}"/>`,
        )
        .join("")}`,
  },
  {
    id: "everyman-first-principles",
    aspect: "portrait",
    body: () => `
      <path d="M180 40 C230 100 240 150 180 200 C120 150 130 100 180 40Z" fill="#000"/>
      <path d="M180 110 C196 130 196 160 180 176 C164 160 164 130 180 110Z" fill="#fff"/>
      <path d="M90 230 H270 L250 270 H110Z" fill="#000"/>
      <rect x="168" y="200" width="24" height="34" fill="#000"/>
      <path d="M130 280 H230 L214 400 H146Z" fill="#000"/>
      <rect x="110" y="404" width="140" height="22" fill="#000"/>
      <rect x="90" y="432" width="180" height="26" fill="#000"/>`,
  },
  {
    id: "soviet-manufacturing",
    aspect: "square",
    body: () => `
      ${range(9)
        .map((i) => {
          const [x1, y1] = polar(360, 120, 700, 150 + i * 10);
          const [x2, y2] = polar(360, 120, 700, 155 + i * 10);
          return `<polygon points="360,120 ${x1},${y1} ${x2},${y2}" fill="${WASH}"/>`;
        })
        .join("")}
      <circle cx="360" cy="120" r="60" fill="${MID}"/>
      <rect x="60" y="140" width="40" height="200" fill="${INK}"/>
      <rect x="130" y="190" width="36" height="150" fill="${INK}"/>
      <path d="M0 480 V320 L90 270 V320 L180 270 V320 L270 270 V320 L360 270 V320 L480 270 V480Z" fill="${INK}"/>
      ${range(4)
        .map((i) => `<rect x="${40 + i * 110}" y="360" width="50" height="40" fill="${WASH}"/>`)
        .join("")}
      <circle cx="80" cy="110" r="24" fill="${MID}"/><circle cx="112" cy="80" r="30" fill="${MID}" opacity="0.8"/>`,
  },
  {
    id: "lab-fermentation",
    aspect: "square",
    body: () => `
      <path d="M200 40 H280 V60 H268 V170 L390 400 Q410 450 360 450 H120 Q70 450 90 400 L212 170 V60 H200Z" fill="#000"/>
      <path d="M150 330 H330 L372 410 Q380 428 360 428 H120 Q100 428 108 410Z" fill="#fff"/>
      ${[
        [200, 380, 16],
        [260, 360, 11],
        [300, 396, 9],
        [230, 290, 8],
        [250, 240, 6],
      ]
        .map(([x, y, r]) => `<circle cx="${x}" cy="${y}" r="${r}" fill="#000"/>`)
        .join("")}`,
  },
  {
    id: "university-mind",
    aspect: "square",
    body: () => `
      ${range(11)
        .map((i) => {
          const [x1, y1] = polar(240, 230, 110, 190 + i * 16);
          const [x2, y2] = polar(240, 230, 200, 190 + i * 16);
          return `<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="#000" stroke-width="10" stroke-linecap="round"/>`;
        })
        .join("")}
      <path d="M240 290 C190 250 100 250 40 270 V430 C100 410 190 410 240 450Z" fill="#000"/>
      <path d="M240 290 C290 250 380 250 440 270 V430 C380 410 290 410 240 450Z" fill="#000"/>
      <path d="M240 300 V440" stroke="#fff" stroke-width="6"/>`,
  },
  {
    id: "vintage-slow-travel",
    aspect: "wide",
    body: () => `
      <defs>${hatch("h", MID, 6, 2, 0)}</defs>
      <circle cx="340" cy="110" r="56" fill="${WASH}"/>
      <path d="M0 230 L90 130 L150 190 L230 90 L330 210 L400 160 L480 220 V320 H0Z" fill="url(#h)"/>
      <path d="M0 260 Q120 220 240 250 T480 240 V320 H0Z" fill="${INK}"/>
      <path d="M220 320 Q250 280 300 252" stroke="${WASH}" stroke-width="18" fill="none"/>
      <path d="M230 90 L262 128 L246 124 L230 140 L214 124 L198 128Z" fill="#fff"/>`,
  },
  {
    id: "modern-library-music",
    aspect: "square",
    body: () => `
      <path d="M150 110 L370 60 V330" stroke="#000" stroke-width="22" fill="none"/>
      <path d="M150 110 V380" stroke="#000" stroke-width="22"/>
      <path d="M150 110 L370 60 V120 L150 170Z" fill="#000"/>
      <ellipse cx="110" cy="390" rx="58" ry="42" transform="rotate(-20 110 390)" fill="#000"/>
      <ellipse cx="330" cy="340" rx="58" ry="42" transform="rotate(-20 330 340)" fill="#000"/>`,
  },
  {
    id: "loeb-rhetoric",
    aspect: "portrait",
    body: () => `
      <rect x="130" y="40" width="100" height="22" rx="6" fill="#000"/>
      <path d="M150 62 H210 V110 C300 150 310 300 240 380 H120 C50 300 60 150 150 110Z" fill="#000"/>
      <path d="M150 110 C90 90 60 150 100 190" stroke="#000" stroke-width="16" fill="none"/>
      <path d="M210 110 C270 90 300 150 260 190" stroke="#000" stroke-width="16" fill="none"/>
      <path d="M100 240 H260" stroke="#fff" stroke-width="10"/>
      <path d="M110 270 H250" stroke="#fff" stroke-width="4"/>
      <path d="M140 380 H220 L236 420 H124Z" fill="#000"/>
      <rect x="110" y="424" width="140" height="20" fill="#000"/>`,
  },
  {
    id: "signet-startup",
    aspect: "square",
    body: () => `
      <path d="M240 30 C320 100 330 220 300 320 H180 C150 220 160 100 240 30Z" fill="#000"/>
      <circle cx="240" cy="170" r="34" fill="#fff"/>
      <path d="M180 250 L110 340 L180 320Z M300 250 L370 340 L300 320Z" fill="#000"/>
      <path d="M200 330 Q240 460 280 330Z" fill="#000"/>
      <path d="M220 340 Q240 400 260 340Z" fill="#fff"/>`,
  },
  {
    id: "swiss-data",
    aspect: "square",
    body: () => `
      ${[150, 260, 190, 340, 300, 410]
        .map((h, i) => `<rect x="${40 + i * 70}" y="${450 - h}" width="52" height="${h}" fill="#000"/>`)
        .join("")}
      <path d="M40 250 L110 190 L180 220 L250 110 L320 140 L420 40" stroke="#000" stroke-width="10" fill="none"/>
      <circle cx="420" cy="40" r="18" fill="#000"/>`,
  },
  {
    id: "deco-architecture",
    aspect: "portrait",
    body: () => `
      ${range(7)
        .map((i) => {
          const [x1, y1] = polar(180, 140, 30, 200 + i * 23.3);
          const [x2, y2] = polar(180, 140, 150, 200 + i * 23.3);
          return `<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="#000" stroke-width="8"/>`;
        })
        .join("")}
      <path d="M172 20 H188 V100 H210 V150 H240 V220 H270 V470 H90 V220 H120 V150 H150 V100 H172Z" fill="#000"/>
      ${range(5)
        .map((i) => `<rect x="${108 + i * 30}" y="250" width="14" height="200" fill="#fff"/>`)
        .join("")}
      <rect x="60" y="462" width="240" height="14" fill="#000"/>`,
  },
  {
    id: "riso-game-design",
    aspect: "square",
    body: () => `
      <defs>${dots("d", INK, 8, 2)}</defs>
      <rect x="70" y="90" width="200" height="200" rx="28" transform="rotate(-12 170 190)" fill="${WASH}"/>
      <rect x="70" y="90" width="200" height="200" rx="28" transform="rotate(-12 170 190)" fill="url(#d)"/>
      ${[
        [120, 140],
        [170, 190],
        [220, 240],
      ]
        .map(([x, y]) => `<circle cx="${x}" cy="${y}" r="17" fill="${INK}" transform="rotate(-12 170 190)"/>`)
        .join("")}
      <rect x="250" y="230" width="170" height="170" rx="24" transform="rotate(14 335 315)" fill="${INK}"/>
      ${[
        [290, 270],
        [380, 270],
        [290, 360],
        [380, 360],
      ]
        .map(([x, y]) => `<circle cx="${x}" cy="${y}" r="14" fill="${WASH}" transform="rotate(14 335 315)"/>`)
        .join("")}
      <path d="M90 330 L130 460 H50Z" fill="${MID}"/><circle cx="90" cy="330" r="26" fill="${MID}"/>`,
  },
  {
    id: "whole-earth-botany",
    aspect: "portrait",
    body: () => `
      <defs>${hatch("h", MID, 6, 1.8, 20)}</defs>
      <rect x="0" y="330" width="360" height="150" fill="url(#h)"/>
      <path d="M180 470 V120" stroke="${INK}" stroke-width="8"/>
      ${range(6)
        .map((i) => {
          const y = 150 + i * 34;
          const side = i % 2 ? 1 : -1;
          const len = 110 - i * 8;
          return `<path d="M180 ${y} q${side * len * 0.5} ${-len * 0.55} ${side * len} ${-len * 0.3} q${-side * len * 0.4} ${len * 0.5} ${-side * len} ${len * 0.3}Z" fill="${i % 3 === 1 ? MID : INK}"/>`;
        })
        .join("")}
      <circle cx="180" cy="100" r="30" fill="${INK}"/>
      <circle cx="180" cy="100" r="12" fill="${WASH}"/>
      <path d="M180 350 q-40 40 -90 60 M180 360 q30 50 80 70 M180 380 q-10 50 -30 90" stroke="${INK}" stroke-width="4" fill="none"/>`,
  },
  // ---- Motifs (all drawn as shapes for the mask treatment) ----
  {
    id: "motif-satellite",
    aspect: "square",
    body: () => `
      <g transform="rotate(-30 240 240)">
        <rect x="40" y="200" width="140" height="80" fill="#000"/>
        <rect x="300" y="200" width="140" height="80" fill="#000"/>
        ${range(3)
          .map(
            (i) =>
              `<rect x="${72 + i * 35}" y="200" width="6" height="80" fill="#fff"/><rect x="${332 + i * 35}" y="200" width="6" height="80" fill="#fff"/>`,
          )
          .join("")}
        <rect x="180" y="232" width="120" height="16" fill="#000"/>
        <rect x="200" y="180" width="80" height="120" rx="10" fill="#000"/>
        <path d="M240 180 V120" stroke="#000" stroke-width="8"/>
        <path d="M200 120 Q240 80 280 120Z" fill="#000"/>
      </g>
      ${[
        [60, 60, 6],
        [420, 420, 7],
        [400, 70, 5],
        [80, 400, 4],
      ]
        .map(([x, y, r]) => `<circle cx="${x}" cy="${y}" r="${r}" fill="#000"/>`)
        .join("")}`,
  },
  {
    id: "motif-radar",
    aspect: "square",
    body: () => `
      ${[200, 140, 80]
        .map((r) => `<circle cx="240" cy="240" r="${r}" fill="none" stroke="#000" stroke-width="12"/>`)
        .join("")}
      <path d="M240 240 L${polar(240, 240, 200, -60).join(" ")} A200 200 0 0 1 ${polar(240, 240, 200, 0).join(" ")}Z" fill="#000"/>
      <path d="M40 240 H440 M240 40 V440" stroke="#000" stroke-width="4"/>
      <circle cx="240" cy="240" r="16" fill="#000"/>
      <circle cx="160" cy="150" r="12" fill="#000"/><circle cx="330" cy="330" r="9" fill="#000"/>`,
  },
  {
    id: "motif-turbine",
    aspect: "square",
    body: () => `
      <path d="M226 220 L212 470 H268 L254 220Z" fill="#000"/>
      ${[270, 30, 150]
        .map((deg) => {
          const [x1, y1] = polar(240, 210, 200, deg);
          const [xa, ya] = polar(240, 210, 60, deg - 12);
          const [xb, yb] = polar(240, 210, 60, deg + 14);
          return `<path d="M240 210 L${xa} ${ya} L${x1} ${y1} L${xb} ${yb}Z" fill="#000"/>`;
        })
        .join("")}
      <circle cx="240" cy="210" r="26" fill="#000"/>
      <circle cx="240" cy="210" r="9" fill="#fff"/>
      <rect x="170" y="464" width="140" height="12" fill="#000"/>`,
  },
  {
    id: "motif-blueprint-house",
    aspect: "square",
    body: () => `
      <g stroke="#000" fill="none" stroke-width="10" stroke-linejoin="round">
        <path d="M80 230 L240 90 L400 230"/>
        <path d="M110 210 V420 H370 V210"/>
        <rect x="150" y="260" width="70" height="60"/>
        <rect x="270" y="300" width="60" height="120"/>
        <path d="M320 130 V70 H350 V160"/>
      </g>
      <g stroke="#000" stroke-width="3">
        <path d="M40 450 H440 M40 440 V460 M440 440 V460"/>
        <path d="M40 90 V420 M30 90 H50 M30 420 H50"/>
        ${range(9)
          .map((i) => `<path d="M${40 + i * 50} 450 v-8"/>`)
          .join("")}
      </g>`,
  },
  {
    id: "motif-microscope",
    aspect: "square",
    body: () => `
      <rect x="196" y="40" width="60" height="40" rx="6" fill="#000" transform="rotate(-28 226 60)"/>
      <rect x="200" y="70" width="52" height="190" rx="8" fill="#000" transform="rotate(-28 226 165)"/>
      <path d="M150 300 H320" stroke="#000" stroke-width="20"/>
      <path d="M300 160 C400 220 380 360 300 400" stroke="#000" stroke-width="30" fill="none"/>
      <rect x="260" y="380" width="60" height="40" fill="#000"/>
      <rect x="110" y="420" width="280" height="36" rx="8" fill="#000"/>
      <circle cx="200" cy="340" r="16" fill="#000"/>`,
  },
  {
    id: "motif-atom",
    aspect: "square",
    body: () => `
      ${[0, 60, 120]
        .map(
          (deg) =>
            `<ellipse cx="240" cy="240" rx="200" ry="70" fill="none" stroke="#000" stroke-width="14" transform="rotate(${deg} 240 240)"/>`,
        )
        .join("")}
      <circle cx="240" cy="240" r="38" fill="#000"/>
      ${[0, 60, 120]
        .map((deg) => {
          const [x, y] = polar(240, 240, 200, deg);
          return `<circle cx="${x}" cy="${y}" r="18" fill="#000"/>`;
        })
        .join("")}`,
  },
  {
    id: "motif-dna",
    aspect: "portrait",
    body: () => {
      const a = [];
      const b = [];
      const rungs = [];
      for (let i = 0; i <= 40; i++) {
        const y = 30 + i * 10.5;
        const s = Math.sin(i * 0.33);
        a.push([180 + 110 * s, y]);
        b.push([180 - 110 * s, y]);
        if (i % 3 === 0 && Math.abs(s) > 0.15)
          rungs.push(
            `<line x1="${180 + 110 * s}" y1="${y}" x2="${180 - 110 * s}" y2="${y}" stroke="#000" stroke-width="9"/>`,
          );
      }
      return `
        <polyline points="${pts(a)}" fill="none" stroke="#000" stroke-width="20" stroke-linecap="round"/>
        <polyline points="${pts(b)}" fill="none" stroke="#000" stroke-width="20" stroke-linecap="round"/>
        ${rungs.join("")}`;
    },
  },
  {
    id: "motif-owl",
    aspect: "square",
    body: () => `
      <path d="M130 110 L170 160 H310 L350 110 L360 300 C360 400 300 450 240 450 C180 450 120 400 120 300Z" fill="#000"/>
      <circle cx="190" cy="220" r="46" fill="#fff"/><circle cx="290" cy="220" r="46" fill="#fff"/>
      <circle cx="190" cy="220" r="20" fill="#000"/><circle cx="290" cy="220" r="20" fill="#000"/>
      <path d="M228 262 L240 300 L252 262Z" fill="#fff"/>
      ${range(3)
        .map((i) => `<path d="M${190 + i * 50} ${350 + (i % 2) * 16} q-14 16 0 26 q14 -10 0 -26" fill="#fff"/>`)
        .join("")}
      <path d="M80 450 H400" stroke="#000" stroke-width="16"/>`,
  },
  {
    id: "motif-labyrinth",
    aspect: "square",
    body: () => `
      <g fill="none" stroke="#000" stroke-width="18" stroke-linecap="square">
        <path d="M240 40 H440 V440 H40 V40 H180"/>
        <path d="M180 100 H100 V380 H380 V100 H300"/>
        <path d="M240 100 V160 H320 V320 H160 V160 H200"/>
        <path d="M220 220 H260 V260"/>
      </g>`,
  },
  {
    id: "motif-theater-masks",
    aspect: "square",
    body: () => `
      <path d="M40 90 Q150 50 250 90 Q260 250 150 320 Q40 250 40 90Z" fill="#000"/>
      <path d="M80 150 q25 -20 50 0 M170 150 q25 -20 50 0" stroke="#fff" stroke-width="12" fill="none"/>
      <path d="M95 220 Q150 280 205 220Z" fill="#fff"/>
      <path d="M230 170 Q340 130 440 170 Q450 330 340 400 Q230 330 230 170Z" fill="#000" stroke="#fff" stroke-width="10"/>
      <path d="M270 240 q25 20 50 0 M360 240 q25 20 50 0" stroke="#fff" stroke-width="12" fill="none"/>
      <path d="M285 340 Q340 290 395 340Z" fill="#fff"/>`,
  },
  {
    id: "motif-origami-crane",
    aspect: "square",
    body: () => `
      <polygon points="60,260 240,300 200,400" fill="#000"/>
      <polygon points="240,300 420,140 300,380" fill="#000" opacity="1"/>
      <polygon points="240,300 160,80 300,250" fill="#000"/>
      <polygon points="60,260 30,150 110,272" fill="#000"/>
      <polygon points="30,150 10,170 48,175" fill="#000"/>
      <polyline points="240,300 300,250" stroke="#fff" stroke-width="6"/>
      <polyline points="240,300 300,380" stroke="#fff" stroke-width="6"/>`,
  },
  {
    id: "motif-compass-rose",
    aspect: "square",
    body: () => `
      <circle cx="240" cy="240" r="190" fill="none" stroke="#000" stroke-width="10"/>
      <polygon points="${pts([
        [240, 20],
        [270, 210],
        [460, 240],
        [270, 270],
        [240, 460],
        [210, 270],
        [20, 240],
        [210, 210],
      ])}" fill="#000"/>
      <polygon points="${pts([
        polar(240, 240, 150, -45),
        polar(240, 240, 30, 0),
        polar(240, 240, 150, 45),
        polar(240, 240, 30, 90),
        polar(240, 240, 150, 135),
        polar(240, 240, 30, 180),
        polar(240, 240, 150, 225),
        polar(240, 240, 30, 270),
      ])}" fill="#000"/>
      <polygon points="240,20 270,210 240,240" fill="#fff"/>
      <circle cx="240" cy="240" r="14" fill="#fff"/>`,
  },
  {
    id: "motif-beehive",
    aspect: "square",
    body: () => {
      const cells = [];
      for (let row = 0; row < 4; row++)
        for (let col = 0; col < 4; col++) {
          const x = 120 + col * 80 + (row % 2) * 40;
          const y = 110 + row * 70;
          if (x < 420) cells.push(`<polygon points="${ngon(x, y, 44, 6, 30)}" fill="#000"/>`);
        }
      return `${cells.join("")}
        <g transform="translate(330 380)">
          <ellipse cx="0" cy="0" rx="46" ry="28" fill="#000"/>
          <ellipse cx="-10" cy="-34" rx="26" ry="18" fill="#000" transform="rotate(-20)"/>
          <ellipse cx="20" cy="-34" rx="26" ry="18" fill="#000" transform="rotate(20)"/>
          <path d="M-14 -26 V26 M10 -26 V26" stroke="#fff" stroke-width="8"/>
        </g>`;
    },
  },
  {
    id: "motif-hand-plane",
    aspect: "wide",
    body: () => `
      <path d="M40 230 H440 L420 270 H60Z" fill="#000"/>
      <path d="M70 230 C80 170 120 150 170 150 H350 L400 230Z" fill="#000"/>
      <path d="M330 160 C370 90 440 90 440 140 C420 130 390 140 380 170Z" fill="#000"/>
      <circle cx="130" cy="150" r="40" fill="#000"/>
      <path d="M220 150 L250 60 L280 60 L260 150Z" fill="#000"/>
      <path d="M0 290 Q60 270 100 290 T180 286" stroke="#000" stroke-width="8" fill="none"/>
      <circle cx="200" cy="195" r="10" fill="#fff"/>`,
  },
  {
    id: "motif-balloon",
    aspect: "portrait",
    body: () => `
      <path d="M180 30 C300 30 330 140 300 220 C280 270 230 310 210 340 H150 C130 310 80 270 60 220 C30 140 60 30 180 30Z" fill="#000"/>
      <path d="M180 30 C140 90 140 260 165 340 M180 30 C220 90 220 260 195 340" stroke="#fff" stroke-width="8" fill="none"/>
      <path d="M152 340 L160 392 M208 340 L200 392" stroke="#000" stroke-width="6"/>
      <rect x="150" y="392" width="60" height="50" rx="6" fill="#000"/>
      <circle cx="60" cy="420" r="10" fill="#000"/><circle cx="300" cy="400" r="14" fill="#000"/>`,
  },
];

await writeSvgPictures(
  out,
  PICTURES.map(({ id, aspect, body }) => {
    const [w, h] = SIZES[aspect];
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">${body()}</svg>`;
    return { id, width: w, height: h, svg, mask: !MULTIPLIED.has(id) };
  }),
);
console.log(`wrote ${PICTURES.length} pictures to ${out}`);
