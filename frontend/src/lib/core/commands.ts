/**
 * One thin function per native command the pages call, with the argument keys the shell decodes.
 * No logic lives here: a rejection (the command's message text) reaches the caller, and callers
 * test `isDesktopShell` before calling.
 */
import { invoke } from "./bridge";

export interface HotkeySpec {
  cmd: boolean;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  code: string;
}

export interface DesktopBanner {
  title: string;
  subtitle: string | null;
  body: string;
  group: string | null;
  id: string | null;
  path: string | null;
  surface: string | null;
}

// Agent.
export const enableAgent = (userId: string) => invoke<unknown>("enable_agent", { userId });
export const disableAgent = () => invoke<unknown>("disable_agent");
export const checkAgentStatus = () => invoke<unknown>("check_agent_status");
export const setAgentUserId = (userId: string) => invoke<unknown>("set_agent_user_id", { userId });

// Island and companion windows.
export const openAgentIsland = (hideMain = false) => invoke<unknown>("open_agent_island", { hideMain });
export const closeAgentIsland = () => invoke<unknown>("close_agent_island");
export const getAgentInitData = () => invoke<unknown>("get_agent_init_data");
export const recaptureContext = (screenshotOnly = false) =>
  invoke<unknown>("recapture_context", { screenshotOnly });
export const openCursorCompanion = () => invoke<unknown>("open_cursor_companion");
export const closeCursorCompanion = () => invoke<unknown>("close_cursor_companion");

// Permissions.
export const checkMacosPermissions = () => invoke<unknown>("check_macos_permissions");
export const requestMacosPermissions = () => invoke<unknown>("request_macos_permissions");
export const openScreenRecordingSettings = () => invoke<unknown>("open_screen_recording_settings");
export const openAccessibilitySettings = () => invoke<unknown>("open_accessibility_settings");

// Shortcuts.
export const setAgentHotkey = (spec: HotkeySpec) => invoke<unknown>("set_agent_hotkey", { spec });
export const setAdvanceKeybind = (spec: HotkeySpec) => invoke<unknown>("set_advance_keybind", { spec });

// Application.
export const restartApp = () => invoke<void>("restart_app");
export const revealAppBundle = () => invoke<void>("reveal_app_bundle");

// Session token.
export const getSessionToken = (url: string) => invoke<string | null>("get_session_token", { url });
export const storeSessionToken = (url: string, token: string) =>
  invoke<void>("store_session_token", { url, token });
export const clearSessionToken = (url: string) => invoke<void>("clear_session_token", { url });

// Desktop notifications.
export const showDesktopNotification = (banner: DesktopBanner) =>
  invoke<void>("show_desktop_notification", { ...banner });
export const withdrawDesktopNotifications = (group: string) =>
  invoke<void>("withdraw_desktop_notifications", { group });
export const withdrawDesktopNotificationsAbout = (surface: string, nested: boolean, before?: number) =>
  invoke<void>("withdraw_desktop_notifications_about", before === undefined ? { surface, nested } : { surface, nested, before });
export const takeOpenedDesktopNotification = () => invoke<string | null>("take_opened_desktop_notification");

// Local integrations.
export const getLocalIntegrationDevice = () => invoke<unknown>("get_local_integration_device");
export const discoverLocalCodingProjects = () => invoke<unknown>("discover_local_coding_projects");
export const triggerLocalIntegrationSync = (url: string) =>
  invoke<unknown>("trigger_local_integration_sync", { url });

// Plugin commands.
export const openUrl = (url: string) => invoke<void>("plugin:opener|open_url", { url });
export const pickFolder = () =>
  invoke<string | null>("plugin:dialog|open", { options: { directory: true, multiple: false } });
// Window commands act on the window that sends them.
export const setWindowTheme = (theme: "light" | "dark" | null) => invoke<void>("plugin:window|set_theme", { value: theme });
export const setBadgeCount = (count: number | null) => invoke<void>("plugin:window|set_badge_count", { value: count });
/** A user-started update check; the update framework shows its own windows. */
export const checkForUpdates = () => invoke<void>("plugin:update-bridge|check_for_updates");
