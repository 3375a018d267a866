/**
 * Requests with upload progress. The platform's fetch reports no upload progress, so these go
 * out through XMLHttpRequest and come back as an ordinary Response.
 */

export interface UploadRequest {
  url: string;
  method: string;
  headers: Headers;
  body: XMLHttpRequestBodyInit | null;
  signal?: AbortSignal | null;
  /** Whether cookies travel with the request (only to the service's own origin). */
  withCredentials: boolean;
  onUploadProgress: (fraction: number) => void;
}

const EMPTY_BODY_STATUSES = new Set([101, 204, 205, 304]);

function parseHeaders(raw: string): Headers {
  const headers = new Headers();
  for (const line of raw.split(/\r?\n/)) {
    const colon = line.indexOf(":");
    if (colon <= 0) continue;
    try {
      headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
    } catch {
      /* a header name the platform refuses is left out */
    }
  }
  return headers;
}

export function uploadWithProgress(request: UploadRequest): Promise<Response> {
  return new Promise<Response>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open(request.method, request.url, true);
    xhr.withCredentials = request.withCredentials;
    xhr.responseType = "blob";
    request.headers.forEach((value, name) => xhr.setRequestHeader(name, value));
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0) request.onUploadProgress(event.loaded / event.total);
    };
    const onAbort = () => xhr.abort();
    request.signal?.addEventListener("abort", onAbort, { once: true });
    const done = () => request.signal?.removeEventListener("abort", onAbort);
    xhr.onload = () => {
      done();
      const body = EMPTY_BODY_STATUSES.has(xhr.status) ? null : (xhr.response as Blob | null);
      resolve(
        new Response(body, {
          status: xhr.status,
          statusText: xhr.statusText,
          headers: parseHeaders(xhr.getAllResponseHeaders()),
        }),
      );
    };
    xhr.onerror = () => {
      done();
      reject(new TypeError("Failed to fetch"));
    };
    xhr.onabort = () => {
      done();
      reject(new DOMException("The upload was stopped", "AbortError"));
    };
    if (request.signal?.aborted) {
      // An unsent request fires no abort event, so settle here.
      done();
      reject(new DOMException("The upload was stopped", "AbortError"));
      return;
    }
    xhr.send(request.body);
  });
}

/**
 * For one request that carries several files: turns the overall fraction into one fraction per
 * file, in order, rounded to steps of 1/50, and reports only when that list changes.
 */
export function splitUploadProgress(sizes: number[], report: (fractions: number[]) => void): (f: number) => void {
  const total = sizes.reduce((sum, size) => sum + size, 0);
  let last: string | undefined;
  return (fraction) => {
    let budget = fraction * total;
    const fractions = sizes.map((size) => {
      const share = size === 0 ? 1 : Math.min(1, Math.max(0, budget / size));
      budget -= size;
      return Math.round(share * 50) / 50;
    });
    const key = fractions.join(",");
    if (key === last) return;
    last = key;
    report(fractions);
  };
}
