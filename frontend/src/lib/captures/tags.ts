/**
 * Bookmark tags ("waypoints"). Tags compare in one normalised form everywhere (trimmed, lower
 * case, inner white space collapsed), so "Machine  Learning" and "machine learning" are one tag.
 * A tag starting "lesson:" links a bookmark to a lesson and is never shown as an ordinary tag.
 */

export function normalizeTag(tag: string): string {
  return tag.trim().toLowerCase().replace(/\s+/g, " ");
}

export function isLessonTag(tag: string): boolean {
  return tag.trim().toLowerCase().startsWith("lesson:");
}

/** The tags a person sees: lesson tags left out. */
export function visibleTags(tags: readonly string[]): string[] {
  return tags.filter((t) => !isLessonTag(t));
}

export function hasTag(tags: readonly string[], tag: string): boolean {
  const wanted = normalizeTag(tag);
  return tags.some((t) => normalizeTag(t) === wanted);
}

/** The list with `tag` added in its normalised form, or the same list when it already holds it. */
export function addTag(tags: readonly string[], tag: string): readonly string[] {
  const normal = normalizeTag(tag);
  if (!normal || hasTag(tags, normal)) return tags;
  return [...tags, normal];
}

export interface LessonLink {
  href: string;
  title: string;
  label: string;
}

function lessonTitle(slug: string, checkpoint: string): string {
  const cp = /^checkpoint-c-(\d+)$/i.exec(slug);
  if (cp) return `Checkpoint c-${cp[1]}`;
  if (!slug) return `Checkpoint ${checkpoint}`;
  return slug
    .split("-")
    .filter(Boolean)
    .map((w) => w[0]!.toUpperCase() + w.slice(1))
    .join(" ");
}

/** The lesson a tag names, or null when it is not a lesson tag or cannot be read. */
export function parseLessonTag(tag: string): LessonLink | null {
  if (!isLessonTag(tag)) return null;
  const parts = tag.trim().split(":");
  if (parts.length < 4) return null;
  const version = parts[1]!.toLowerCase();
  const versioned = version === "v1" || version === "v3";
  const [session, checkpoint, ...rest] = versioned ? parts.slice(2) : parts.slice(1);
  if (!session || !checkpoint) return null;
  const slug = rest.join("-");
  const title = lessonTitle(slug, checkpoint);
  if (version === "v3") return { href: `/learn/${encodeURIComponent(session)}`, title, label: `Lesson: ${title}` };
  const n = /^(?:cp)?(\d+)$/i.exec(checkpoint);
  if (!n || Number(n[1]) <= 0) return null;
  return {
    href: `/learn/${encodeURIComponent(session)}/checkpoint/${Number(n[1])}`,
    title,
    label: `Lesson: ${title}`,
  };
}

/** The first readable lesson among a bookmark's tags. */
export function lessonOf(tags: readonly string[]): LessonLink | null {
  for (const t of tags) {
    const lesson = parseLessonTag(t);
    if (lesson) return lesson;
  }
  return null;
}
