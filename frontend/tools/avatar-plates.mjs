// Draws the avatar pictures the interface kit asks for: a letter plate for each initial A to Z
// (512 px, and a 128 px copy under small/) and the six editorial plates, in a headless Chromium's
// canvas, written as WebP under public/avatars/. Run by hand when the drawings change:
//   node tools/avatar-plates.mjs        (Chromium from PATH, or ORR_CHROMIUM)
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "avatars");
const executablePath = process.env.ORR_CHROMIUM || execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();

// The initials' colour families (A-C blue, D-F green, G-I amber, J-L orange, M-O red, P-R purple,
// S-U teal, V-Z zinc): a pale ground, a deeper wash and the ink.
const FAMILIES = {
  blue: ["#dbeafe", "#93c5fd", "#1e40af"],
  green: ["#dcfce7", "#86efac", "#166534"],
  amber: ["#fef3c7", "#fcd34d", "#92400e"],
  orange: ["#ffedd5", "#fdba74", "#9a3412"],
  red: ["#fee2e2", "#fca5a5", "#991b1b"],
  purple: ["#f3e8ff", "#d8b4fe", "#6b21a8"],
  teal: ["#ccfbf1", "#5eead4", "#115e59"],
  zinc: ["#e4e4e7", "#a1a1aa", "#27272a"],
};
const familyOf = (letter) => {
  const groups = ["ABC", "DEF", "GHI", "JKL", "MNO", "PQR", "STU"];
  const names = ["blue", "green", "amber", "orange", "red", "purple", "teal"];
  const at = groups.findIndex((g) => g.includes(letter));
  return names[at] ?? "zinc";
};
// The editorial accents, in the order of their hash.
const ACCENTS = ["#343c9f", "#b93427", "#6c665c", "#bb8602", "#45872e", "#363459"];
const PAPER = "#f7f5f2";

const browser = await chromium.launch({ executablePath, headless: true, args: ["--disable-gpu"] });
const page = await browser.newPage();
await page.setContent("<canvas></canvas>");

/** One picture: `draw` runs in the page with the canvas's 2D context and the size. */
async function picture(file, size, draw, args) {
  const data = await page.evaluate(
    ({ size, source, args }) => {
      const canvas = document.querySelector("canvas");
      canvas.width = size;
      canvas.height = size;
      const g = canvas.getContext("2d");
      g.clearRect(0, 0, size, size);
      new Function("g", "size", "args", source)(g, size, args);
      return canvas.toDataURL("image/webp", 0.86);
    },
    { size, source: `(${draw})(g, size, args)`, args },
  );
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, Buffer.from(data.split(",")[1], "base64"));
}

// A letter plate: the letter in a serif face on its family's ground, over a soft wash circle
// shifted by the letter so neighbouring letters do not look alike.
function letterPlate(g, size, { letter, ground, wash, ink, shift }) {
  g.fillStyle = ground;
  g.fillRect(0, 0, size, size);
  const wave = g.createRadialGradient(size * (0.3 + shift * 0.4), size * 0.28, 0, size * 0.5, size * 0.5, size * 0.75);
  wave.addColorStop(0, wash);
  wave.addColorStop(1, ground);
  g.fillStyle = wave;
  g.globalAlpha = 0.55;
  g.fillRect(0, 0, size, size);
  g.globalAlpha = 1;
  g.fillStyle = ink;
  g.font = `600 ${Math.round(size * 0.5)}px Georgia, "DejaVu Serif", serif`;
  g.textAlign = "center";
  g.textBaseline = "middle";
  g.fillText(letter, size / 2, size * 0.53);
}

// An editorial plate: bands and a disc in one accent on paper, each plate with its own layout.
function editorialPlate(g, size, { accent, paper, n }) {
  g.fillStyle = paper;
  g.fillRect(0, 0, size, size);
  g.fillStyle = accent;
  const u = size / 12;
  if (n % 3 === 0) {
    for (let i = 0; i < 6; i++) g.fillRect(0, u * (1 + 2 * i), size, u * (0.4 + i * 0.12));
  } else if (n % 3 === 1) {
    for (let r = 5; r >= 1; r--) {
      g.globalAlpha = 1 - r * 0.14;
      g.beginPath();
      g.arc(size * 0.5, size * 0.5, u * r * 1.15, 0, Math.PI * 2);
      g.fill();
    }
    g.globalAlpha = 1;
  } else {
    g.translate(size / 2, size / 2);
    g.rotate(-Math.PI / 4);
    for (let i = -6; i <= 6; i += 2) g.fillRect(i * u, -size, u, size * 2);
    g.setTransform(1, 0, 0, 1, 0, 0);
  }
  g.beginPath();
  g.arc(size * (n < 3 ? 0.68 : 0.32), size * 0.34, u * 1.6, 0, Math.PI * 2);
  g.fillStyle = paper;
  g.fill();
}

for (const letter of "ABCDEFGHIJKLMNOPQRSTUVWXYZ") {
  const [ground, wash, ink] = FAMILIES[familyOf(letter)];
  const args = { letter, ground, wash, ink, shift: (letter.charCodeAt(0) - 65) / 25 };
  await picture(join(root, "letters", `${letter}.webp`), 512, letterPlate, args);
  await picture(join(root, "letters", "small", `${letter}.webp`), 128, letterPlate, args);
}
for (let n = 0; n < 6; n++) {
  await picture(join(root, "plates", `plate-${n + 1}.webp`), 512, editorialPlate, {
    accent: ACCENTS[n],
    paper: PAPER,
    n,
  });
}
await browser.close();
