// The emoji catalogue of the chat surfaces, made from two data packages: the Unicode order and
// groups (unicode-emoji-json) and the keyword lists (emojilib, whose first keyword is the emoji's
// name). The Unicode groups are cut into the thirteen categories the picker shows: the hands and
// body parts that open "People & Body" are "Gestures", the hearts of "Smileys & Emotion" and what
// follows them are "Hearts" and "Mind & ideas", the events that open "Activities" "Celebration".
//
//   node tools/emoji-catalog.mjs          writes src/lib/emoji/catalog.generated.ts
//   node tools/emoji-catalog.mjs --check  exits 1 when the file is not what this script writes
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { resolve } from "node:path";

const require = createRequire(import.meta.url);
const ordered = require("unicode-emoji-json/data-ordered-emoji.json");
const byEmoji = require("unicode-emoji-json/data-by-emoji.json");
const keywords = require("emojilib");

export const CATEGORIES = [
  "Smileys",
  "Gestures",
  "People",
  "Hearts",
  "Celebration",
  "Mind & ideas",
  "Animals & nature",
  "Food",
  "Activities",
  "Travel & places",
  "Objects",
  "Symbols",
  "Flags",
];

const GROUPS = {
  "Animals & Nature": "Animals & nature",
  "Food & Drink": "Food",
  "Travel & Places": "Travel & places",
  Objects: "Objects",
  Symbols: "Symbols",
  Flags: "Flags",
};

/** Emoji that belong with ideas wherever Unicode files them. */
const IDEAS = new Set(["🧠", "💡"]);

function categorise() {
  const out = [];
  let phase = { smileys: "Smileys", people: "Gestures", activities: "Celebration" };
  for (const emoji of ordered) {
    const info = byEmoji[emoji];
    if (!info) continue;
    let category;
    if (IDEAS.has(emoji)) category = "Mind & ideas";
    else if (info.group === "Smileys & Emotion") {
      if (info.slug === "love_letter") phase.smileys = "Hearts";
      category = phase.smileys;
      if (info.slug === "kiss_mark") phase.smileys = "Mind & ideas";
    } else if (info.group === "People & Body") {
      if (info.slug === "baby") phase.people = "People";
      category = phase.people;
    } else if (info.group === "Activities") {
      if (info.slug === "military_medal") phase.activities = "Activities";
      category = phase.activities;
    } else category = GROUPS[info.group];
    if (!category) continue;
    const words = (keywords[emoji] ?? [info.slug]).filter((w) => /^[a-z0-9_+-]+$/.test(w));
    const unique = [...new Set(words.length > 0 ? words : [info.slug])];
    out.push([emoji, CATEGORIES.indexOf(category), unique.join(" ")]);
  }
  return out;
}

export function catalogSource() {
  const rows = categorise();
  const lines = rows.map((row) => `  ${JSON.stringify(row)},`);
  return `// Written by tools/emoji-catalog.mjs from unicode-emoji-json and emojilib; do not edit.
// Each row: the emoji, its category's index in EMOJI_CATEGORIES, its keywords (the first is its name).
export const EMOJI_CATEGORIES = ${JSON.stringify(CATEGORIES)} as const;

export const EMOJI_ROWS: ReadonlyArray<readonly [string, number, string]> = [
${lines.join("\n")}
];
`;
}

const target = resolve(import.meta.dirname, "../src/lib/emoji/catalog.generated.ts");
if (import.meta.url === `file://${process.argv[1]}`) {
  const source = catalogSource();
  if (process.argv.includes("--check")) {
    let current = "";
    try {
      current = readFileSync(target, "utf8");
    } catch {
      /* missing */
    }
    if (current !== source) {
      console.error("src/lib/emoji/catalog.generated.ts is out of date: run node tools/emoji-catalog.mjs");
      process.exit(1);
    }
  } else writeFileSync(target, source);
}
