/**
 * Joins a component's class list: truthy strings, arrays and the keys of objects whose values are
 * truthy, then merged so that later Tailwind classes win over earlier ones of the same kind. Every
 * `type-` class belongs to one group, so a caller's type style replaces the component's default.
 */
import { clsx, type ClassValue } from "clsx";
import { extendTailwindMerge } from "tailwind-merge";

const merge = extendTailwindMerge<"type-scale">({
  extend: { classGroups: { "type-scale": [{ type: [() => true] }] } },
});

export function cn(...classes: ClassValue[]): string {
  return merge(clsx(classes));
}
