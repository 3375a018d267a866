/**
 * The index of every key the interface keeps in the browser's storage, with the module that owns
 * it. `personal` marks data of the signed-in person that the next account on this device must not
 * see: sign-out removes every personal key (exact keys and prefixes) besides the keys it always
 * removes.
 *
 * It imports nothing, so the core client, the stores and the session can all name their keys from
 * here without reaching into one another.
 */

export type KeyArea = "local" | "session" | "indexeddb" | "cookie";

export interface StorageKey {
  /** The key, or the fixed start of a family of keys when `prefix` is set. */
  key: string;
  prefix?: boolean;
  area: KeyArea;
  owner: string;
  personal?: boolean;
}

// Keys named by several modules.
export const SESSION_TOKEN_KEY_PREFIX = "orrivale_session_token:";
export const LEGACY_SESSION_TOKEN_KEY = "orrivale_session_token";
export const USER_ID_KEY = "orrivale_user_id";
export const LOGGED_OUT_AT_KEY = "orrivale_logged_out_at";
export const HAS_SIGNED_IN_KEY = "orrivale.auth.hasSignedIn";
export const APP_ACCESS_KEY_PREFIX = "orrivale.app_access:";
export const SESSION_SNAPSHOT_KEY_PREFIX = "orrivale.session:";
export const HOMEPAGE_SUMMARY_KEY = "orrivale_homepage_summary";
export const TITLES_ASKED_KEY = "orrivale.titles-asked";
export const UI_STORE_KEY = "orrivale-ui";
export const CHANNEL_CACHE_PREFIX = "channel-cache.";
export const QUEUED_SENDS_KEY = "pelloch.queued-sends";
export const RELOADED_FOR_BUILD_KEY = "orrivale.reloaded-for-build";
export const DRAFTS_DB = "orrivale-drafts";
export const APPS_DB = "orrivale-apps";

// Keys of one module each, named here so that every key of the interface is spelled once.
export const DEAD_PICTURES_KEY = "orrivale.dead-pictures";
export const INVITE_TEMPLATE_KEY = "orrivale.admin.invite-email-template";
export const INTRO_PENDING_KEY = "orrivale.onboarding.introPending";
export const PENDING_JOIN_KEY = "orrivale.invite.pendingJoin";
export const AGENT_KEYBINDS_KEY = "orrivale.agent.keybinds.v1";
export const AGENT_ENABLED_PREF_KEY = "orrivale.agent.enabledPref";
export const AUTO_ENABLE_AFTER_RESTART_KEY = "orrivale.agent.autoEnableAfterRestart";
export const LAST_CONVERSATION_KEY = "orrivale.last_pelloch_conversation_id";
export const GENERAL_CONVERSATION_KEY_PREFIX = "orrivale.general_pelloch_conversation:";
export const TEXT_DRAFT_PREFIX = "draft.";
export const EDITION_COVERS_KEY = "orrivale.edition-covers.v1";
export const PILL_KEY = "pelloch-island-pill-v2";
export const DOCK_KEY = "pelloch-island-dock";
export const SEED_GOAL = "mentor_seed_goal";
export const SEED_BACKGROUND = "mentor_seed_background";
export const SEED_RETURN_ROUTE = "mentor_seed_return_route";
export const SEED_SELF_REVEAL = "mentor_seed_self_reveal";
export const COACH_DEPLOY_KEY = "orrivale.coach.deploy";
export const WALKTHROUGH_STEPS = "mentor_walkthrough_steps";
export const STOP_NOTICE = "mentor_stop_notice";
export const CURSOR_REPORT = "mentor_cursor_report";
export const COACH_SESSION_KEY = "orrivale.coach.session.v1";
export const MEMBER_PROFILE_CACHE_PREFIX = "orrivale.member-profile.v1:";
export const INTRO_SEEN_KEY = "orrivale.onboarding.introSeen";
export const BIRTHDAY_POPPER_KEY = "birthday-popper-fired";
export const BIRTHDAY_RIBBON_KEY = "birthday-ribbon-seen";
export const ONBOARDING_SESSION_KEY = "orrivale.onboarding.sessionId";

const local = (key: string, owner: string, more: Partial<StorageKey> = {}): StorageKey => ({
  key,
  area: "local",
  owner,
  ...more,
});
const family = (key: string, owner: string, more: Partial<StorageKey> = {}): StorageKey =>
  local(key, owner, { prefix: true, ...more });

export const STORAGE_KEYS: readonly StorageKey[] = [
  family(SESSION_TOKEN_KEY_PREFIX, "api client"),
  local(LEGACY_SESSION_TOKEN_KEY, "api client (legacy, deleted at load)"),
  local(USER_ID_KEY, "session"),
  local(LOGGED_OUT_AT_KEY, "session"),
  local(HAS_SIGNED_IN_KEY, "session"),
  family(APP_ACCESS_KEY_PREFIX, "session"),
  family(SESSION_SNAPSHOT_KEY_PREFIX, "session"),
  local(HOMEPAGE_SUMMARY_KEY, "assistant"),
  local(TITLES_ASKED_KEY, "assistant"),
  local(UI_STORE_KEY, "stores (interface store)"),
  family(CHANNEL_CACHE_PREFIX, "stores (local cache)"),
  family("channel-list.", "community"),
  family("spaces-rail.", "community"),
  local("orrivale-community-channels", "community", { personal: true }),
  family("orrivale_community_mutes:", "community", { personal: true }),
  local("orrivale.community.banner-presets", "community"),
  local("orrivale.oneChat.on", "community"),
  local("orrivale.oneChat.composerHeight", "community"),
  family("orrivale.oneChat.state.", "community", { personal: true }),
  // Held for whoever signs in next on this page: it goes with the person at sign-out.
  local(PENDING_JOIN_KEY, "invites", { personal: true }),
  local(EDITION_COVERS_KEY, "book covers"),
  family(MEMBER_PROFILE_CACHE_PREFIX, "community profile", { personal: true }),
  family("discord-claim-ask:", "discord import"),
  local(DEAD_PICTURES_KEY, "interface kit"),
  family(TEXT_DRAFT_PREFIX, "composers"),
  local(LAST_CONVERSATION_KEY, "assistant", { personal: true }),
  family(GENERAL_CONVERSATION_KEY_PREFIX, "assistant"),
  local(QUEUED_SENDS_KEY, "assistant (removed at every store reset)"),
  local("pelloch:voice-debug", "assistant voice"),
  local("new-groups.motion.v1", "assistant composer"),
  local("lp4.pelloch.dock", "paths"),
  local("lp4.pelloch.dock-width", "paths"),
  local("orrivale.margin-note-offsets", "paths"),
  local("orrivale.onboarding.draft", "onboarding", { personal: true }),
  local("orrivale.onboarding.stage", "onboarding", { personal: true }),
  local(INTRO_PENDING_KEY, "onboarding", { personal: true }),
  local("orrivale.onboarding.introResume", "onboarding", { personal: true }),
  local(ONBOARDING_SESSION_KEY, "onboarding", { personal: true }),
  local(AUTO_ENABLE_AFTER_RESTART_KEY, "desktop agent pages"),
  local(AGENT_ENABLED_PREF_KEY, "desktop agent pages"),
  local(AGENT_KEYBINDS_KEY, "desktop agent pages"),
  local(COACH_DEPLOY_KEY, "desktop agent pages"),
  local(COACH_SESSION_KEY, "desktop agent pages", { personal: true }),
  ...[
    SEED_GOAL,
    SEED_BACKGROUND,
    SEED_SELF_REVEAL,
    SEED_RETURN_ROUTE,
    STOP_NOTICE,
    CURSOR_REPORT,
    WALKTHROUGH_STEPS,
  ].map((key) => local(key, "desktop agent pages", { personal: true })),
  local(DOCK_KEY, "island page"),
  local(PILL_KEY, "island page"),
  local("orrivale.localCaptureGroups", "captures", { personal: true }),
  local("orrivale.starredCaptures", "captures", { personal: true }),
  local(INVITE_TEMPLATE_KEY, "admin"),
  local("orrivale.appearance.v1", "web shell"),
  local("orrivale.simulator.state", "web shell"),
  family("sb-", "earlier storage client (removed at sign-out)"),
  { key: RELOADED_FOR_BUILD_KEY, area: "session", owner: "web shell boot script" },
  { key: INTRO_SEEN_KEY, area: "session", owner: "onboarding" },
  { key: BIRTHDAY_POPPER_KEY, area: "session", owner: "web shell" },
  { key: BIRTHDAY_RIBBON_KEY, area: "session", owner: "web shell" },
  { key: "skill-tree:autokicked:", prefix: true, area: "session", owner: "skill tree" },
  { key: DRAFTS_DB, area: "indexeddb", owner: "composers (deleted at sign-out)" },
  { key: APPS_DB, area: "indexeddb", owner: "community apps (deleted at sign-out)" },
  { key: "ph_session_", prefix: true, area: "cookie", owner: "analytics" },
];

/** Whether an index entry names this stored key (exactly, or as the start of its family). */
function names(entry: StorageKey, key: string): boolean {
  return entry.prefix ? key.startsWith(entry.key) : key === entry.key;
}

/** The index entries a stored key belongs to; empty for a key the index does not know. */
export function indexEntriesOf(key: string, area: KeyArea = "local"): StorageKey[] {
  return STORAGE_KEYS.filter((entry) => entry.area === area && names(entry, key));
}

/** Whether a local-storage key is personal data by the index. */
export function isPersonalKey(key: string): boolean {
  return indexEntriesOf(key).some((entry) => entry.personal);
}
export const PATH_CHAT_DOCK_KEY = "lp4.pelloch.dock";
export const PATH_CHAT_DOCK_WIDTH_KEY = "lp4.pelloch.dock-width";
