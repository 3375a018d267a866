// International phone numbers as the phone field keeps them: "+" and digits. The calling codes
// and the national prefixes that tell apart countries sharing a code (the North American area
// codes, Kazakhstan inside +7, the Channel Islands inside +44) come from libphonenumber's
// metadata; the rules for length, leading zeros and display grouping are the field's own.
import {
  getCountries,
  getCountryCallingCode,
  Metadata,
  parsePhoneNumberFromString,
  type CountryCode,
} from "libphonenumber-js/min";

export interface Country {
  iso: string;
  name: string;
  /** The calling code without "+", such as "44". */
  code: string;
  flag: string;
}

/** When several countries share a code and nothing in the number decides, these win. */
const SHARED_CODE_WINNERS: Record<string, string> = { "1": "CA", "7": "RU", "44": "GB", "262": "RE" };
export const DEFAULT_COUNTRY = "CA";
export const MAX_DIGITS = 15;
export const MIN_DIGITS = 7;

const regionNames = (() => {
  try {
    return new Intl.DisplayNames(["en"], { type: "region" });
  } catch {
    return null;
  }
})();

/** The flag emoji of an ISO code, from its regional-indicator letters. */
export function flagOf(iso: string): string {
  return String.fromCodePoint(...[...iso.toUpperCase()].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));
}

let countries: Country[] | null = null;

/** Every country with a calling code, sorted by name. */
export function countryList(): Country[] {
  countries ??= getCountries()
    .map((iso) => ({
      iso,
      name: regionNames?.of(iso) ?? iso,
      code: getCountryCallingCode(iso),
      flag: flagOf(iso),
    }))
    .sort((a, b) => a.name.localeCompare(b.name, "en"));
  return countries;
}

const callingCodes = () => new Set(countryList().map((c) => c.code));

export function countryByIso(iso: string): Country | undefined {
  return countryList().find((c) => c.iso === iso.toUpperCase());
}

/** The longest calling code that begins the digits, and the national part after it. */
export function splitNumber(digits: string): { code: string; national: string } | null {
  const codes = callingCodes();
  for (let length = 3; length >= 1; length--) {
    const code = digits.slice(0, length);
    if (code.length === length && codes.has(code)) return { code, national: digits.slice(length) };
  }
  return null;
}

/**
 * Cleans what was typed into an international value: digits only, nothing for a leading zero, and the
 * national part cut to 15 digits minus the calling code's length (15 in all while the code is
 * not yet known).
 */
export function normalisePhone(text: string): string {
  const digits = text.replace(/\D/g, "");
  // No calling code starts with 0: such a number is refused whole.
  if (!digits || digits.startsWith("0")) return "";
  const split = splitNumber(digits);
  const kept = split
    ? split.code + split.national.slice(0, MAX_DIGITS - split.code.length)
    : digits.slice(0, MAX_DIGITS);
  return `+${kept}`;
}

/** A number the service accepts: 7 to 15 digits, not starting with 0. */
export function isValidPhone(value: string): boolean {
  if (!/^\+\d+$/.test(value)) return false;
  const digits = value.slice(1);
  return digits.length >= MIN_DIGITS && digits.length <= MAX_DIGITS && !digits.startsWith("0");
}

/** The country a number belongs to, or null while no calling code begins it. */
export function countryOfNumber(value: string): Country | null {
  const digits = value.replace(/\D/g, "");
  const split = splitNumber(digits);
  if (!split) return null;
  const sharing = countryList().filter((c) => c.code === split.code);
  if (sharing.length === 1) return sharing[0]!;
  const parsed = split.national.length >= 4 ? parsePhoneNumberFromString(`+${digits}`) : undefined;
  const decided = parsed?.country && sharing.find((c) => c.iso === parsed.country);
  if (decided) return decided;
  const winner = SHARED_CODE_WINNERS[split.code];
  return sharing.find((c) => c.iso === winner) ?? sharing[0]!;
}

/** "+1 416 555 0199": the code, a blank, the national digits in threes while more than four remain. */
export function formatPhone(value: string): string {
  const digits = value.replace(/\D/g, "");
  if (!digits) return "";
  const split = splitNumber(digits);
  if (!split) return `+${digits}`;
  const groups: string[] = [];
  let rest = split.national;
  while (rest.length > 4) {
    groups.push(rest.slice(0, 3));
    rest = rest.slice(3);
  }
  if (rest) groups.push(rest);
  return [`+${split.code}`, ...groups].join(" ");
}

/** The value with its calling code swapped for a country's (the national digits kept). */
export function withCountry(value: string, iso: string): string {
  const country = countryByIso(iso);
  if (!country) return value;
  const split = splitNumber(value.replace(/\D/g, ""));
  return normalisePhone(country.code + (split?.national ?? ""));
}

const FILL_DIGITS = ["2", "5", "0", "9", "1"];
let numberingPlans: Metadata | null = null;

/** The national number lengths a country's numbers have. */
function nationalLengths(iso: string): number[] {
  numberingPlans ??= new Metadata();
  numberingPlans.selectNumberingPlan(iso as CountryCode);
  return numberingPlans.numberingPlan?.possibleLengths() ?? [];
}

/**
 * Whether a national prefix ("416" after +1) singles out this country among those sharing its
 * calling code: some valid number of the country's lengths that begins with the prefix is the
 * country's. The prefix is completed with one repeated digit, which reaches every country whose
 * numbers the prefix already decides.
 */
function prefixBelongsTo(country: Country, prefix: string): boolean {
  for (const length of nationalLengths(country.iso)) {
    if (length <= prefix.length) continue;
    for (const fill of FILL_DIGITS) {
      const parsed = parsePhoneNumberFromString(`+${country.code}${prefix}${fill.repeat(length - prefix.length)}`);
      if (parsed?.country === country.iso && parsed.isValid()) return true;
    }
  }
  return false;
}

/**
 * A search of a calling code followed by a national prefix ("1 416", "+44 7781"; digits typed
 * together count when no calling code begins them, "1416"). A code one country holds matches it
 * whatever the prefix; for a shared code, the countries the prefix singles out, or all of them
 * while it decides none.
 */
function searchCodeAndPrefix(q: string): Country[] | null {
  const spaced = /^(\d{1,3})[\s\-./]+(\d+)$/.exec(q);
  const digits = /^\d+$/.test(q) ? q : null;
  let split: { code: string; national: string } | null = null;
  if (spaced) split = callingCodes().has(spaced[1]!) ? { code: spaced[1]!, national: spaced[2]! } : null;
  else if (digits && !countryList().some((c) => c.code.startsWith(digits))) split = splitNumber(digits);
  if (!split || !split.national) return null;
  const sharing = countryList().filter((c) => c.code === split.code);
  if (sharing.length === 1) return sharing;
  const decided = sharing.filter((c) => prefixBelongsTo(c, split.national.slice(0, MAX_DIGITS)));
  return decided.length ? decided : sharing;
}

/**
 * Countries matching a search over names, ISO codes, calling codes ("+44", "44", "gb", "united")
 * and a calling code with a national prefix ("1 416").
 */
export function searchCountries(query: string): Country[] {
  const q = query.trim().toLowerCase().replace(/^\+/, "");
  if (!q) return countryList();
  const byPrefix = searchCodeAndPrefix(q);
  if (byPrefix) return byPrefix;
  return countryList().filter(
    (c) =>
      c.name.toLowerCase().includes(q) || c.iso.toLowerCase() === q || c.code.startsWith(q.replace(/\D/g, "") || "x"),
  );
}

export type { CountryCode };
