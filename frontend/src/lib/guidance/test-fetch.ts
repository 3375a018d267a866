/** Stand-ins for `fetch` in the guidance tests. */
import { vi } from "vitest";

/** A `fetch` that never answers and fails once its request is aborted, as a stalled service. */
export function stubStalledFetch(): void {
  vi.stubGlobal(
    "fetch",
    vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => {
          init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
        }),
    ),
  );
}
