/** The two profile reads of the session: the basic one for the first screen, and the full one. */
import { apiFetch } from "../core/api";
import type { SessionProfile } from "./types";

async function readProfile(path: string, opening: boolean): Promise<SessionProfile | null> {
  try {
    const response = await apiFetch(path, { redirectOn401: false, opening });
    if (!response.ok) return null;
    const body: unknown = await response.json();
    return body && typeof body === "object" ? (body as SessionProfile) : null;
  } catch (error) {
    console.error("Error fetching profile:", error);
    return null;
  }
}

export const readBasicProfile = (opening = true) => readProfile("/api/user-profile?basic=true", opening);
export const readFullProfile = () => readProfile("/api/user-profile", false);
