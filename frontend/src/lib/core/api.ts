/**
 * The one road from the pages to the service. `apiFetch` attaches the bearer token, sends with
 * credentials, holds ordinary reads behind the boot gate, shares identical plain GETs that are
 * in flight (each caller gets its own clone), and after a 401 asks the desktop shell once for a
 * fresher token. `apiJson` reads JSON and turns failures into `ApiError`.
 *
 * The token, the cookies and the 401 lift belong to the backend's origin only: an absolute URL
 * elsewhere (a media file, a link preview) goes out as a plain request, so the session never
 * reaches a third party.
 */
import { errorMessageOf, ApiError } from "./api-error";
import { bootGate } from "./boot-gate";
import { isDesktopShell } from "./bridge";
import { getSessionToken } from "./commands";
import { backendBase } from "./config";
import { storageGet } from "./safe-storage";
import { LOGGED_OUT_AT_KEY } from "../keys/storage-keys";
import { getStoredSessionToken, setStoredSessionToken } from "./token-store";
import { uploadWithProgress } from "./upload";
export { ApiError, formatErrorDetail } from "./api-error";
export { apiPath, encodePathSegment } from "./api-path";
export { bootGate, chainBootGate, holdBootGate } from "./boot-gate";
export { splitUploadProgress, uploadWithProgress } from "./upload";
export { getStoredSessionToken, setStoredSessionToken } from "./token-store";

/** Runs one request; error reporting swaps in one that records each request as a span. */
export type RequestRunner = (url: string, method: string, request: () => Promise<Response>) => Promise<Response>;

let runRequest: RequestRunner = (_url, _method, request) => request();

/** Sets how every request is run (error reporting calls it once, when it starts). */
export function setRequestRunner(runner: RequestRunner): void {
  runRequest = runner;
}

export interface ApiOptions extends Omit<RequestInit, "headers" | "body"> {
  json?: unknown;
  body?: BodyInit | null;
  headers?: HeadersInit;
  /** Whether a lasting 401 runs the signed-out handlers (default true). */
  redirectOn401?: boolean;
  /** Sends through XMLHttpRequest and reports the uploaded fraction (0 to 1). */
  onUploadProgress?: (fraction: number) => void;
  /** A read of the first screen, which never waits on the boot gate. */
  opening?: boolean;
}

type SignedOutHandler = () => void;
const signedOutHandlers = new Set<SignedOutHandler>();

/** Registers a callback for a request that still answers 401 after the retry. */
export function onSignedOut(handler: SignedOutHandler): () => void {
  signedOutHandlers.add(handler);
  return () => signedOutHandlers.delete(handler);
}

const inflight = new Map<string, Promise<Response>>();

/**
 * Takes the token the desktop shell holds for this backend and stores it. Outside the shell, or
 * when the shell has none or the command fails, it yields nothing.
 */
export async function liftNativeSessionToken(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  // After an explicit sign-out only a new sign-in may bring a token back; a shell cookie that
  // outlived the sign-out must not sign the user in again behind their back.
  if (storageGet(LOGGED_OUT_AT_KEY) !== null) return null;
  try {
    const token = await getSessionToken(backendBase || window.location.origin);
    if (typeof token !== "string" || !token) return null;
    setStoredSessionToken(token);
    return token;
  } catch (error) {
    console.warn("[apiFetch] Failed to lift the session token:", error);
    return null;
  }
}

function resolveUrl(path: string): string {
  return path.startsWith("http") ? path : `${backendBase}${path}`;
}

function originOf(url: string): string | null {
  try {
    return new URL(url, window.location.href).origin;
  } catch {
    return null;
  }
}

const backendOrigin = originOf(backendBase || window.location.origin);

/** Whether a resolved request URL is the service's (and so may carry the session). */
export function isBackendUrl(url: string): boolean {
  const origin = originOf(url);
  return origin !== null && origin === backendOrigin;
}

function wantsEventStream(headers: Headers): boolean {
  return (headers.get("Accept") ?? "").includes("text/event-stream");
}

interface Exchange {
  url: string;
  init: RequestInit;
  headers: Headers;
  onUploadProgress?: (fraction: number) => void;
}

function send({ url, init, headers, onUploadProgress }: Exchange): Promise<Response> {
  if (onUploadProgress) {
    return uploadWithProgress({
      url,
      method: init.method ?? "GET",
      headers,
      body: (init.body ?? null) as XMLHttpRequestBodyInit | null,
      signal: init.signal,
      withCredentials: init.credentials === "include",
      onUploadProgress,
    });
  }
  return fetch(url, { ...init, headers });
}

async function exchange(
  request: Exchange,
  usedToken: string | null,
  redirectOn401: boolean,
  toBackend: boolean,
): Promise<Response> {
  let response = await send(request);
  if (!toBackend) return response;
  if (response.status === 401) {
    const fresh = await liftNativeSessionToken();
    if (fresh && fresh !== usedToken) {
      const headers = new Headers(request.headers);
      headers.set("Authorization", `Bearer ${fresh}`);
      response = await send({ ...request, headers });
    }
  }
  if (response.status === 401 && redirectOn401) {
    for (const handler of signedOutHandlers) {
      try {
        handler();
      } catch (error) {
        console.error("[apiFetch] signed-out handler threw", error);
      }
    }
  }
  return response;
}

export async function apiFetch(path: string, options: ApiOptions = {}): Promise<Response> {
  const { json, body, headers: given, redirectOn401 = true, onUploadProgress, opening = false, ...rest } = options;
  const headers = new Headers(given);
  let requestBody: BodyInit | null | undefined = body;
  if (json !== undefined) {
    requestBody = JSON.stringify(json);
    if (!headers.has("Content-Type")) headers.set("Content-Type", "application/json");
  }
  const url = resolveUrl(path);
  const toBackend = isBackendUrl(url);
  let usedToken: string | null = null;
  if (toBackend && !headers.has("Authorization")) {
    usedToken = getStoredSessionToken();
    if (usedToken) headers.set("Authorization", `Bearer ${usedToken}`);
  }

  const method = (rest.method ?? "GET").toUpperCase();
  const eventStream = wantsEventStream(headers);
  if (method === "GET" && !opening && !eventStream) {
    const gate = bootGate();
    if (gate) await gate;
  }

  const init: RequestInit = toBackend ? { ...rest, method, credentials: "include" } : { ...rest, method };
  if (requestBody !== undefined && requestBody !== null) init.body = requestBody;
  const request: Exchange = { url, init, headers, onUploadProgress };

  const shareable = method === "GET" && init.body === undefined && !rest.signal && !eventStream;
  if (!shareable) return runRequest(url, method, () => exchange(request, usedToken, redirectOn401, toBackend));

  // Headers that pick another answer from the same URL are part of the key too, so reads that
  // differ in them are never merged.
  const key = [
    url,
    headers.get("Authorization") ?? "",
    String(redirectOn401),
    headers.get("Accept") ?? "",
    headers.get("X-User-ID") ?? "",
  ].join("|");
  let pending = inflight.get(key);
  if (!pending) {
    const started = runRequest(url, method, () => exchange(request, usedToken, redirectOn401, toBackend));
    pending = started;
    inflight.set(key, started);
    const forget = () => {
      if (inflight.get(key) === started) inflight.delete(key);
    };
    started.then(forget, forget);
  }
  const response = await pending;
  return response.clone();
}

/**
 * The parsed JSON body; `undefined` for 204, 205 or an empty body (the type says so, so a caller
 * cannot forget the no-content answer); `ApiError` outside 2xx.
 */
export async function apiJson<T = unknown>(path: string, options: ApiOptions = {}): Promise<T | undefined> {
  const response = await apiFetch(path, options);
  if (!response.ok) throw new ApiError(response.status, await errorMessageOf(response));
  if (response.status === 204 || response.status === 205) return undefined;
  const text = await response.text();
  if (!text) return undefined;
  return JSON.parse(text) as T;
}
