/**
 * Rearranging a group's channel list: sections moved up or down (the "Main" section stays
 * first), a channel placed at an index of a section (dragged, or moved by its menu), and the
 * bodies of PUT …/channels/arrangement that say so. Each change is applied to the shown list at
 * once and sent; the list read afterwards is the service's word.
 */
import { MAIN_SECTION, type Channel, type ChannelList, type ChannelSection } from "./channel-list";

/** The sections other than "Main", in their shown order. */
export const orderedSections = (sections: readonly ChannelSection[]): ChannelSection[] =>
  sections.filter((s) => s.id !== MAIN_SECTION.id).sort((a, b) => a.position - b.position);

/**
 * The section order after moving `sectionId` by `delta` places among the sections other than
 * "Main"; null when it cannot move that way (it is "Main", unknown, or at that end already).
 */
export function moveSection(sections: readonly ChannelSection[], sectionId: string, delta: -1 | 1): string[] | null {
  const ids = orderedSections(sections).map((s) => s.id);
  const at = ids.indexOf(sectionId);
  const to = at + delta;
  if (at < 0 || to < 0 || to >= ids.length) return null;
  [ids[at], ids[to]] = [ids[to]!, ids[at]!];
  return ids;
}

/**
 * The section order after dropping `sectionId` before `beforeId` ("Main", or a section not
 * there, puts it first after "Main"); null when nothing changes or it is "Main" itself.
 */
export function dropSection(sections: readonly ChannelSection[], sectionId: string, beforeId: string): string[] | null {
  const ids = orderedSections(sections).map((s) => s.id);
  if (!ids.includes(sectionId) || sectionId === beforeId) return null;
  const rest = ids.filter((id) => id !== sectionId);
  const at = rest.indexOf(beforeId);
  rest.splice(at < 0 ? 0 : at, 0, sectionId);
  return rest.every((id, i) => id === ids[i]) ? null : rest;
}

/** The sections with their positions following `order` ("Main" keeps its place before them). */
export function applySectionOrder(sections: readonly ChannelSection[], order: readonly string[]): ChannelSection[] {
  return sections.map((s) => (order.includes(s.id) ? { ...s, position: order.indexOf(s.id) + 1 } : s));
}

const sectionOf = (list: Pick<ChannelList, "sections">, channel: Channel) =>
  list.sections.some((s) => s.id === channel.section_id) ? channel.section_id : MAIN_SECTION.id;

/** A section's channels in the list's order (the channels of a missing section are "Main"'s). */
export const sectionChannels = (list: Pick<ChannelList, "channels" | "sections">, sectionId: string): Channel[] =>
  list.channels.filter((c) => sectionOf(list, c) === sectionId);

/**
 * The placement of a channel dropped before `beforeId` in a section, or at its end when
 * `beforeId` is null or not there.
 */
export function dropPlacement(
  list: Pick<ChannelList, "channels" | "sections">,
  channelId: string,
  sectionId: string,
  beforeId: string | null,
): ChannelPlacement {
  const mates = sectionChannels(list, sectionId).filter((c) => c.id !== channelId);
  const at = beforeId ? mates.findIndex((c) => c.id === beforeId) : -1;
  return { channel_id: channelId, section_id: sectionId, position: at < 0 ? mates.length : at };
}

/** Where a channel goes: a section and its index among that section's channels once it is there. */
export interface ChannelPlacement {
  channel_id: string;
  section_id: string;
  position: number;
}

/**
 * The channels after placing one at `position` of `sectionId` (clamped to the section's length;
 * an unknown section is "Main"). Within a section the list's order is the shown order, so the
 * section's channels are put back in their new order; the others keep theirs.
 */
export function placeChannel(list: Pick<ChannelList, "channels" | "sections">, placement: ChannelPlacement): Channel[] {
  const moving = list.channels.find((c) => c.id === placement.channel_id);
  if (!moving) return [...list.channels];
  const sectionId = list.sections.some((s) => s.id === placement.section_id) ? placement.section_id : MAIN_SECTION.id;
  const rest = list.channels.filter((c) => c.id !== moving.id);
  const inSection = rest.filter((c) => sectionOf(list, c) === sectionId);
  const at = Math.max(0, Math.min(placement.position, inSection.length));
  inSection.splice(at, 0, { ...moving, section_id: sectionId });
  return [...rest.filter((c) => sectionOf(list, c) !== sectionId), ...inSection];
}

/**
 * The placement of a channel moved by `delta` within its section (up or down one), or to the
 * end of the neighbouring section when it is already at that end; null at the list's ends.
 */
export function stepChannel(
  list: Pick<ChannelList, "channels" | "sections">,
  channelId: string,
  delta: -1 | 1,
): ChannelPlacement | null {
  const channel = list.channels.find((c) => c.id === channelId);
  if (!channel) return null;
  const sectionIds = [MAIN_SECTION.id, ...orderedSections(list.sections).map((s) => s.id)];
  const here = sectionOf(list, channel);
  const mates = list.channels.filter((c) => sectionOf(list, c) === here);
  const at = mates.findIndex((c) => c.id === channelId);
  if (at + delta >= 0 && at + delta < mates.length)
    return { channel_id: channelId, section_id: here, position: at + delta };
  const next = sectionIds[sectionIds.indexOf(here) + delta];
  if (!next) return null;
  const count = list.channels.filter((c) => c.id !== channelId && sectionOf(list, c) === next).length;
  return { channel_id: channelId, section_id: next, position: delta < 0 ? count : 0 };
}
