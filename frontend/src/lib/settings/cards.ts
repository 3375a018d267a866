/**
 * The Settings screen's cards: their order, groups and search words, and the search itself. A
 * query matches a card when every one of its words occurs in the card's title, preview and
 * keywords; a group whose cards are all hidden is hidden with them.
 */

export type SettingsGroup = "Account" | "Privacy" | "Notifications" | "Appearance" | "";

export interface SettingsCardInfo {
  id: string;
  component: string;
  title: string;
  /** The group named in search previews. */
  preview: string;
  keywords: string;
  /** The group the card is drawn in ("" is the untitled last one). */
  group: SettingsGroup;
}

const card = (
  id: string,
  component: string,
  title: string,
  preview: string,
  keywords: string,
  group: SettingsGroup,
): SettingsCardInfo => ({ id, component, title, preview, keywords, group });

export const SETTINGS_CARDS: readonly SettingsCardInfo[] = [
  card("username", "UsernameCard", "Handle", "Account", "name username", "Account"),
  card("phone", "PhoneNumberCard", "Phone number", "Account", "text sms imessage", "Account"),
  card("location", "LocationCard", "Location", "Account", "city where", "Account"),
  card("pelloch-on-the-go", "PellochOnTheGoCard", "Pelloch on the go", "Account", "desktop menu bar", "Account"),
  card("saved-sign-ins", "SavedSignInsCard", "Saved sign-ins", "Account", "passwords logins", "Account"),
  card("browsers", "BrowsersCard", "Browsers", "Account", "chrome extension disconnect sites", "Account"),
  card("delete-account", "DeleteAccountCard", "Delete account", "Account", "remove close account", "Account"),
  card("memory", "MemoryCard", "What Pelloch remembers", "Privacy", "memory remember forget", "Privacy"),
  card(
    "lends",
    "MyLendsCard",
    "Apps you lend",
    "Privacy",
    "lend lent shared groups communities coach jobs apps privacy",
    "Privacy",
  ),
  card(
    "notification-activity",
    "NotificationActivityCard",
    "Activity and updates",
    "Notifications",
    "email push alerts",
    "Notifications",
  ),
  card("learning-reminders", "LearningRemindersCard", "Learning reminders", "Notifications", "reminders", "Notifications"),
  card("theme", "ThemeCard", "Theme", "Appearance", "dark light mode", "Appearance"),
  card("texture", "TextureCard", "Texture", "Appearance", "paper background", "Appearance"),
  card("code-theme", "CodeThemeCard", "Code examples", "Appearance", "syntax highlighting", "Appearance"),
  card("report-issue", "ReportIssueCard", "Report an issue", "Support", "bug feedback help", ""),
  card("sign-out", "SignOutRow", "Sign out", "Account", "log out logout", ""),
];

export const SETTINGS_GROUPS: readonly SettingsGroup[] = ["Account", "Privacy", "Notifications", "Appearance", ""];

/** The lower-case words of a query. */
export function queryWords(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter(Boolean);
}

export function cardMatches(info: SettingsCardInfo, words: readonly string[]): boolean {
  const haystack = `${info.title} ${info.preview} ${info.keywords}`.toLowerCase();
  return words.every((w) => haystack.includes(w));
}

/**
 * The cards shown for a query, by group in page order; groups with nothing shown are left out.
 * `hidden` leaves cards out whatever the query (the texture card on a phone).
 */
export function visibleGroups(
  query: string,
  hidden: ReadonlySet<string> = new Set(),
): Array<{ group: SettingsGroup; cards: SettingsCardInfo[] }> {
  const words = queryWords(query);
  return SETTINGS_GROUPS.map((group) => ({
    group,
    cards: SETTINGS_CARDS.filter((c) => c.group === group && !hidden.has(c.id) && cardMatches(c, words)),
  })).filter((g) => g.cards.length > 0);
}

/** The line shown when no card matches. */
export const noMatchText = (query: string) => `No settings match "${query.trim()}".`;
