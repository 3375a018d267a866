/**
 * The Google Calendar connection of the Integrations screen: its state, connecting (through the
 * service's authorisation address) and disconnecting, and the texts of the return marker the
 * service sends the browser back with.
 */
import { apiFetch, apiJson, ApiError } from "../core/api";
import { errorMessageOf } from "../core/api-error";
import { objectOf, optionalText } from "./fields";
import { readAuthorizeUrl } from "./records";

export type CalendarStatus = "connected" | "needs_reauth" | "disconnected";

export interface CalendarConnection {
  available: boolean;
  status: CalendarStatus;
  email: string | null;
}

export function readCalendarConnection(answer: unknown): CalendarConnection {
  const what = "calendar connection";
  const r = objectOf(answer, what);
  const status = optionalText(r, "status", what);
  return {
    available: r.available === true,
    status: status === "connected" || status === "needs_reauth" ? status : "disconnected",
    email: optionalText(r, "email", what),
  };
}

export async function loadCalendarConnection(): Promise<CalendarConnection> {
  return readCalendarConnection(await apiJson<unknown>("/api/pelloch/calendar/connection"));
}

export async function startCalendarConnect(frontendOrigin: string): Promise<string> {
  const query = new URLSearchParams({ frontend_origin: frontendOrigin });
  return readAuthorizeUrl(await apiJson<unknown>(`/api/pelloch/calendar/connect?${query}`, { method: "POST" }));
}

export async function disconnectCalendar(): Promise<void> {
  const response = await apiFetch("/api/pelloch/calendar/connection", { method: "DELETE" });
  if (!response.ok) throw new ApiError(response.status, await errorMessageOf(response));
}

/** The text of a `calendar_connection` return marker; null for a value the page does not know. */
export function calendarReturnText(marker: string | null): string | null {
  switch (marker) {
    case "cancelled":
      return "Calendar connection was cancelled.";
    case "failed":
      return "Google Calendar couldn't be connected. Please try again.";
    case "missing_permission":
      return "Allow calendar access in Google to finish connecting.";
    case "already_linked":
      return "That Google account is connected to another Orrivale account.";
    default:
      return null;
  }
}
