// The onboarding identity's checks, in the words the cards show.

export interface IdentityProblems {
  name?: string;
  username?: string;
}

/** The name's and the handle's refusals; an empty object when both pass. */
export function identityProblems(name: string, username: string): IdentityProblems {
  const out: IdentityProblems = {};
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (name.trim() === "") out.name = "We need something to put on the cover.";
  else if (words.length < 2 || words[0]!.length < 2 || words[1]!.length < 2)
    out.name = "Full name is required to personalize your experience!";
  const handle = username.trim().replace(/^@/, "");
  if (handle === "") out.username = "Pick a handle.";
  else if (!/^[A-Za-z0-9_]{3,30}$/.test(handle)) out.username = "3 to 30 characters: letters, numbers, or underscores.";
  return out;
}

/** A failed identity save in the cards' words. */
export function identitySaveError(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if (/taken/i.test(message)) return "That handle is taken. Try another.";
  return message || "That didn't save - try again in a moment.";
}

/** An e-mail address's refusal, or null; an empty one passes unless it is `required`. */
export function emailProblem(email: string, required = false): string | null {
  const value = email.trim();
  if (!value) return required ? "That doesn't look like an email address." : null;
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value) ? null : "That doesn't look like an email address.";
}
