/**
 * Channel references in community text: "#name" as typed becomes the markup "<#uuid>" when sent,
 * and the markup reads "#name" again when shown.
 */

export interface ChannelLike {
  id: string;
  name: string;
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * Turns every "#name" of a channel (any case, after the start or whitespace, not followed by a
 * word character or "-") into its markup, longer names first; a channel the user picked from the
 * suggestions wins for its name.
 */
export function encodeChannelRefs(
  text: string,
  channels: readonly ChannelLike[],
  picked: Readonly<Record<string, string>> = {},
): string {
  const byName = new Map<string, string>();
  for (const channel of channels) {
    const key = channel.name.toLowerCase();
    if (!byName.has(key)) byName.set(key, channel.id);
  }
  for (const [name, id] of Object.entries(picked)) byName.set(name.toLowerCase(), id);
  const names = [...byName.keys()].filter(Boolean).sort((a, b) => b.length - a.length);
  if (names.length === 0) return text;
  const pattern = new RegExp(`(^|\\s)#(${names.map(escapeRegExp).join("|")})(?![\\w-])`, "gi");
  return text.replace(pattern, (_m, lead: string, name: string) => `${lead}<#${byName.get(name.toLowerCase())}>`);
}

const MARKUP = /<#([0-9a-fA-F-]{36})>/g;

/** Markup back to "#name" (unknown channels keep their markup, for the chip to show). */
export function decodeChannelRefs(text: string, channels: readonly ChannelLike[]): string {
  const names = new Map(channels.map((c) => [c.id.toLowerCase(), c.name]));
  return text.replace(MARKUP, (whole, id: string) => {
    const name = names.get(id.toLowerCase());
    return name ? `#${name}` : whole;
  });
}

/** The "#" query before the caret: up to 40 word characters or "-", after the start or whitespace. */
export function channelRefQueryAt(text: string, caret: number): { start: number; query: string } | null {
  const match = /(^|\s)#([\w-]{0,40})$/.exec(text.slice(0, caret));
  if (!match) return null;
  return { start: caret - match[2]!.length - 1, query: match[2]!.toLowerCase() };
}

export const channelAnchor = (id: string) => `#channel-${id}`;
