/** A group's own poster, drawn from one of the invite templates, and the card it opens into. */
import { invitePosterTemplate, inviteCrest, sampleById, type PosterConcept } from "./concepts";
import { pickContrast } from "../covers/contrast";
import { fnv1a32 } from "./hash";
import { cutSub, initialsOf, titleLines } from "./words";

export interface PosterGroup {
  id: string;
  name: string;
  description: string;
  memberCount: number;
  invitedBy: string | null;
  poster: string | null;
  posterImage: { url: string; paper: string | null; ink: string | null; accent: string | null } | null;
  posterLogo: string | null;
  posterWords: { title: string; kicker: string } | null;
  card: Record<string, unknown> | null;
  memberFaces?: string[];
}

/** Where printed invite links point. */
export const SHORT_INVITE_HOST = "orrivale.com";

export const printedLink = (code: string) => `${SHORT_INVITE_HOST}/join/${code}`;

export function communityPoster(
  group: PosterGroup,
  code: string,
  template: string | null = group.poster,
): PosterConcept {
  const base = sampleById(invitePosterTemplate(group.id, template))!;
  const name = group.name.trim() || "Your group";
  const title = group.posterWords?.title.trim() || name;
  const kicker = group.posterWords?.kicker.trim() || (group.invitedBy ? `From ${group.invitedBy}` : "By invitation");
  const image = group.posterImage;
  const palette = image
    ? {
        ...base.palette,
        ...(image.paper ? { paper: image.paper } : {}),
        ...(image.ink ? { ink: image.ink } : {}),
        ...(image.accent ? { a: image.accent } : {}),
      }
    : base.palette;
  return {
    ...base,
    id: `group-${group.id}${title !== name ? `-${fnv1a32(title).toString(36)}` : ""}`,
    group: {
      name,
      kind: "Group",
      hood: base.group.hood,
      initials: initialsOf(name),
      logo: group.posterLogo,
      crest: inviteCrest(group.id, typeof group.card?.crest === "string" ? group.card.crest : null),
    },
    copy: {
      kicker,
      title: titleLines(title),
      sub: cutSub(group.description),
      when: group.memberCount === 1 ? "1 member" : `${group.memberCount} members`,
      where: "On Orrivale",
      extra: [],
      big: [...title][0] ?? "A",
    },
    palette,
    fields: image ? [] : base.fields,
    texture: image ? "grain" : base.texture,
    image: image?.url ?? null,
    link: printedLink(code),
  };
}

export const CARD_PARTS = {
  crest: "Crest",
  name: "Name",
  icon: "Group picture",
  invite: "Who invited you",
  count: "Member count",
  faces: "Member faces",
  description: "Description",
} as const;
export type CardPart = keyof typeof CARD_PARTS;

export const DEFAULT_FACES = [1, 2, 3, 4, 5].map((n) => `/profilepics/Person_0${n}.png`);

/**
 * Three faces: the group's first three, filled with default portraits. The portraits start at
 * the sum of the id's character codes (mod 5) and follow in order.
 */
export function cardFaces(groupId: string, faces: readonly string[] = []): string[] {
  const shown = faces.slice(0, 3);
  let sum = 0;
  for (let i = 0; i < groupId.length; i++) sum += groupId.charCodeAt(i);
  for (let k = 0; shown.length < 3; k++) shown.push(DEFAULT_FACES[(sum + k) % DEFAULT_FACES.length]!);
  return shown;
}

/** Of the poster's colours (then black and white), the first that reads on `background` at 4.5:1. */
export const readableOn = (background: string, candidates: readonly string[]) =>
  pickContrast([...candidates, "#000000", "#ffffff"], background, 4.5);

export interface CardTexts {
  background: string;
  text: string;
  accent: string;
  /** The button's words on the accent. */
  accentText: string;
  name: string;
  line: string;
  initials: string;
  invite: string;
  count: string;
  description: string;
  button: string;
  crest: string;
  faces: string[];
  hidden: Set<CardPart>;
}

const typed = (card: Record<string, unknown> | null, key: string) => {
  const value = card?.[key];
  return typeof value === "string" ? value.trim() : "";
};

/** The invite card's colours and texts: the card's own words, else the defaults. */
export function cardTexts(group: PosterGroup, concept: PosterConcept): CardTexts {
  const card = group.card;
  const name = typed(card, "name") || group.name.trim() || "Your group";
  const description = typed(card, "description") || group.description.trim();
  const hidden = new Set(
    (Array.isArray(card?.hidden) ? card.hidden : []).filter(
      (p): p is CardPart => typeof p === "string" && p in CARD_PARTS,
    ),
  );
  return {
    background: concept.palette.ink,
    text: readableOn(concept.palette.ink, [concept.palette.paper]),
    accent: concept.palette.a,
    accentText: readableOn(concept.palette.a, [concept.palette.ink, concept.palette.paper]),
    name,
    line: typed(card, "line") || `Join on Orrivale · ${concept.link}`,
    initials: typed(card, "initials") || initialsOf(name),
    invite: typed(card, "invite") || (group.invitedBy ? `${group.invitedBy} invited you` : "You're invited"),
    count: group.memberCount === 1 ? "1 member" : `${group.memberCount} members`,
    description: description && !/[.!?…]$/.test(description) ? `${description}.` : description,
    button: typed(card, "button") || `Join ${name}`,
    crest: concept.group.crest ?? "burst",
    faces: cardFaces(group.id, group.memberFaces),
    hidden,
  };
}
