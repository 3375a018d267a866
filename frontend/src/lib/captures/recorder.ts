/**
 * The voice note recorder's choices, apart from the microphone itself: which recording format to
 * ask for, and what to tell the person when the microphone cannot be reached.
 */

export const RECORDING_TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4", "audio/aac"] as const;
export const RECORDER_TICK_MS = 200;

/** The first format the recorder supports, or undefined for its own default. */
export function recordingType(isSupported: (type: string) => boolean): string | undefined {
  return RECORDING_TYPES.find((t) => isSupported(t));
}

export const RECORDER_TEXTS = {
  insecure: "Recording needs a secure connection (https or localhost).",
  unsupported: "This browser can't record audio.",
  denied: "Microphone access is off. Allow it for this app, then try again.",
  unreachable: "Couldn't reach a microphone. Check your input device and try again.",
  start: "Couldn't start recording. Try again.",
  during: "Recording stopped unexpectedly. Try again.",
  empty: "That take came back empty. Try again.",
} as const;

/** The message for a failed microphone request. */
export function microphoneError(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name;
  return name === "NotAllowedError" || name === "SecurityError" ? RECORDER_TEXTS.denied : RECORDER_TEXTS.unreachable;
}

/** The message when recording cannot even be tried here, or null when it can. */
export function recordingUnavailable(env: {
  secure: boolean;
  hasMediaDevices: boolean;
  hasRecorder: boolean;
}): string | null {
  if (env.hasMediaDevices && env.hasRecorder) return null;
  return env.secure ? RECORDER_TEXTS.unsupported : RECORDER_TEXTS.insecure;
}
