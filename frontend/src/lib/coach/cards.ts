/**
 * What the coach's cards under a chat message read from its lists: rules, offers, banner
 * proposals, lend calls and lend moments, each tied to the message it came from. Items that do not
 * have the fields a card needs are left out rather than drawn half.
 */
import type { CoachListName } from "./lists";

export interface CoachRule {
  id: string;
  message_id: string | null;
  said_by: string;
  words: string;
  can_undo: boolean;
  undone: boolean;
}

export interface CoachOffer {
  id: string;
  message_id: string | null;
  status: string;
  text: string;
  channel_id: string | null;
  channel_name: string | null;
}

export interface BannerOption {
  id: string;
  label: string;
}

export interface BannerProposal {
  id: string;
  message_id: string | null;
  status: string;
  options: BannerOption[];
}

export interface LendCall {
  id: string;
  message_id: string | null;
  app: string;
  app_name: string;
  tool_name: string | null;
  arguments: Array<[string, string]>;
  status: string;
  yours: boolean;
  lender_name: string;
}

export interface LendMoment {
  id: string;
  message_id: string | null;
  app: string;
  app_name: string;
}

type Item = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v : null);
const record = (v: unknown): Item | null => (v && typeof v === "object" && !Array.isArray(v) ? (v as Item) : null);

/** "due_date" → "Due date", "startsAt" → "Starts at". */
export function humanKey(key: string): string {
  const words = key
    .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
    .replace(/[_-]+/g, " ")
    .trim()
    .toLowerCase();
  return words ? words[0]!.toUpperCase() + words.slice(1) : key;
}

const argumentText = (value: unknown): string =>
  typeof value === "string" ? value : value === undefined ? "" : JSON.stringify(value);

/**
 * A lend call's arguments as humanised pairs, shortest first. Every value is kept whole: the
 * lender decides on all of it, the long one included.
 */
export function lendCallArguments(args: unknown): Array<[string, string]> {
  const r = record(args);
  if (!r) return [];
  return Object.entries(r)
    .map(([k, v]): [string, string] => [humanKey(k), argumentText(v)])
    .sort((a, b) => a[0].length + a[1].length - (b[0].length + b[1].length));
}

function readRule(v: unknown): CoachRule | null {
  const r = record(v);
  if (!r || !str(r.id) || !str(r.words)) return null;
  return {
    id: r.id as string,
    message_id: str(r.message_id),
    said_by: str(r.said_by) ?? "Someone",
    words: r.words as string,
    can_undo: r.can_undo === true,
    undone: r.undone === true,
  };
}

function readOffer(v: unknown): CoachOffer | null {
  const r = record(v);
  if (!r || !str(r.id)) return null;
  return {
    id: r.id as string,
    message_id: str(r.message_id),
    status: str(r.status) ?? "open",
    text: str(r.text) ?? str(r.title) ?? "",
    channel_id: str(r.channel_id),
    channel_name: str(r.channel_name),
  };
}

function readBanner(v: unknown): BannerProposal | null {
  const r = record(v);
  if (!r || !str(r.id)) return null;
  const options = (Array.isArray(r.options) ? r.options : [])
    .map((o, i): BannerOption | null => {
      if (typeof o === "string") return { id: o, label: o };
      const x = record(o);
      const id = x && (str(x.id) ?? (typeof x.id === "number" ? String(x.id) : null));
      return x && id ? { id, label: str(x.label) ?? `Option ${i + 1}` } : null;
    })
    .filter((o): o is BannerOption => !!o);
  return { id: r.id as string, message_id: str(r.message_id), status: str(r.status) ?? "making", options };
}

function readLendCall(v: unknown): LendCall | null {
  const r = record(v);
  if (!r || !str(r.id) || !str(r.app)) return null;
  return {
    id: r.id as string,
    message_id: str(r.message_id),
    app: r.app as string,
    app_name: str(r.app_name) ?? (r.app as string),
    tool_name: str(r.tool_name),
    arguments: lendCallArguments(r.arguments),
    status: str(r.status) ?? "pending",
    yours: r.yours === true,
    lender_name: str(r.lender_name) ?? "the lender",
  };
}

function readMoment(v: unknown): LendMoment | null {
  const r = record(v);
  if (!r || !str(r.id) || !str(r.app)) return null;
  return {
    id: r.id as string,
    message_id: str(r.message_id),
    app: r.app as string,
    app_name: str(r.app_name) ?? (r.app as string),
  };
}

const readers = {
  rules: readRule,
  offers: readOffer,
  banners: readBanner,
  lend_calls: readLendCall,
  lend_moments: readMoment,
} satisfies Partial<Record<CoachListName, (v: unknown) => unknown>>;

export type CardList = keyof typeof readers;
type CardOf<L extends CardList> = NonNullable<ReturnType<(typeof readers)[L]>>;

/** The readable items of a list that belong to one message. */
export function cardsOf<L extends CardList>(list: L, items: readonly unknown[] | null, messageId: string): CardOf<L>[] {
  const read = readers[list] as (v: unknown) => CardOf<L> | null;
  return (items ?? []).map(read).filter((c): c is CardOf<L> => !!c && c.message_id === messageId);
}

/** Every readable item of a list, for the places that show them all (the rules in settings). */
export function allOf<L extends CardList>(list: L, items: readonly unknown[] | null): CardOf<L>[] {
  const read = readers[list] as (v: unknown) => CardOf<L> | null;
  return (items ?? []).map(read).filter((c): c is CardOf<L> => !!c);
}

/** A decided or running lend call's line for everyone: who it waits on, or how it went. */
export function lendCallLine(call: LendCall): string {
  if (call.status === "pending") return `Waiting on ${call.lender_name}`;
  if (call.status === "approved") return `${call.lender_name} let it run`;
  if (call.status === "declined") return `${call.lender_name} said not now`;
  return `Waiting on ${call.lender_name}: ${call.status}`;
}
