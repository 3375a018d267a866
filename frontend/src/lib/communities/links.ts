/** The addresses the groups' screens link to. Every id is percent-encoded as one segment. */

const seg = (value: string) => encodeURIComponent(value);

export function communityLink(
  id: string,
  at: { thread?: string; channel?: string; reply?: string; message?: string } = {},
): string {
  const query = new URLSearchParams();
  if (at.thread) {
    query.set("thread", at.thread);
    if (at.channel) query.set("channel", at.channel);
    if (at.reply) query.set("reply", at.reply);
  } else if (at.message) {
    query.set("message", at.message);
    if (at.channel) query.set("channel", at.channel);
  }
  const text = query.toString();
  return `/social/${seg(id)}${text ? `?${text}` : ""}`;
}

export function shelfItemLink(id: string, item: string, note?: string): string {
  return `/social/${seg(id)}/shelf/${seg(item)}${note ? `?note=${seg(note)}` : ""}`;
}

export function personLink(person: { id: string; username?: string | null }): string {
  return person.username ? `/profile/@${seg(person.username)}` : `/profile/${seg(person.id)}`;
}

/** A personal invite's address on the web app's origin. */
export function inviteUrl(origin: string, token: string): string {
  return `${origin}/?community_invite=${seg(token)}`;
}
