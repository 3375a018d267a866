// Draws the five default member portraits of the invite card, 160 × 160 PNGs under
// public/profilepics/ (Person_01.png … Person_05.png): a flat bust on a coloured disc, each with
// its own skin, hair and shirt. Run by hand when they change:
//   node tools/portrait-art.mjs        (Chromium from PATH, or ORR_CHROMIUM)
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { writeSvgPictures } from "./svg-pictures.mjs";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "profilepics");
const S = 160;

const PEOPLE = [
  { back: "#f2c14e", skin: "#f1c7a5", hair: "#3b2417", shirt: "#2b5fa8", hairStyle: "short" },
  { back: "#8fd3c7", skin: "#8d5a3b", hair: "#161011", shirt: "#e4572e", hairStyle: "curls" },
  { back: "#f4a6b7", skin: "#e8b48f", hair: "#c2532b", shirt: "#2f6f4f", hairStyle: "long" },
  { back: "#b8b3f2", skin: "#c68a62", hair: "#2a1b3d", shirt: "#f0b429", hairStyle: "bun" },
  { back: "#a8d672", skin: "#f6d8c2", hair: "#d9b44a", shirt: "#5b3cc4", hairStyle: "short" },
];

function hair(style, colour) {
  if (style === "curls")
    return [52, 66, 80, 94, 108, 60, 100]
      .map((x, i) => `<circle cx="${x}" cy="${i < 5 ? 50 : 62}" r="14" fill="${colour}"/>`)
      .join("");
  if (style === "long") return `<path d="M44 70 Q44 30 80 30 Q116 30 116 70 L118 118 L42 118 Z" fill="${colour}"/>`;
  if (style === "bun")
    return `<circle cx="80" cy="28" r="14" fill="${colour}"/><path d="M50 66 Q50 38 80 38 Q110 38 110 66 Z" fill="${colour}"/>`;
  return `<path d="M50 68 Q48 36 80 36 Q112 36 110 68 Q98 50 80 52 Q62 50 50 68 Z" fill="${colour}"/>`;
}

const pictures = PEOPLE.map((p, i) => ({
  id: `Person_0${i + 1}`,
  width: S,
  height: S,
  svg:
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${S} ${S}" width="${S}" height="${S}">` +
    `<circle cx="80" cy="80" r="80" fill="${p.back}"/>` +
    `<clipPath id="c"><circle cx="80" cy="80" r="80"/></clipPath><g clip-path="url(#c)">` +
    (p.hairStyle === "long" ? hair(p.hairStyle, p.hair) : "") +
    `<path d="M28 170 Q30 118 80 114 Q130 118 132 170 Z" fill="${p.shirt}"/>` +
    `<rect x="70" y="92" width="20" height="26" rx="8" fill="${p.skin}"/>` +
    `<ellipse cx="80" cy="72" rx="28" ry="32" fill="${p.skin}"/>` +
    (p.hairStyle === "long" ? "" : hair(p.hairStyle, p.hair)) +
    `<circle cx="70" cy="74" r="3" fill="#1d1a17"/><circle cx="90" cy="74" r="3" fill="#1d1a17"/>` +
    `<path d="M71 88 Q80 95 89 88" stroke="#1d1a17" stroke-width="3" fill="none" stroke-linecap="round"/>` +
    `</g></svg>`,
}));

await writeSvgPictures(out, pictures, 1, "png");
