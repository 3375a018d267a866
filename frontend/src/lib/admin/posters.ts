/**
 * A code's poster and card as the invite admin edits them: the drawn template or an uploaded
 * poster, the logo and the words over it, and the card's own texts, parts and crest. The poster
 * uploads are shared by every code (`/api/admin/invites/poster-uploads`).
 */
import { apiJson, apiPath } from "../core/api";
import {
  CARD_PARTS,
  INVITE_CRESTS,
  invitePosterLabel,
  isInvitePosterTemplate,
  posterWords,
  type CardPart,
  type PosterWords,
} from "../posters";
import { isRecord } from "../shared/json-record";

export interface PosterUpload {
  url: string;
  paper: string | null;
  ink: string | null;
  accent: string | null;
}

export interface PosterSettings {
  /** A template id, or null for the automatic one. */
  poster: string | null;
  image: PosterUpload | null;
  logo: string | null;
  words: PosterWords | null;
}

export const CARD_TEXTS = ["name", "line", "initials", "invite", "description", "button"] as const;
export type CardText = (typeof CARD_TEXTS)[number];

export interface InviteCard {
  texts: Partial<Record<CardText, string>>;
  hidden: CardPart[];
  crest: string | null;
}

export const NO_POSTER: PosterSettings = { poster: null, image: null, logo: null, words: null };
export const DEFAULT_CARD: InviteCard = { texts: {}, hidden: [], crest: null };

const text = (v: unknown) => (typeof v === "string" && v.trim() ? v : null);
const colour = (v: unknown) => (typeof v === "string" && /^#[0-9a-f]{3,8}$/i.test(v) ? v : null);

export function readUpload(v: unknown): PosterUpload | null {
  if (typeof v === "string" && v) return { url: v, paper: null, ink: null, accent: null };
  if (!isRecord(v) || typeof v.url !== "string" || !v.url) return null;
  return { url: v.url, paper: colour(v.paper), ink: colour(v.ink), accent: colour(v.accent) };
}

/** The poster fields of an invite record (`poster`, `poster_image`, `poster_logo`, `poster_words`). */
export function readPosterSettings(v: Record<string, unknown>): PosterSettings {
  const words = isRecord(v.poster_words) ? v.poster_words : null;
  return {
    poster: isInvitePosterTemplate(v.poster) ? v.poster : null,
    image: readUpload(v.poster_image),
    logo: text(v.poster_logo),
    words: words
      ? posterWords({
          title: typeof words.title === "string" ? words.title : "",
          kicker: typeof words.kicker === "string" ? words.kicker : "",
        })
      : null,
  };
}

export function readCard(v: unknown): InviteCard {
  if (!isRecord(v)) return DEFAULT_CARD;
  const texts: InviteCard["texts"] = {};
  for (const key of CARD_TEXTS) {
    const t = text(v[key]);
    if (t) texts[key] = t.trim();
  }
  const hidden = (Array.isArray(v.hidden) ? v.hidden : []).filter(
    (p): p is CardPart => typeof p === "string" && p in CARD_PARTS,
  );
  const crest = INVITE_CRESTS.some((c) => c.id === v.crest) ? (v.crest as string) : null;
  return { texts, hidden: [...new Set(hidden)], crest };
}

/** The card as sent and stored: blank texts left out, so they fall back to the defaults. */
export function cardBody(card: InviteCard): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  for (const key of CARD_TEXTS) {
    const t = card.texts[key]?.trim();
    if (t) body[key] = t;
  }
  if (card.hidden.length) body.hidden = card.hidden;
  if (card.crest) body.crest = card.crest;
  return body;
}

export const isDefaultCard = (card: InviteCard) => Object.keys(cardBody(card)).length === 0;

/** "Poster: " and "Card: " as the ledger and the reusable panel name them. */
export const posterName = (s: PosterSettings) =>
  invitePosterLabel({ poster: s.poster, image: s.image?.url ?? null, logo: s.logo });
export const cardName = (card: InviteCard) => (isDefaultCard(card) ? "default" : "custom");

/** The poster settings as the service takes them (a reusable code's mint carries them too). */
export const posterBody = (s: PosterSettings) => ({
  poster: s.poster,
  image: s.image,
  logo: s.logo,
  words: s.words,
});

export async function savePoster(inviteId: string, settings: PosterSettings): Promise<void> {
  await apiJson(apiPath`/api/admin/invites/${inviteId}/poster`, { method: "POST", json: posterBody(settings) });
}

export async function saveCard(inviteId: string, card: InviteCard): Promise<void> {
  await apiJson(apiPath`/api/admin/invites/${inviteId}/card`, { method: "POST", json: { card: cardBody(card) } });
}

export async function listPosterUploads(signal?: AbortSignal): Promise<PosterUpload[]> {
  const answer = await apiJson("/api/admin/invites/poster-uploads", { signal });
  const list = isRecord(answer) && Array.isArray(answer.posters) ? answer.posters : [];
  return list.map(readUpload).filter((u): u is PosterUpload => u !== null);
}

/** Uploads a poster or a logo; the answer is the stored picture (a poster with its colours). */
export async function uploadPosterPicture(kind: "poster" | "logo", file: File): Promise<PosterUpload> {
  const form = new FormData();
  form.append("kind", kind);
  form.append("file", file, file.name || kind);
  const answer = await apiJson("/api/admin/invites/poster-uploads", { method: "POST", body: form });
  const upload = readUpload(isRecord(answer) && "poster" in answer ? answer.poster : answer);
  if (!upload) throw new Error("That picture didn't upload. Try another.");
  return upload;
}

export async function removePosterUpload(url: string): Promise<void> {
  await apiJson("/api/admin/invites/poster-uploads/remove", { method: "POST", json: { url } });
}

/** Prints an uploaded poster again to match the street (the service takes up to a minute). */
export async function reprintPosterUpload(url: string): Promise<PosterUpload> {
  const answer = await apiJson("/api/admin/invites/poster-uploads/reprint", { method: "POST", json: { url } });
  const upload = readUpload(isRecord(answer) && "poster" in answer ? answer.poster : answer);
  if (!upload) throw new Error("The reprint didn't come back. Try again.");
  return upload;
}
