/**
 * The opening a message from someone's profile starts with: a greeting, the viewer's own
 * introduction from their card, and what the member said they are looking for.
 */
import { firstName, type MemberProfile } from "../people/member-profile";

const trimEnd = (text: string) => text.trim().replace(/[.!]+$/, "");
/** Lowers the first letter unless the second is a capital (an acronym such as "AI"). */
const lowerFirst = (text: string) => (/^.[A-Z]/.test(text) ? text : text.charAt(0).toLowerCase() + text.slice(1));

/** "I'm Ada, building a compiler." and its other forms; "" without a first name. */
export function selfIntroduction(viewer: MemberProfile | null): string {
  const name = viewer ? firstName(viewer.displayName).trim() : "";
  if (!viewer || !name) return "";
  const headline = viewer.orrivale ? trimEnd(viewer.orrivale) : "";
  const firstWord = headline.split(/\s+/)[0] ?? "";
  if (headline && /ing$/i.test(firstWord)) return `I'm ${name}, ${lowerFirst(headline)}.`;
  const building = viewer.building[0]?.title;
  if (building) return `I'm ${name}, working on ${building}.`;
  return headline ? `I'm ${name}. ${headline}.` : `I'm ${name}.`;
}

/**
 * The whole opening. `matchedWish` is the member's wish that matched the viewer, if any; else their
 * first wish is named without the offer of help.
 */
export function messageOpening(member: MemberProfile, viewer: MemberProfile | null, matchedWish?: string): string {
  const first = firstName(member.displayName).trim();
  const parts = [first ? `Hi ${first}!` : "Hi!"];
  const intro = selfIntroduction(viewer);
  if (intro) parts.push(intro);
  const wish = matchedWish ?? member.lookingFor[0];
  if (wish) parts.push(`Saw on your profile you're looking for ${lowerFirst(trimEnd(wish))}.`);
  if (matchedWish) parts.push("I think I can help:");
  return `${parts.join(" ")} `;
}
