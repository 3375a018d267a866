// Every screen of the main window, each behind its own lazy boundary.
import { setScreenPreloader } from "../lib/layout/screen-preload";
import { lazyScreen, type LazyScreen } from "./lazy-screen";

export const screens = {
  Home: lazyScreen("Home", () => import("./Home")),
  LegacyPathRedirect: lazyScreen("LegacyPathRedirect", () => import("./LegacyPathRedirect")),
  Landing: lazyScreen("Landing", () => import("../screens/landing/Landing")),
  PosterLanding: lazyScreen("PosterLanding", () => import("../screens/PosterLanding/PosterLanding")),
  Pursuits: lazyScreen("Pursuits", () => import("../screens/Pursuits/PursuitsScreen")),
  PursuitWorkspace: lazyScreen("PursuitWorkspace", () => import("../screens/PursuitWorkspace/PursuitWorkspace")),
  PathV4Create: lazyScreen("PathV4Create", () => import("../screens/PathV4Create/PathV4Create")),
  PlanReview: lazyScreen("PlanReview", () => import("../screens/PlanReview/PlanReview")),
  OrrivaleArrival: lazyScreen("OrrivaleArrival", () => import("../screens/OrrivaleArrival/OrrivaleArrival")),
  PathV4Overview: lazyScreen("PathV4Overview", () => import("../screens/PathV4Overview/PathV4Overview")),
  PathV4Session: lazyScreen("PathV4Session", () => import("../screens/PathV4Session/PathV4Session")),
  SharedPath: lazyScreen("SharedPath", () => import("../screens/SharedPath/SharedPath")),
  Captures: lazyScreen("Captures", () => import("../screens/Captures/CapturesScreen")),
  PersonalMail: lazyScreen("PersonalMail", () => import("../screens/PersonalMail/PersonalMailRedirect")),
  Chat: lazyScreen("Chat", () => import("../screens/Chat/ChatScreen")),
  DirectMessages: lazyScreen("DirectMessages", () => import("../screens/DirectMessages/DirectMessagesScreen")),
  Profile: lazyScreen("Profile", () => import("../screens/Profile/ProfileScreen")),
  PublicProfile: lazyScreen("PublicProfile", () => import("../screens/Profile/ProfileScreen")),
  Social: lazyScreen("Social", () => import("../screens/Social/SocialScreen")),
  FindMyPeople: lazyScreen("FindMyPeople", () => import("../screens/FindMyPeople/FindMyPeopleScreen")),
  Community: lazyScreen("Community", () => import("../screens/Community/CommunityScreen")),
  ShelfItemOpen: lazyScreen("ShelfItemOpen", () => import("../screens/ShelfItemOpen/ShelfItemOpen")),
  JoinInvite: lazyScreen("JoinInvite", () => import("../screens/JoinInvite/JoinInviteScreen")),
  DiscordImportReturn: lazyScreen("DiscordImportReturn", () => import("../screens/DiscordImport/DiscordImportRoute")),
  DiscordClaim: lazyScreen("DiscordClaim", () => import("../screens/DiscordImport/DiscordClaimRoute")),
  ConnectDevice: lazyScreen("ConnectDevice", () => import("../screens/ConnectDevice/ConnectDeviceScreen")),
  Reader: lazyScreen("Reader", () => import("../screens/Reader/Reader")),
  Settings: lazyScreen("Settings", () => import("../screens/Settings/SettingsScreen")),
  ConnectChrome: lazyScreen("ConnectChrome", () => import("../screens/ConnectChrome/ConnectChromeScreen")),
  Integrations: lazyScreen("Integrations", () => import("../screens/Integrations/IntegrationsScreen")),
  SkillTreeRoute: lazyScreen("SkillTreeRoute", () => import("../screens/SkillTree/SkillTreeScreen")),
  AdminHome: lazyScreen("AdminHome", () => import("../screens/AdminHome/AdminHome")),
  ProfileDashboardRoute: lazyScreen(
    "ProfileDashboardRoute",
    () => import("../screens/ProfileDashboard/ProfileDashboard"),
  ),
  UserAdminRoute: lazyScreen("UserAdminRoute", () => import("../screens/UserAdmin/UserAdminScreen")),
  GroupAdminRoute: lazyScreen("GroupAdminRoute", () => import("../screens/GroupAdmin/GroupAdminRoute")),
  InviteAdminRoute: lazyScreen("InviteAdminRoute", () => import("../screens/InviteAdmin/InviteAdminScreen")),
  LinkQrAdminRoute: lazyScreen("LinkQrAdminRoute", () => import("../screens/LinkQrAdmin/LinkQrAdmin")),
  AdminTraces: lazyScreen("AdminTraces", () => import("../screens/AdminTraces/AdminTraces")),
  AdminTraceSync: lazyScreen("AdminTraceSync", () => import("../screens/AdminTraceSync/AdminTraceSync")),
  AdminLlmRoutes: lazyScreen("AdminLlmRoutes", () => import("../screens/AdminLlmRoutes/AdminLlmRoutes")),
  AdminCostExplorer: lazyScreen("AdminCostExplorer", () => import("../screens/AdminCostExplorer/AdminCostExplorer")),
  AdminSettings: lazyScreen("AdminSettings", () => import("../screens/AdminSettings/AdminSettings")),
} satisfies Record<string, LazyScreen>;

export type ScreenName = keyof typeof screens;

/** Public pages the main page shows outside the application (built with the public pages). */
export const publicPages = {
  EmailVerifiedPage: lazyScreen("EmailVerifiedPage", () => import("../screens/PublicPages/EmailVerifiedPage")),
  StudentAmbassadorsPage: lazyScreen(
    "StudentAmbassadorsPage",
    () => import("../screens/PublicPages/StudentAmbassadorsPage"),
  ),
  FocusGroupPage: lazyScreen("FocusGroupPage", () => import("../screens/PublicPages/FocusGroupPage")),
  BrevantoPathPage: lazyScreen("BrevantoPathPage", () => import("../screens/PublicPages/BrevantoPathPage")),
  BrevantoAlumni: lazyScreen("BrevantoAlumni", () => import("../screens/PublicPages/BrevantoAlumni")),
  BrevantoPage: lazyScreen("BrevantoPage", () => import("../screens/PublicPages/BrevantoPage")),
  LandingPage: lazyScreen("LandingPage", () => import("../screens/PublicPages/LandingPage")),
  SupportPage: lazyScreen("SupportPage", () => import("../screens/PublicPages/SupportPage")),
  CareersPage: lazyScreen("CareersPage", () => import("../screens/PublicPages/CareersPage")),
} satisfies Record<string, LazyScreen>;

export type PublicPageName = keyof typeof publicPages;

/** The screens fetched once start-up is over and the page is idle. */
export const IDLE_PRELOAD: readonly ScreenName[] = ["Community", "Chat", "Social", "Pursuits", "PursuitWorkspace"];

/** Named groups of chunks fetched ahead of a likely visit. */
export const SCREEN_FAMILIES: Record<string, readonly ScreenName[]> = {
  chat: ["Chat", "Home"],
  community: ["Community", "Social", "FindMyPeople"],
  integrations: ["Integrations"],
  profile: ["Profile", "PublicProfile"],
  settings: ["Settings"],
};

const fetchedFamilies = new Map<string, Promise<unknown>>();

/** Fetches a family's chunks at most once; a failure forgets it, so a later request tries again. */
export function preloadScreenFamily(name: string): Promise<unknown> {
  const members = SCREEN_FAMILIES[name];
  if (!members) return Promise.resolve();
  let pending = fetchedFamilies.get(name);
  if (!pending) {
    pending = Promise.all(members.map((m) => screens[m].preload())).catch((error: unknown) => {
      fetchedFamilies.delete(name);
      throw error;
    });
    fetchedFamilies.set(name, pending);
  }
  return pending;
}

/** The screen the address will show first, so its chunk can start before the router runs. */
export function initialScreen(path: string): ScreenName {
  if (/^\/social\/[^/]+\/?$/.test(path)) return "Community";
  if (path === "/social") return "Social";
  if (/^\/chat(\/|$)/.test(path)) return "Chat";
  if (path === "/pursuits") return "Pursuits";
  if (path.startsWith("/pursuits/")) return "PursuitWorkspace";
  if (/^\/captures(\/|$)/.test(path)) return "Captures";
  if (path === "/profile") return "Profile";
  if (path.startsWith("/profile/")) return "PublicProfile";
  if (/^\/learn\/v4\/[^/]+$/.test(path)) return "PathV4Overview";
  if (/^\/learn\/v4\/[^/]+\/session\//.test(path)) return "PathV4Session";
  if (path === "/settings") return "Settings";
  return "Home";
}

// Screens fetch each other's chunks by name.
setScreenPreloader((name) =>
  Object.hasOwn(screens, name) ? screens[name as ScreenName].preload() : Promise.resolve(),
);
