/**
 * The birthday edition: shown while the signed-in user's profile carries `birthday_mode`,
 * animated unless the user prefers reduced motion. Answers what the celebration shows.
 */
import { useEffect } from "react";
import { useSession } from "../session";
import { prefersReducedMotion } from "../shared/motion";
import { showEdition, type Edition } from "./editions";

export interface BirthdayState {
  active: boolean;
  /** The day being celebrated, as the service sends it. */
  birthday: string | null;
  greeting: string;
  motifs: string[];
}

const BIRTHDAY_EDITION: Edition = { variant: "birthday", variables: {} };
const DEFAULT_GREETING = "Happy birthday.";

export function birthdayStateOf(mode: unknown): BirthdayState {
  if (mode === undefined || mode === null || mode === false) {
    return { active: false, birthday: null, greeting: DEFAULT_GREETING, motifs: [] };
  }
  const fields = typeof mode === "object" ? (mode as Record<string, unknown>) : {};
  const greeting = typeof fields.greeting === "string" && fields.greeting.trim() ? fields.greeting : DEFAULT_GREETING;
  const motifs = Array.isArray(fields.motifs) ? fields.motifs.filter((m): m is string => typeof m === "string") : [];
  const birthday = typeof fields.birthday === "string" ? fields.birthday : null;
  return { active: true, birthday, greeting, motifs };
}

export function useBirthdayEdition(): BirthdayState {
  const { user, profile } = useSession();
  const state = birthdayStateOf(profile?.birthday_mode ?? user?.birthday_mode);
  const active = state.active;
  useEffect(() => {
    if (!active) return;
    void showEdition(BIRTHDAY_EDITION, !prefersReducedMotion());
    return () => void showEdition(null, !prefersReducedMotion());
  }, [active]);
  return state;
}
