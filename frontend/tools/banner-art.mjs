// Draws the groups' banner presets: 13 scenes and 5 subjects, each a 960 × 320 WebP under
// public/community-banners/, named by its preset id. Each drawing is an SVG built here, in flat
// shapes and a palette of its own, rasterised by svg-pictures.mjs. Run by hand when they change:
//   node tools/banner-art.mjs        (Chromium from PATH, or ORR_CHROMIUM)
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { writeSvgPictures } from "./svg-pictures.mjs";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "community-banners");
const W = 960;
const H = 320;

const range = (n) => Array.from({ length: n }, (_, i) => i);
/** A fixed pseudo-random sequence (Park and Miller's minimal standard), so every run draws the same. */
function seeded(seed) {
  let state = (seed % 2147483646) + 1;
  return () => {
    state = (state * 16807) % 2147483647;
    return (state - 1) / 2147483646;
  };
}
const sky = (id, top, bottom) =>
  `<defs><linearGradient id="${id}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${top}"/>` +
  `<stop offset="1" stop-color="${bottom}"/></linearGradient></defs><rect width="${W}" height="${H}" fill="url(#${id})"/>`;
/** A ridge line across the picture: `points` heights from left to right, filled down to the bottom. */
const ridge = (heights, colour) => {
  const step = W / (heights.length - 1);
  const line = heights.map((y, i) => `${(i * step).toFixed(1)},${y}`).join(" ");
  return `<polygon points="0,${H} ${line} ${W},${H}" fill="${colour}"/>`;
};
const stars = (seed, n, colour, maxY) => {
  const r = seeded(seed);
  return range(n)
    .map(
      () =>
        `<circle cx="${(r() * W).toFixed(1)}" cy="${(r() * maxY).toFixed(1)}" r="${(0.8 + r() * 1.6).toFixed(1)}" fill="${colour}"/>`,
    )
    .join("");
};
const wave = (y, amplitude, length, colour, phase = 0) => {
  let d = `M0 ${H} L0 ${y}`;
  for (let x = 0; x <= W; x += length / 2) {
    const up = Math.round((x + phase) / (length / 2)) % 2 === 0 ? -1 : 1;
    d += ` Q${x + length / 4} ${y + up * amplitude} ${x + length / 2} ${y}`;
  }
  return `<path d="${d} L${W} ${H}Z" fill="${colour}"/>`;
};

const PICTURES = {
  summit: () =>
    sky("s", "#9cc7e4", "#e9f2f6") +
    ridge([250, 190, 150, 200, 120, 60, 130, 170, 110, 180, 230], "#6f8fa8") +
    `<polygon points="480,60 440,110 462,104 480,118 500,100 525,112" fill="#f6f8fa"/>` +
    ridge([290, 250, 230, 260, 220, 240, 270, 230, 250, 280, 300], "#3e5b70"),
  lighthouse: () =>
    sky("s", "#f3c08a", "#fbe7cf") +
    `<circle cx="760" cy="120" r="46" fill="#fff3df"/>` +
    wave(250, 8, 120, "#3f7c93") +
    `<polygon points="210,250 232,90 268,90 290,250" fill="#fbf6ee"/>` +
    range(3)
      .map((i) => `<rect x="${222 + i * 4}" y="${130 + i * 40}" width="${56 - i * 8}" height="16" fill="#c8453b"/>`)
      .join("") +
    `<rect x="226" y="62" width="48" height="30" fill="#2f3d45"/><polygon points="276,72 420,40 420,104" fill="#fff6c9" opacity="0.7"/>` +
    `<rect x="180" y="246" width="140" height="20" rx="6" fill="#5b4a3d"/>`,
  dunes: () =>
    sky("s", "#f7d9a6", "#fbeedb") +
    `<circle cx="180" cy="110" r="40" fill="#fff1d0"/>` +
    wave(200, 26, 420, "#e2a76a", 60) +
    wave(240, 18, 300, "#cf8a4e", 0) +
    wave(280, 12, 260, "#b06f3b", 40),
  meadow: () =>
    sky("s", "#bfe3f0", "#eef7f2") +
    ridge([200, 180, 170, 185, 175, 160, 175, 190, 180, 170, 190], "#9cc58a") +
    ridge([250, 240, 235, 245, 238, 232, 244, 250, 240, 236, 248], "#6fa565") +
    (() => {
      const r = seeded(7);
      const colours = ["#f2d25c", "#f4f1ea", "#e68fa6", "#b08ad8"];
      return range(90)
        .map(
          (i) =>
            `<circle cx="${(r() * W).toFixed(1)}" cy="${(250 + r() * 70).toFixed(1)}" r="${(3 + r() * 3).toFixed(1)}" fill="${colours[i % 4]}"/>`,
        )
        .join("");
    })(),
  tide: () =>
    sky("s", "#cfe8ec", "#f3f8f6") +
    wave(150, 14, 200, "#8cc3cc", 0) +
    wave(190, 16, 240, "#5aa3b3", 50) +
    wave(235, 18, 280, "#2f7d92", 20) +
    wave(280, 12, 220, "#1f5b70", 90),
  nightfall: () =>
    sky("s", "#1d2447", "#4b3f72") +
    stars(11, 90, "#f3efe1", 220) +
    `<circle cx="780" cy="90" r="38" fill="#f5ecd0"/><circle cx="796" cy="80" r="34" fill="#262c52"/>` +
    ridge([260, 230, 240, 210, 225, 200, 215, 235, 220, 245, 260], "#2a2346") +
    ridge([300, 285, 290, 270, 280, 275, 288, 280, 292, 285, 300], "#15122a"),
  windswept: () =>
    sky("s", "#c9d6df", "#eef1f2") +
    range(9)
      .map(
        (i) =>
          `<path d="M${-40 + i * 30} ${60 + i * 18} q200 -30 420 0 t440 0" stroke="#ffffff" stroke-width="3" fill="none" opacity="0.8"/>`,
      )
      .join("") +
    ridge([250, 240, 230, 238, 226, 232, 244, 236, 248, 240, 250], "#8f9f7a") +
    (() => {
      const r = seeded(5);
      return range(140)
        .map(() => {
          const x = r() * W;
          const y = 240 + r() * 80;
          return `<path d="M${x.toFixed(1)} ${y.toFixed(1)} q10 -30 34 -38" stroke="#5f6f4c" stroke-width="2" fill="none"/>`;
        })
        .join("");
    })(),
  toronto: () =>
    sky("s", "#f4b8a0", "#fde5d6") +
    (() => {
      const r = seeded(3);
      return range(26)
        .map((i) => {
          const w = 24 + r() * 30;
          const h = 60 + r() * 130;
          return `<rect x="${(i * 37).toFixed(1)}" y="${(280 - h).toFixed(1)}" width="${w.toFixed(1)}" height="${h.toFixed(1)}" fill="${i % 2 ? "#5b4b63" : "#6c5a73"}"/>`;
        })
        .join("");
    })() +
    `<rect x="598" y="40" width="8" height="240" fill="#43364b"/><polygon points="590,280 602,60 614,280" fill="#43364b"/>` +
    `<ellipse cx="602" cy="150" rx="22" ry="9" fill="#43364b"/>` +
    wave(282, 3, 80, "#3c6f8a"),
  cinesphere: () =>
    sky("s", "#a9d3e6", "#e4f1f5") +
    `<rect y="230" width="${W}" height="90" fill="#4d8fa8"/>` +
    `<circle cx="480" cy="200" r="80" fill="#e6eef2"/>` +
    range(7)
      .map(
        (i) => `<ellipse cx="480" cy="200" rx="${80 - i * 12}" ry="80" fill="none" stroke="#9fb4bf" stroke-width="2"/>`,
      )
      .join("") +
    range(6)
      .map(
        (i) => `<line x1="400" y1="${130 + i * 24}" x2="560" y2="${130 + i * 24}" stroke="#9fb4bf" stroke-width="2"/>`,
      )
      .join("") +
    `<rect x="330" y="228" width="300" height="8" fill="#2f5f73"/>` +
    `<ellipse cx="480" cy="262" rx="70" ry="10" fill="#e6eef2" opacity="0.4"/>`,
  arcade: () =>
    sky("s", "#f1e2c8", "#f8efe0") +
    `<rect y="90" width="${W}" height="230" fill="#d79a6a"/>` +
    range(8)
      .map((i) => `<path d="M${30 + i * 120} 320 V170 a45 45 0 0 1 90 0 V320Z" fill="#6b3f2e"/>`)
      .join("") +
    `<rect y="80" width="${W}" height="16" fill="#b97a4e"/><rect y="300" width="${W}" height="20" fill="#8c5a3c"/>`,
  museum: () =>
    sky("s", "#dfe6ee", "#f4f6f8") +
    `<polygon points="160,110 480,30 800,110" fill="#c9c2b4"/><rect x="170" y="110" width="620" height="22" fill="#b7af9f"/>` +
    range(8)
      .map((i) => `<rect x="${200 + i * 78}" y="132" width="34" height="150" fill="#e9e4da"/>`)
      .join("") +
    `<rect x="150" y="282" width="660" height="14" fill="#b7af9f"/><rect x="130" y="296" width="700" height="24" fill="#a39b8b"/>`,
  orrery: () =>
    sky("s", "#14213d", "#24335a") +
    stars(19, 60, "#d8d3c0", H) +
    range(4)
      .map(
        (i) =>
          `<ellipse cx="480" cy="170" rx="${90 + i * 80}" ry="${34 + i * 28}" fill="none" stroke="#c9a54a" stroke-width="2"/>`,
      )
      .join("") +
    `<circle cx="480" cy="170" r="34" fill="#f0b84a"/>` +
    [
      [570, 170, 10, "#9fc1d9"],
      [348, 200, 14, "#d98c5f"],
      [720, 130, 18, "#c8b98f"],
      [190, 150, 12, "#8fb08a"],
    ]
      .map(([x, y, r, c]) => `<circle cx="${x}" cy="${y}" r="${r}" fill="${c}"/>`)
      .join(""),
  hive: () =>
    `<rect width="${W}" height="${H}" fill="#f6c945"/>` +
    range(12)
      .flatMap((col) =>
        range(6).map((row) => {
          const x = col * 84 + (row % 2) * 42;
          const y = row * 72 - 20;
          const pts = range(6)
            .map((k) => {
              const a = (Math.PI / 3) * k + Math.PI / 6;
              return `${(x + 40 * Math.cos(a)).toFixed(1)},${(y + 40 * Math.sin(a)).toFixed(1)}`;
            })
            .join(" ");
          return `<polygon points="${pts}" fill="${(col + row) % 5 === 0 ? "#e19b2a" : "#f8d56b"}" stroke="#c98a1e" stroke-width="4"/>`;
        }),
      )
      .join(""),
  art: () =>
    `<rect width="${W}" height="${H}" fill="#f4ede2"/>` +
    `<circle cx="210" cy="160" r="110" fill="#e4573d"/><rect x="380" y="50" width="220" height="220" fill="#2b5d9a"/>` +
    `<polygon points="700,270 800,60 900,270" fill="#f2c230"/>` +
    `<path d="M60 290 C220 230 380 320 560 260 S820 240 940 290" stroke="#1e1e1e" stroke-width="10" fill="none" stroke-linecap="round"/>`,
  history: () =>
    `<rect width="${W}" height="${H}" fill="#efe3c8"/>` +
    range(6)
      .map((i) => `<line x1="0" y1="${40 + i * 48}" x2="${W}" y2="${40 + i * 48}" stroke="#dccdaa" stroke-width="2"/>`)
      .join("") +
    `<rect x="240" y="70" width="480" height="180" rx="10" fill="#f8f0dc" stroke="#8a6a3f" stroke-width="4"/>` +
    `<circle cx="240" cy="160" r="40" fill="#c9a877" stroke="#8a6a3f" stroke-width="4"/><circle cx="720" cy="160" r="40" fill="#c9a877" stroke="#8a6a3f" stroke-width="4"/>` +
    range(4)
      .map(
        (i) =>
          `<rect x="300" y="${104 + i * 30}" width="${360 - i * 40}" height="8" rx="4" fill="#8a6a3f" opacity="0.6"/>`,
      )
      .join("") +
    `<circle cx="640" cy="226" r="20" fill="#a8332b"/>`,
  "language-arts": () =>
    `<rect width="${W}" height="${H}" fill="#e9eef4"/>` +
    [
      ["A", 110, 230, 200, "#2c4a7a"],
      ["b", 300, 250, 170, "#c4553f"],
      ["?", 470, 240, 190, "#e0a93a"],
      ["&amp;", 640, 250, 180, "#3f8a6b"],
      ["z", 820, 240, 150, "#6b4c8a"],
    ]
      .map(
        ([t, x, y, s, c]) =>
          `<text x="${x}" y="${y}" font-family="Georgia, serif" font-size="${s}" fill="${c}" text-anchor="middle">${t}</text>`,
      )
      .join(""),
  mathematics: () =>
    `<rect width="${W}" height="${H}" fill="#1f3b36"/>` +
    range(16)
      .map((i) => `<line x1="${i * 64}" y1="0" x2="${i * 64}" y2="${H}" stroke="#2c4f48" stroke-width="2"/>`)
      .join("") +
    range(6)
      .map((i) => `<line x1="0" y1="${i * 64}" x2="${W}" y2="${i * 64}" stroke="#2c4f48" stroke-width="2"/>`)
      .join("") +
    `<circle cx="220" cy="160" r="90" fill="none" stroke="#e8e3d4" stroke-width="6"/><line x1="220" y1="160" x2="310" y2="160" stroke="#e8e3d4" stroke-width="4"/>` +
    `<polygon points="420,250 560,250 420,90" fill="none" stroke="#f0c35a" stroke-width="6"/>` +
    `<path d="M640 250 Q700 40 760 160 T880 90" stroke="#7fc8b0" stroke-width="6" fill="none"/>`,
  technology: () =>
    `<rect width="${W}" height="${H}" fill="#14202b"/>` +
    (() => {
      const r = seeded(23);
      return range(26)
        .map(() => {
          const x = Math.round(r() * 24) * 40;
          const y = Math.round(r() * 7) * 40 + 20;
          const len = 80 + Math.round(r() * 6) * 40;
          const down = r() > 0.5 ? 40 : -40;
          return (
            `<path d="M${x} ${y} h${len} v${down}" stroke="#3fb6c9" stroke-width="4" fill="none" opacity="0.85"/>` +
            `<circle cx="${x + len}" cy="${y + down}" r="7" fill="#14202b" stroke="#8de0ea" stroke-width="4"/>`
          );
        })
        .join("");
    })() +
    `<rect x="400" y="100" width="160" height="120" rx="12" fill="#223648" stroke="#8de0ea" stroke-width="4"/>`,
};

const svg = (body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${body}</svg>`;
const entries = Object.entries(PICTURES);
await writeSvgPictures(
  out,
  entries.map(([id, draw]) => ({ id, width: W, height: H, svg: svg(draw()) })),
);
console.log(`wrote ${entries.length} pictures to ${out}`);
