/**
 * Phone numbers in the Settings card: when a typed number is complete enough to verify, and how a
 * saved number is shown ("+" and its calling code, a blank, then the national digits in threes
 * from the left, the last group holding the remaining one to four digits). The calling code's
 * length comes from the numbering plan's country codes.
 */
import { getCountries, getCountryCallingCode } from "libphonenumber-js/min";

export type PhoneDraftState = "empty" | "incomplete" | "complete";

/** Strips what people type around a number, keeping a leading "+" and the digits. */
export function cleanPhoneDraft(typed: string): string {
  const trimmed = typed.trim();
  const digits = trimmed.replace(/\D/g, "");
  return trimmed.startsWith("+") || digits ? `+${digits}` : "";
}

/**
 * "+" then 7 to 15 digits and nothing else, not starting with 0. A bare "+" (or a calling code
 * with no national digits) counts as empty.
 */
export function phoneDraftState(draft: string): PhoneDraftState {
  const digits = draft.startsWith("+") ? draft.slice(1) : draft;
  if (!digits || callingCodeOf(digits) === digits) return "empty";
  if (!draft.startsWith("+") || !/^[1-9]\d{6,14}$/.test(digits)) return "incomplete";
  return "complete";
}

let callingCodes: Set<string> | null = null;

/**
 * The calling code a run of digits begins with, or null when none fits. Calling codes are
 * prefix-free (no code begins another), so at most one of the first one, two or three digits is one.
 */
export function callingCodeOf(digits: string): string | null {
  callingCodes ??= new Set(getCountries().map((country) => getCountryCallingCode(country)));
  for (const length of [1, 2, 3]) {
    const code = digits.slice(0, length);
    if (code.length === length && callingCodes.has(code)) return code;
  }
  return null;
}

/** Threes from the left, the last group taking the remaining one to four digits. */
export function groupNational(digits: string): string {
  const groups: string[] = [];
  let rest = digits;
  while (rest.length > 4) {
    groups.push(rest.slice(0, 3));
    rest = rest.slice(3);
  }
  if (rest) groups.push(rest);
  return groups.join(" ");
}

/** The number as shown: "+49 151 234 567 89". A number whose code is unknown is shown as stored. */
export function displayPhone(number: string): string {
  const digits = number.replace(/\D/g, "");
  const code = callingCodeOf(digits);
  if (!code) return number;
  const national = digits.slice(code.length);
  return national ? `+${code} ${groupNational(national)}` : `+${code}`;
}
