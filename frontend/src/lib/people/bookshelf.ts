/**
 * The client of the bookshelves on a profile: a person's shelves, the colours of the books (read
 * once per page), and the viewer's own shelves, their order, where each book stands, and the
 * wished-for books with their drawn jackets. Failures throw with the service's text.
 */
import { apiFetch, apiPath } from "../core/api";
import { failureMessage } from "../core/api-error";
import { isRecord } from "../shared/json-record";

const SHELF_FAILED = "The bookshelf didn't answer. Try again in a moment.";

async function call(path: string, method = "GET", json?: unknown): Promise<unknown> {
  let response: Response;
  try {
    response = await apiFetch(path, json === undefined ? { method } : { method, json });
  } catch (error) {
    throw new Error(failureMessage(error, SHELF_FAILED), { cause: error });
  }
  if (!response.ok) {
    const body: unknown = await response.json().catch(() => null);
    const detail = isRecord(body) && typeof body.detail === "string" ? body.detail : SHELF_FAILED;
    throw new Error(detail);
  }
  if (response.status === 204) return null;
  return response.json().catch(() => null);
}

export const loadShelves = (userId: string) => call(apiPath`/api/profile-shelves/user/${userId}`);

let hues: Promise<Record<string, string>> | null = null;

/** Book id to colour; asked once per page (a failure is asked again next time). */
export function bookHues(): Promise<Record<string, string>> {
  hues ??= call("/api/profile-shelves/book-hues").then(
    (body) => {
      const map = isRecord(body) && isRecord(body.hues) ? body.hues : {};
      return Object.fromEntries(Object.entries(map).filter((e): e is [string, string] => typeof e[1] === "string"));
    },
    (error: unknown) => {
      hues = null;
      throw error;
    },
  );
  return hues;
}

export const regenerateShelves = () => call("/api/profile-shelves/regenerate", "POST", {});
export const createShelf = (name: string, hue: string) => call("/api/profile-shelves", "POST", { name, hue });
export const updateShelf = (shelfId: string, changes: { name?: string; hue?: string }) =>
  call(apiPath`/api/profile-shelves/${shelfId}`, "PATCH", changes);
export const deleteShelf = (shelfId: string) => call(apiPath`/api/profile-shelves/${shelfId}`, "DELETE");
export const orderShelves = (shelfIds: readonly string[]) =>
  call("/api/profile-shelves/order", "PUT", { shelf_ids: shelfIds });
export const placeBook = (bookId: string, shelfId: string, position: number) =>
  call(apiPath`/api/profile-shelves/books/${bookId}`, "PUT", { shelf_id: shelfId, position });
export const wishBook = (book: Record<string, unknown>) => call("/api/profile-shelves/wishlist", "POST", book);
export const unwishBook = (wishId: string) => call(apiPath`/api/profile-shelves/wishlist/${wishId}`, "DELETE");
export const drawJacket = (wishId: string) => call(apiPath`/api/profile-shelves/wishlist/${wishId}/jacket`, "POST", {});
