// Every custom property and every `type-` class the sources name must be defined somewhere: a
// misspelt or removed token silently falls back to nothing (no background, a 16 px regular font),
// which no type check catches.
//
//   node tools/style-names.mjs   lists each undefined name with the files that use it; exits 1
//
// Defined: a `--name:` declaration in a style sheet, a `--name` key or `setProperty("--name")` in
// the scripts (properties the code sets at run time), Tailwind's own `--tw-` and `--spacing`
// properties, and an `@utility type-…` block. Used: `var(--name` anywhere, Tailwind's `(--name)`
// shorthand in class strings, and a `type-…` word in a script.
import { readFileSync, readdirSync } from "node:fs";
import { join, relative, resolve } from "node:path";

const ROOT = resolve(import.meta.dirname, "..");
const SOURCES = [join(ROOT, "src"), join(ROOT, "boot")];

function walk(dir, out = []) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) walk(path, out);
    else if (/\.(css|tsx?|mjs|js)$/.test(entry.name)) out.push(path);
  }
  return out;
}

/** Tailwind defines these itself; the sources may name them without declaring them. */
const BUILT_IN = /^--(tw-|spacing$|default-|text-[a-z0-9]+(--line-height)?$|container-[0-9a-z]+$)/;

/** The defined and used names of one set of files given as [path, text] pairs. */
export function collect(files) {
  const definedProps = new Set();
  const definedTypes = new Set();
  const definedPrefixes = new Set();
  const usedProps = new Map();
  const usedTypes = new Map();
  const use = (map, name, path) => {
    if (!map.has(name)) map.set(name, new Set());
    map.get(name).add(path);
  };
  for (const [path, text] of files) {
    const css = path.endsWith(".css");
    // Comments name tokens in prose; they define and use nothing.
    const body = css ? text.replace(/\/\*[\s\S]*?\*\//g, "") : text.replace(/^\s*\/\/.*$/gm, "");
    if (css) {
      for (const m of body.matchAll(/(--[a-zA-Z0-9_-]+)\s*:/g)) definedProps.add(m[1]);
      for (const m of body.matchAll(/@utility\s+(type-[a-z0-9-]+)/g)) definedTypes.add(m[1]);
    } else {
      for (const m of body.matchAll(/["'`](--[a-zA-Z0-9_-]+)["'`]\s*[:,)\]]/g)) definedProps.add(m[1]);
      // `--edition-viz-${i}`: a property family set at run time.
      for (const m of body.matchAll(/`(--[a-zA-Z0-9_-]+)\$\{/g)) definedPrefixes.add(m[1]);
      for (const m of body.matchAll(/(?<![\w-])(type-[a-z0-9]+(?:-[a-z0-9]+)*)(?![\w-])/g)) {
        // `type-` words outside class strings (an object key such as `type-ahead`) are rare;
        // a name followed by `=` or `:` in a script is an attribute or a key, not a class.
        const after = body.slice(m.index + m[1].length, m.index + m[1].length + 2);
        if (/^["']?[=:>]/.test(after)) continue;
        use(usedTypes, m[1], path);
      }
    }
    for (const m of body.matchAll(/var\(\s*(--[a-zA-Z0-9_-]+)/g)) use(usedProps, m[1], path);
    if (!css) for (const m of body.matchAll(/-\((--[a-zA-Z0-9_-]+)\)/g)) use(usedProps, m[1], path);
  }
  return { definedProps, definedPrefixes, definedTypes, usedProps, usedTypes };
}

/** Names used but never defined, as [name, paths] pairs sorted by name. */
export function undefinedNames(files) {
  const { definedProps, definedPrefixes, definedTypes, usedProps, usedTypes } = collect(files);
  const missing = [];
  for (const [name, paths] of usedProps) {
    // A name ending in "-" is the fixed head of one built in a template (`--color-${hue}`).
    if (name.endsWith("-") || definedProps.has(name) || BUILT_IN.test(name)) continue;
    if ([...definedPrefixes].some((prefix) => name.startsWith(prefix))) continue;
    missing.push([name, [...paths]]);
  }
  for (const [name, paths] of usedTypes) {
    if (!definedTypes.has(name)) missing.push([name, [...paths]]);
  }
  return missing.sort((a, b) => a[0].localeCompare(b[0]));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const files = SOURCES.flatMap((dir) => walk(dir))
    .filter((path) => !/\.test\.tsx?$/.test(path))
    .map((path) => [path, readFileSync(path, "utf8")]);
  const missing = undefinedNames(files);
  for (const [name, paths] of missing) {
    console.error(`${name} is not defined (used in ${paths.map((p) => relative(ROOT, p)).join(", ")})`);
  }
  if (missing.length > 0) {
    console.error(`${missing.length} undefined style name(s)`);
    process.exit(1);
  }
}
