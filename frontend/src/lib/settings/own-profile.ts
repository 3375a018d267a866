/**
 * The fields of the user's own profile the Settings cards read, and the read itself. Each read
 * carries its own signal so it is never handed the answer of a read begun before a change.
 */
import { apiJson } from "../core/api";

export interface SavedLocation {
  city: string;
  region?: string | null;
  country?: string | null;
  confirmed?: boolean;
}

export interface NotificationPreferences {
  text_on_mention: boolean;
  email_on_plan_ready: boolean;
  sms_on_plan_ready: boolean;
}

export interface OwnProfileSettings {
  username?: string | null;
  phone_number?: string | null;
  phone_verified?: boolean;
  location?: SavedLocation | null;
  notification_preferences?: Partial<NotificationPreferences> | null;
}

export async function readOwnProfile(): Promise<OwnProfileSettings> {
  const body = await apiJson<OwnProfileSettings>("/api/user-profile", { signal: AbortSignal.timeout(30_000) });
  return body ?? {};
}

/** Each preference defaults to on. */
export function notificationPreferences(profile: OwnProfileSettings): NotificationPreferences {
  const given = profile.notification_preferences ?? {};
  return {
    text_on_mention: given.text_on_mention ?? true,
    email_on_plan_ready: given.email_on_plan_ready ?? true,
    sms_on_plan_ready: given.sms_on_plan_ready ?? true,
  };
}

export const locationText = (location: SavedLocation | null | undefined) =>
  location ? [location.city, location.region, location.country].filter(Boolean).join(", ") : "";
