/**
 * The pairing page the browser extension opens: which links are complete, the pairing request,
 * and the hand-over of the grant to the extension through the browser's runtime messaging.
 */
import { ApiError, apiJson } from "../core/api";

const NONCE = /^[0-9a-fA-F]{16,128}$/;
const EXTENSION_ID = /^[a-p]{32}$/;

export interface PairingLink {
  nonce: string;
  ext: string;
  name: string;
}

/** The link's parts, or null when the nonce or extension id is not of the extension's making. */
export function readPairingLink(search: URLSearchParams): PairingLink | null {
  const nonce = search.get("nonce") ?? "";
  const ext = search.get("ext") ?? "";
  if (!NONCE.test(nonce) || !EXTENSION_ID.test(ext)) return null;
  const name = (search.get("name") ?? "").trim().slice(0, 80) || "Chrome";
  return { nonce, ext, name };
}

export type PairingOutcome =
  { ok: true } | { ok: false; kind: "wrong-browser" | "refused" | "failed" | "unfinished"; message: string };

export const PAIRING_TEXTS = {
  "wrong-browser": "Open this page in the Chrome where you added Pelloch.",
  refused: "This copy of Pelloch for Chrome can't connect. Add it to Chrome again, then connect from its panel.",
  failed: "That didn't go through. Try again in a moment.",
  unfinished: "I couldn't finish connecting. Start again from the Pelloch panel in Chrome.",
} as const;

interface RuntimeMessaging {
  sendMessage(extensionId: string, message: unknown, reply: (answer: unknown) => void): void;
  lastError?: { message?: string };
}

function runtimeMessaging(): RuntimeMessaging | null {
  const runtime = (window as unknown as { chrome?: { runtime?: Partial<RuntimeMessaging> } }).chrome?.runtime;
  return runtime && typeof runtime.sendMessage === "function" ? (runtime as RuntimeMessaging) : null;
}

function failure(kind: Exclude<PairingOutcome, { ok: true }>["kind"]): PairingOutcome {
  return { ok: false, kind, message: PAIRING_TEXTS[kind] };
}

/** Pairs the extension with the signed-in account and hands it the grant. */
export async function pairExtension(link: PairingLink): Promise<PairingOutcome> {
  const runtime = runtimeMessaging();
  if (!runtime) return failure("wrong-browser");
  let grant: unknown;
  try {
    const answer = await apiJson<{ grant?: unknown }>("/api/chrome/pairings", {
      method: "POST",
      json: { nonce: link.nonce, name: link.name, extension_id: link.ext },
    });
    grant = answer?.grant;
  } catch (error) {
    return failure(error instanceof ApiError && error.status === 403 ? "refused" : "failed");
  }
  return new Promise<PairingOutcome>((resolve) => {
    try {
      runtime.sendMessage(link.ext, { type: "pelloch:pair", nonce: link.nonce, grant }, (reply) => {
        if (runtime.lastError) return resolve(failure("wrong-browser"));
        const ok = !!reply && typeof reply === "object" && (reply as { ok?: unknown }).ok === true;
        resolve(ok ? { ok: true } : failure("unfinished"));
      });
    } catch {
      resolve(failure("unfinished"));
    }
  });
}
