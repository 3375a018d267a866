/**
 * One thin function per native command the pages call, with the argument keys the shell decodes
 * and the reply shapes it sends. No logic lives here: a rejection (the command's message text)
 * reaches the caller, and callers test `isDesktopShell` before calling.
 */
import { invoke } from "./bridge";

/** A key combination as the shell's shortcut commands take and return it. */
export interface HotkeySpec {
  cmd: boolean;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  /** A W3C key code name such as "Space" or "KeyK". */
  code: string;
}

export type ScreenshotStatus = "pending" | "captured" | "failed" | "permission_denied";

/** The island's opening context, taken once. */
export interface AgentInitData {
  user_id: string;
  selected_text: string;
  conversation_id: string | null;
  screenshot_base64: string | null;
  screenshot_status: ScreenshotStatus;
  source_url: string | null;
  page_text: string | null;
}

/** A fresh capture of the context; the text fields are left out of a screenshot-only capture. */
export interface RecapturedContext {
  screenshot_base64: string | null;
  screenshot_status: ScreenshotStatus;
  selected_text?: string;
  source_url?: string | null;
}

export interface PermissionStatus {
  accessibility: boolean;
  screen_recording: boolean;
  platform_supported: boolean;
}

export interface DeviceIdentity {
  /** A version 4 UUID. */
  installation_key: string;
  name: string;
  platform: string;
}

export interface CodingAgent {
  id: string;
  label: string;
  detected: boolean;
  project_count: number;
  /** RFC 3339 time of the newest transcript, if any. */
  last_session_at: string | null;
}

export interface CodingProject {
  directory: string;
  name: string;
  harnesses: string[];
  workspaces: string[];
  last_session_at: string | null;
  available_session_count: number;
  available_trace_bytes: number;
  remote: string | null;
}

export interface CodingDiscovery {
  agents: CodingAgent[];
  projects: CodingProject[];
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

/** An element found by the accessibility search: its box in global screen points. */
export type AxElementAnswer =
  | {
      ok: true;
      found: true;
      confidence: number;
      role: string;
      title: string;
      x: number;
      y: number;
      w: number;
      h: number;
    }
  | { ok: true; found: false; reason: string }
  | { ok: false; reason: string };

/** A line found by text recognition: its box in fractions of the image, origin top-left. */
export type OcrElementAnswer =
  | { ok: true; found: true; confidence: number; x: number; y: number; w: number; h: number }
  | { ok: true; found: false; reason: string }
  | { ok: false; reason: string };

// Screen guidance.
export const getCursorPosition = () => invoke<[number, number]>("get_cursor_position");
export const listInstalledApps = () => invoke<string[]>("list_installed_apps");
export const getActiveAppContext = () => invoke<Record<string, unknown>>("get_active_app_context");
export const getAgentUserId = () => invoke<string | null>("get_agent_user_id");
export const setGuidanceActive = (active: boolean) => invoke<null>("set_guidance_active", { active });
export const findAxElement = (target: string) => invoke<AxElementAnswer>("find_ax_element", { target });
export const findOcrElement = (target: string, imageBase64: string) =>
  invoke<OcrElementAnswer>("find_ocr_element", { target, imageBase64 });

// Agent.
export const enableAgent = (userId: string) => invoke<null>("enable_agent", { userId });
export const disableAgent = () => invoke<null>("disable_agent");
/** Whether the agent is enabled. */
export const checkAgentStatus = () => invoke<boolean>("check_agent_status");
export const setAgentUserId = (userId: string) => invoke<null>("set_agent_user_id", { userId });

// Island and companion windows.
export const openAgentIsland = (hideMain = false) => invoke<null>("open_agent_island", { hideMain });
export const closeAgentIsland = () => invoke<null>("close_agent_island");
export const getAgentInitData = () => invoke<AgentInitData | null>("get_agent_init_data");
export const recaptureContext = (screenshotOnly = false) =>
  invoke<RecapturedContext>("recapture_context", { screenshotOnly });
export const openCursorCompanion = () => invoke<null>("open_cursor_companion");
export const closeCursorCompanion = () => invoke<null>("close_cursor_companion");
export const refreshOsCursor = () => invoke<null>("refresh_os_cursor");
/** Opens the island as a summon does (no arguments: the main window is hidden). */
export const summonAgentIsland = () => invoke<null>("open_agent_island");

// The companion's guidance.
export const companionReady = () => invoke<null>("companion_ready");
export const cmdOptionHeld = () => invoke<boolean>("cmd_option_held");
export const startAxObserver = () => invoke<null>("start_ax_observer");
export const stopAxObserver = () => invoke<null>("stop_ax_observer");
export const axChangeSeq = () => invoke<number>("ax_change_seq");
/** The shell's own opener for a guidance step: http and https only. */
export const openGuideUrl = (url: string) => invoke<null>("open_url", { url });
export const openApp = (name: string) => invoke<null>("open_app", { name });
export const focusMainWindow = () => invoke<null>("focus_main_window");
/** The place of a Ctrl+Shift hold that opened the companion, in global points; taken once. */
export const takeCoachStuck = () => invoke<{ x: number; y: number } | null>("take_coach_stuck");
export const ctrlShiftHeld = () => invoke<boolean>("ctrl_shift_held");

// Permissions.
export const checkMacosPermissions = () => invoke<PermissionStatus>("check_macos_permissions");
export const requestMacosPermissions = () => invoke<null>("request_macos_permissions");
export const openScreenRecordingSettings = () => invoke<null>("open_screen_recording_settings");
export const openAccessibilitySettings = () => invoke<null>("open_accessibility_settings");

// Shortcuts: each answers the combination now in force.
export const setAgentHotkey = (spec: HotkeySpec) => invoke<HotkeySpec>("set_agent_hotkey", { spec });
export const setAdvanceKeybind = (spec: HotkeySpec) => invoke<HotkeySpec>("set_advance_keybind", { spec });

// Application.
export const restartApp = () => invoke<void>("restart_app");
/** Answers the path that was revealed. */
export const revealAppBundle = () => invoke<string>("reveal_app_bundle");

// Session token.
export const getSessionToken = (url: string) => invoke<string | null>("get_session_token", { url });
export const storeSessionToken = (url: string, token: string) => invoke<null>("store_session_token", { url, token });
export const clearSessionToken = (url: string) => invoke<null>("clear_session_token", { url });

// Desktop notifications.
export const showDesktopNotification = (banner: DesktopBanner) =>
  invoke<null>("show_desktop_notification", { ...banner });
export const withdrawDesktopNotifications = (group: string) =>
  invoke<null>("withdraw_desktop_notifications", { group });
export const withdrawDesktopNotificationsAbout = (surface: string, nested: boolean, before?: number) =>
  invoke<null>(
    "withdraw_desktop_notifications_about",
    before === undefined ? { surface, nested } : { surface, nested, before },
  );
/** The path of the banner the user opened, taken once. */
export const takeOpenedDesktopNotification = () => invoke<string | null>("take_opened_desktop_notification");

// Local integrations.
export const getLocalIntegrationDevice = () => invoke<DeviceIdentity>("get_local_integration_device");
export const discoverLocalCodingProjects = () => invoke<CodingDiscovery>("discover_local_coding_projects");
/** Starts a sync pass and answers at once; the pass runs on its own. */
export const triggerLocalIntegrationSync = (url: string) => invoke<null>("trigger_local_integration_sync", { url });

// Plugin commands.
export const openUrl = (url: string) => invoke<null>("plugin:opener|open_url", { url });
/** The chosen folder, or null when the user cancelled; the dialog shows `title` when given. */
export const pickFolder = (title?: string) =>
  invoke<string | null>("plugin:dialog|open", {
    options: title === undefined ? { directory: true, multiple: false } : { directory: true, multiple: false, title },
  });
/** A user-started update check; the update framework shows its own windows. */
export const checkForUpdates = () => invoke<null>("plugin:update-bridge|check_for_updates");

// Window commands. The shell applies each to the window that sends it, never to another one.
export type Units = "Logical" | "Physical";

export interface Monitor {
  name?: string | null;
  position: { x: number; y: number };
  size: { width: number; height: number };
  scaleFactor?: number | null;
}

export const setWindowTheme = (theme: "light" | "dark" | null) =>
  invoke<null>("plugin:window|set_theme", { value: theme });
export const setBadgeCount = (count: number | null) => invoke<null>("plugin:window|set_badge_count", { value: count });
export const closeWindow = () => invoke<null>("plugin:window|close");
export const hideWindow = () => invoke<null>("plugin:window|hide");
export const focusWindow = () => invoke<null>("plugin:window|set_focus");
export const setWindowPosition = (x: number, y: number, units: Units = "Logical") =>
  invoke<null>("plugin:window|set_position", { value: { type: units, x, y } });
export const setWindowSize = (width: number, height: number, units: Units = "Logical") =>
  invoke<null>("plugin:window|set_size", { value: { type: units, width, height } });
/** With true, pointer events pass through the window to whatever lies below it. */
export const setIgnoreCursorEvents = (ignore: boolean) =>
  invoke<null>("plugin:window|set_ignore_cursor_events", { value: ignore });
/** The calling window's top-left corner in physical pixels. */
export const windowOuterPosition = () => invoke<{ x: number; y: number }>("plugin:window|outer_position");
export const windowScaleFactor = () => invoke<number>("plugin:window|scale_factor");
/** Every monitor: its top-left corner and size in physical pixels, and its scale factor. */
export const availableMonitors = () => invoke<Monitor[]>("plugin:window|available_monitors");
/** Starts moving the window with the pointer; call it from a primary-button press. */
export const startDragging = () => invoke<null>("plugin:window|start_dragging");
