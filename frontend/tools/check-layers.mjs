// The layering of src/: its rooms stand on each other in one order, and no folder leans on a
// folder that leans back on it.
//
//   node tools/check-layers.mjs           prints every import that breaks the layering; exits 1 if any
//   node tools/check-layers.mjs --graph   also prints the folder graph of src/
//
// Two rules, over every import in src/ (static, re-export, type-only and dynamic; CSS @import too):
// - a file may import only from its own room or a lower one, the rooms ranked in ROOMS below
//   (the longest matching prefix names a file's room);
// - inside any folder below src/, the imports between its child folders form no cycle: a group of
//   siblings that reach each other is reported with the imports that close the circle.
// Tests count like any other file. Imports that leave src/ or name a package are not checked.
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import ts from "typescript";

/** Higher rooms first; a file may import from its own room and every room below it. */
export const ROOMS = [
  ["pages", 5],
  ["app", 4],
  ["screens", 3],
  ["ui", 2],
  ["lib", 1],
  // The style sheets; their test reads the class merger of lib/shared.
  ["styles", 1],
];

const SOURCE = /\.(ts|tsx|css)$/;
const RESOLVE_SUFFIXES = ["", ".ts", ".tsx", ".css", "/index.ts", "/index.tsx"];

function walk(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, out);
    else if (SOURCE.test(name)) out.push(path);
  }
  return out;
}

/** The module specifiers a file names, in source order. */
export function specifiersOf(path, text) {
  if (path.endsWith(".css")) return [...text.matchAll(/@import\s+(?:url\()?\s*["']([^"']+)["']/g)].map((m) => m[1]);
  return ts.preProcessFile(text, true, true).importedFiles.map((file) => file.fileName);
}

function resolveRelative(from, specifier) {
  if (!specifier.startsWith(".")) return null;
  const base = resolve(dirname(from), specifier.replace(/[?#].*$/, ""));
  for (const suffix of RESOLVE_SUFFIXES) {
    const candidate = base + suffix;
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

const posix = (path) => path.split(sep).join("/");

export function roomOf(file, rooms = ROOMS) {
  let best = null;
  for (const [prefix, rank] of rooms) {
    if ((file === prefix || file.startsWith(`${prefix}/`)) && (!best || prefix.length > best[0].length)) {
      best = [prefix, rank];
    }
  }
  return best;
}

/** Every import between two files of src/, as paths relative to src/. */
export function importsOf(srcDir) {
  const edges = [];
  for (const file of walk(srcDir)) {
    const text = readFileSync(file, "utf8");
    for (const specifier of specifiersOf(file, text)) {
      const target = resolveRelative(file, specifier);
      if (target && target.startsWith(srcDir + sep)) {
        edges.push({ from: posix(relative(srcDir, file)), to: posix(relative(srcDir, target)) });
      }
    }
  }
  return edges;
}

/** The groups of more than one node that reach each other (Tarjan's strongly connected components). */
function circles(graph) {
  let index = 0;
  const order = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  const visit = (node) => {
    order.set(node, index);
    low.set(node, index);
    index += 1;
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      if (!order.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node), low.get(next)));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node), order.get(next)));
      }
    }
    if (low.get(node) === order.get(node)) {
      const group = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        group.push(member);
      } while (member !== node);
      if (group.length > 1) found.push(group.sort());
    }
  };
  for (const node of [...graph.keys()].sort()) if (!order.has(node)) visit(node);
  return found;
}

/** The breaks of the layering in `edges`, as lines to print. */
export function layeringProblems(edges, rooms = ROOMS) {
  const problems = [];
  for (const { from, to } of edges) {
    const a = roomOf(from, rooms);
    const b = roomOf(to, rooms);
    if (a && b && a[1] < b[1]) problems.push(`${from} imports ${to}: room ${a[0]} stands below ${b[0]}`);
  }

  // Per folder (below src/ itself, whose rooms are ordered above): child folder -> child folders.
  const folders = new Map();
  for (const { from, to } of edges) {
    const a = from.split("/");
    const b = to.split("/");
    let depth = 0;
    while (depth < a.length - 1 && depth < b.length - 1 && a[depth] === b[depth]) depth += 1;
    if (depth === 0 || depth >= a.length - 1 || depth >= b.length - 1) continue;
    const parent = a.slice(0, depth).join("/");
    if (!folders.has(parent)) folders.set(parent, { graph: new Map(), edges: [] });
    const entry = folders.get(parent);
    if (!entry.graph.has(a[depth])) entry.graph.set(a[depth], new Set());
    entry.graph.get(a[depth]).add(b[depth]);
    entry.edges.push({ from, to, a: a[depth], b: b[depth] });
  }
  for (const [parent, { graph, edges: inner }] of [...folders].sort()) {
    for (const group of circles(graph)) {
      const members = new Set(group);
      // One line per direction between two members: how many imports, and the first of them.
      const directions = new Map();
      for (const edge of inner) {
        if (!members.has(edge.a) || !members.has(edge.b)) continue;
        const key = `${edge.a} -> ${edge.b}`;
        const seen = directions.get(key) ?? { count: 0, first: `${edge.from} -> ${edge.to}` };
        seen.count += 1;
        directions.set(key, seen);
      }
      const lines = [...directions]
        .sort()
        .map(([key, { count, first }]) => `${key}: ${count} import(s), e.g. ${first}`);
      problems.push(`folder cycle in ${parent}/: ${group.join(", ")}\n    ${lines.join("\n    ")}`);
    }
  }
  return problems;
}

function main() {
  const srcDir = resolve(import.meta.dirname, "..", "src");
  const edges = importsOf(srcDir);
  if (process.argv.includes("--graph")) {
    const counts = new Map();
    for (const { from, to } of edges) {
      const key = `${roomOf(from)?.[0] ?? from} -> ${roomOf(to)?.[0] ?? to}`;
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    for (const [key, count] of [...counts].sort()) console.log(`${key} ${count}`);
  }
  const problems = layeringProblems(edges);
  for (const problem of problems) console.error(problem);
  if (problems.length > 0) {
    console.error(`check-layers: ${problems.length} break(s) of the layering of src/`);
    process.exit(1);
  }
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(import.meta.filename)) main();
