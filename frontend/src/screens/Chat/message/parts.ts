/**
 * The cards an assistant message carries, read from its completed tool entries and from the group
 * links in its text. Each kind of card is one part; the renderer looks each part's kind up in its
 * table of views. Lists are unique by id and keep the order of the tool entries.
 */
import type { ToolEntry, TranscriptMessage } from "../../../lib/conversations";
import { groupLinkKey, groupLinkOf, groupLinksIn, type GroupLink } from "../../../lib/communities/group-links";
import { isRecord } from "../../../lib/shared/json-record";

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const optionalText = (value: unknown): string | undefined =>
  typeof value === "string" && value.trim() ? value : undefined;

export interface Person {
  user_id: string;
  display_name?: string;
  username?: string;
  avatar_url?: string;
  bio?: string;
  learning_now?: string;
  reason?: string;
  fields: string[];
}

export interface JoinRequest {
  request_id: string;
  community_id: string;
  community_name?: string;
  asker: { id?: string; name?: string; username?: string; avatar_url?: string };
  note?: string;
}

export interface IntegrationSource {
  kind: string;
  label?: string;
  available: boolean;
}

export interface PathProposal {
  proposal_id: string;
  title: string;
  one_line?: string;
  integration_sources: IntegrationSource[];
}

export interface Product {
  id: string;
  title: string;
  image?: string;
  options: string[];
  seller?: string;
  rating?: { value: number; count?: number };
  price?: string;
  available?: boolean;
  checkout_url?: string;
  url?: string;
}

export { groupLinkKey, groupLinkOf, groupLinksIn, type GroupLink };

export type MessagePart =
  | { kind: "people"; key: string; person: Person }
  | { kind: "group"; key: string; link: GroupLink }
  | { kind: "join-request"; key: string; request: JoinRequest }
  | { kind: "research-job"; key: string; jobId: string }
  | { kind: "path-proposal"; key: string; proposal: PathProposal }
  | { kind: "gmail-send"; key: string; sendId: string; to: string[]; subject?: string }
  | { kind: "products"; key: string; products: Product[] }
  | { kind: "app-action"; key: string; actionId: string; app?: string; summary?: string };

export type MessagePartKind = MessagePart["kind"];

/** The order the cards follow under a message's text. */
export const PART_ORDER: readonly MessagePartKind[] = [
  "people",
  "group",
  "join-request",
  "research-job",
  "path-proposal",
  "gmail-send",
  "products",
  "app-action",
];

const completed = (tools: readonly ToolEntry[] | undefined) =>
  (tools ?? []).filter((t) => t.status === "completed" && isRecord(t.data));

function personOf(value: unknown): Person | null {
  if (!isRecord(value) || !optionalText(value.user_id)) return null;
  return {
    user_id: text(value.user_id),
    display_name: optionalText(value.display_name),
    username: optionalText(value.username),
    avatar_url: optionalText(value.avatar_url),
    bio: optionalText(value.bio),
    learning_now: optionalText(value.learning_now),
    reason: optionalText(value.reason),
    fields: Array.isArray(value.fields) ? value.fields.filter((f): f is string => typeof f === "string" && !!f) : [],
  };
}

function sourceOf(value: unknown): IntegrationSource | null {
  if (!isRecord(value) || !optionalText(value.kind)) return null;
  return {
    kind: text(value.kind),
    label: optionalText(value.label) ?? optionalText(value.name) ?? optionalText(value.title),
    available: value.available !== false,
  };
}

function priceOf(value: unknown): string | undefined {
  if (isRecord(value) && typeof value.amount === "number")
    return formatMoney(value.amount, typeof value.currency === "string" ? value.currency : undefined);
  if (typeof value === "number") return String(value);
  return optionalText(value);
}

function productOf(value: unknown): Product | null {
  if (!isRecord(value) || (typeof value.id !== "string" && typeof value.id !== "number")) return null;
  const rating = isRecord(value.rating) && typeof value.rating.value === "number" ? value.rating : null;
  return {
    id: String(value.id),
    title: text(value.title),
    image: optionalText(value.image),
    options: Array.isArray(value.options) ? value.options.filter((o): o is string => typeof o === "string" && !!o) : [],
    seller: optionalText(value.seller),
    rating: rating
      ? { value: rating.value as number, count: typeof rating.count === "number" ? rating.count : undefined }
      : undefined,
    price: priceOf(value.price),
    available: typeof value.available === "boolean" ? value.available : undefined,
    checkout_url: optionalText(value.checkout_url),
    url: optionalText(value.url),
  };
}

export interface PartOptions {
  /** Path proposals show only on the message the host marks. */
  showProposals?: boolean;
  /** Group cards wait for the text to be final. */
  streaming?: boolean;
  origins?: readonly string[];
}

/** Every card of an assistant message, in the order they show. */
export function messageParts(message: TranscriptMessage, options: PartOptions = {}): MessagePart[] {
  if (message.role !== "assistant") return [];
  const byKind: { [K in MessagePartKind]: MessagePart[] } = {
    people: [],
    group: [],
    "join-request": [],
    "research-job": [],
    "path-proposal": [],
    "gmail-send": [],
    products: [],
    "app-action": [],
  };
  const seen = new Set<string>();
  const add = (part: MessagePart) => {
    const id = `${part.kind}:${part.key}`;
    if (seen.has(id)) return;
    seen.add(id);
    byKind[part.kind].push(part);
  };
  const products: Product[] = [];
  const productIds = new Set<string>();

  for (const entry of completed(message.tools)) {
    const data = entry.data!;
    const jobId = optionalText(data.research_job_id);
    if (jobId) add({ kind: "research-job", key: jobId, jobId });
    switch (entry.tool) {
      case "find_people":
        if (Array.isArray(data.people))
          for (const raw of data.people) {
            const person = personOf(raw);
            if (person) add({ kind: "people", key: person.user_id, person });
          }
        break;
      case "join_request": {
        const requestId = optionalText(data.request_id);
        const communityId = optionalText(data.community_id);
        if (!requestId || !communityId) break;
        const asker = isRecord(data.asker) ? data.asker : {};
        add({
          kind: "join-request",
          key: requestId,
          request: {
            request_id: requestId,
            community_id: communityId,
            community_name: optionalText(data.community_name),
            asker: {
              id: optionalText(asker.id),
              name: optionalText(asker.name),
              username: optionalText(asker.username),
              avatar_url: optionalText(asker.avatar_url),
            },
            note: optionalText(data.note),
          },
        });
        break;
      }
      case "propose_path": {
        const proposalId = optionalText(data.proposal_id);
        const title = optionalText(data.title);
        if (!proposalId || !title || !options.showProposals) break;
        const sources = Array.isArray(data.integration_sources) ? data.integration_sources : [];
        add({
          kind: "path-proposal",
          key: proposalId,
          proposal: {
            proposal_id: proposalId,
            title,
            one_line: optionalText(data.one_line),
            integration_sources: sources.map(sourceOf).filter((s): s is IntegrationSource => s !== null),
          },
        });
        break;
      }
      case "send_gmail": {
        const sendId = optionalText(data.send_id);
        if (!sendId) break;
        const to = Array.isArray(data.to) ? data.to.filter((t): t is string => typeof t === "string") : [];
        add({ kind: "gmail-send", key: sendId, sendId, to, subject: optionalText(data.subject) });
        break;
      }
      case "run_app_tool":
        if (Array.isArray(data.products))
          for (const raw of data.products) {
            const product = productOf(raw);
            if (product && !productIds.has(product.id)) {
              productIds.add(product.id);
              products.push(product);
            }
          }
        break;
      case "propose_app_action": {
        const actionId = optionalText(data.action_id);
        if (!actionId) break;
        add({
          kind: "app-action",
          key: actionId,
          actionId,
          app: optionalText(data.app),
          summary: optionalText(data.summary),
        });
        break;
      }
    }
  }
  if (products.length > 0) add({ kind: "products", key: "products", products });
  if (!options.streaming)
    for (const link of groupLinksIn(message.content, options.origins))
      add({ kind: "group", key: groupLinkKey(link), link });
  return PART_ORDER.flatMap((kind) => byKind[kind]);
}

const createsPath = (m: TranscriptMessage) =>
  (m.tools ?? []).some((t) => t.tool === "create_learning_path" && t.status === "completed");
const hasProposal = (m: TranscriptMessage) =>
  m.role === "assistant" &&
  (m.tools ?? []).some(
    (t) => t.tool === "propose_path" && t.status === "completed" && isRecord(t.data) && !!optionalText(t.data.title),
  );

/**
 * The message whose path proposals show: the last assistant message that has proposals, unless a
 * later message created a learning path (the proposal was taken up or passed by).
 */
export function proposalMessageId(messages: readonly TranscriptMessage[]): string | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i]!;
    if (createsPath(m)) return null;
    if (hasProposal(m)) return m.id;
  }
  return null;
}

/** A tool or toolkit name as people read it: a leading "mcp_" dropped, "_" made blanks, a capital first. */
export function appName(raw: string | undefined, options: { dropPrefix?: boolean } = {}): string {
  let name = raw ?? "";
  if (options.dropPrefix !== false) name = name.replace(/^mcp_/i, "");
  name = name.replace(/_/g, " ").trim();
  return name ? name[0]!.toUpperCase() + name.slice(1) : "";
}

/**
 * An amount in minor units in its currency (USD when none is given). A currency code the
 * platform does not know shows the plain number rather than failing.
 */
export function formatMoney(minor: number, currency?: string | null): string {
  const code = (currency || "USD").toUpperCase();
  let format: Intl.NumberFormat;
  try {
    format = new Intl.NumberFormat(undefined, { style: "currency", currency: code });
  } catch {
    const plain = new Intl.NumberFormat(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
    return `${plain.format(minor / 100)} ${code}`;
  }
  const digits = format.resolvedOptions().maximumFractionDigits ?? 2;
  return format.format(minor / 10 ** digits);
}
