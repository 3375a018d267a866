/**
 * The composer's own guess at where a draft belongs, from the group's topics: a "#topic" decides,
 * else a weighted word score (a topic's name and summary count five times, a topic whose pattern
 * matches gets 40 more), with the composer's current topic kept for short or weak drafts.
 */

export interface Topic {
  id: string;
  name: string;
  summary?: string;
  tags?: string[];
  /** The topic's indexed text (its messages). */
  text?: string;
  /** A pattern that, matching a draft, adds 40 to the topic's score. */
  guess?: RegExp | null;
}

export interface TopicGuess {
  /** A topic's id, or "general". */
  topic: string;
  sure: boolean;
  score: number;
  /** Decided by a "#topic" in the draft. */
  tagged: boolean;
}

const STOP_WORDS = new Set(
  (
    "the and you your yours for are but not was were with this that these those they them their there then than " +
    "have has had its it's our ours out all any can could would should will just what when where which who whom why " +
    "how about into from over under again also very some such only own same too more most much many other each " +
    "been being does did doing done get got let lets let's like make made may might must need now one off once " +
    "she her hers him his here yes yeah hey okay coach pelloch"
  ).split(" "),
);

/** The lower-case words of a text that can say where it belongs. */
export function wordsOf(text: string, names: readonly string[] = []): string[] {
  const stop = new Set(names.flatMap((n) => n.toLowerCase().split(/\s+/)).filter(Boolean));
  return (text.toLowerCase().match(/[\p{L}\p{N}][\p{L}\p{N}'-]{2,}/gu) ?? []).filter(
    (w) => !STOP_WORDS.has(w) && !stop.has(w),
  );
}

export const SURE_SCORE = 14;
export const MIN_SCORE = 6;
export const STICKY_SCORE = 40;

/** The topic a "#word" names: its id, a tag, or a word of its name longer than 3 letters. */
export function taggedTopic(draft: string, topics: readonly Topic[]): Topic | null {
  for (const m of draft.matchAll(/(?:^|\s)#([\p{L}\p{N}_-]+)/gu)) {
    const tag = m[1]!.toLowerCase();
    const hit = topics.find(
      (t) =>
        t.id.toLowerCase() === tag ||
        (t.tags ?? []).some((x) => x.toLowerCase() === tag) ||
        t.name
          .toLowerCase()
          .split(/[^\p{L}\p{N}]+/u)
          .some((w) => w.length > 3 && w === tag),
    );
    if (hit) return hit;
  }
  return null;
}

export function guessTopic(
  draft: string,
  topics: readonly Topic[],
  { names = [], current = null }: { names?: readonly string[]; current?: string | null } = {},
): TopicGuess {
  const tagged = taggedTopic(draft, topics);
  if (tagged) return { topic: tagged.id, sure: true, score: Infinity, tagged: true };

  const words = wordsOf(draft, names);
  const counts = topics.map((t) => {
    const own = wordsOf(`${t.name} ${t.summary ?? ""}`, names);
    const indexed = wordsOf(t.text ?? "", names);
    const count = new Map<string, number>();
    for (const w of indexed) count.set(w, (count.get(w) ?? 0) + 1);
    for (const w of own) count.set(w, (count.get(w) ?? 0) + 5);
    return { count, total: indexed.length + own.length * 5 };
  });
  const scores = topics.map((t, i) => {
    const { count, total } = counts[i]!;
    let score = 0;
    for (const w of words) {
      const c = count.get(w) ?? 0;
      if (!c) continue;
      const containing = counts.filter((x) => x.count.has(w)).length;
      score += (c / (total + 400)) * 1000 * Math.log((topics.length + 1) / containing);
    }
    if (t.guess && t.guess.test(draft)) score += 40;
    return score;
  });
  const order = scores.map((s, i) => [s, i] as const).sort((a, b) => b[0] - a[0]);
  const [best, bestIndex] = order[0] ?? [0, -1];
  const runnerUp = order[1]?.[0] ?? 0;

  if (current && topics.some((t) => t.id === current) && (words.length < 3 || best < STICKY_SCORE))
    return {
      topic: current,
      sure: false,
      score: scores[topics.findIndex((t) => t.id === current)] ?? 0,
      tagged: false,
    };
  if (bestIndex < 0 || best < MIN_SCORE) return { topic: "general", sure: false, score: best, tagged: false };
  return {
    topic: topics[bestIndex]!.id,
    sure: best > SURE_SCORE && best > 1.3 * runnerUp,
    score: best,
    tagged: false,
  };
}
