// The landing's intro: logo, then a pile of books, then the landing itself, once per browser
// session. Every wait is named here; reduced motion shortens them.
import { INTRO_SEEN_KEY } from "../../lib/keys/storage-keys";

export const INTRO_TIMINGS = {
  normal: {
    logoEnd: 3_000,
    hold: 1_100,
    toBooks: 200,
    navyAfter: 40,
    logoGoneAfterExit: 1_350,
    firstFlip: 1_000,
    flip: 420,
    toLanding: 700,
  },
  reduced: {
    logoEnd: 300,
    hold: 100,
    toBooks: 60,
    navyAfter: 40,
    logoGoneAfterExit: 120,
    firstFlip: 0,
    flip: 0,
    toLanding: 400,
  },
};

/** Whether the intro already played in this browser session (storage that cannot be read counts as seen). */
export function introSeen(): boolean {
  try {
    return window.sessionStorage.getItem(INTRO_SEEN_KEY) === "1";
  } catch {
    return true;
  }
}

export function markIntroSeen(): void {
  try {
    window.sessionStorage.setItem(INTRO_SEEN_KEY, "1");
  } catch {
    /* not kept: the intro may play again */
  }
}
