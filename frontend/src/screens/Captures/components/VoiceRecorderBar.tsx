import { useEffect, useRef, useState } from "react";
import { formatDuration } from "../../../lib/captures/compose";
import type { VoiceTake } from "../../../lib/captures/composer";
import {
  RECORDER_TEXTS,
  RECORDER_TICK_MS,
  microphoneError,
  recordingType,
  recordingUnavailable,
} from "../../../lib/captures/recorder";
import { Button } from "../../../ui/Button";

/**
 * Records a voice note from the moment it opens. Stop hands the take and its length on; Discard,
 * or leaving, stops the microphone and drops what was recorded.
 */
export function VoiceRecorderBar({ onDone, onDiscard }: { onDone: (take: VoiceTake) => void; onDiscard: () => void }) {
  const [error, setError] = useState<string | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [recording, setRecording] = useState(false);
  const recorder = useRef<MediaRecorder | null>(null);
  const keep = useRef(false);

  useEffect(() => {
    let stream: MediaStream | null = null;
    let alive = true;
    const chunks: Blob[] = [];
    let began = 0;
    let ticker = 0;
    const stopAll = () => {
      window.clearInterval(ticker);
      stream?.getTracks().forEach((track) => track.stop());
    };
    const unavailable = recordingUnavailable({
      secure: window.isSecureContext,
      hasMediaDevices: !!navigator.mediaDevices?.getUserMedia,
      hasRecorder: typeof MediaRecorder !== "undefined",
    });
    if (unavailable) {
      setError(unavailable);
      return;
    }
    navigator.mediaDevices.getUserMedia({ audio: true }).then(
      (granted) => {
        stream = granted;
        if (!alive) return stopAll();
        try {
          const type = recordingType((t) => MediaRecorder.isTypeSupported(t));
          const rec = new MediaRecorder(granted, type ? { mimeType: type } : undefined);
          rec.ondataavailable = (e) => {
            if (e.data.size) chunks.push(e.data);
          };
          rec.onerror = () => {
            stopAll();
            if (alive) setError(RECORDER_TEXTS.during);
          };
          rec.onstop = () => {
            stopAll();
            if (!alive || !keep.current) return;
            const blob = new Blob(chunks, { type: rec.mimeType || type || "audio/webm" });
            if (!blob.size) {
              setError(RECORDER_TEXTS.empty);
              setRecording(false);
              return;
            }
            onDone({ blob, durationMs: Date.now() - began });
          };
          rec.start(1000);
          began = Date.now();
          recorder.current = rec;
          setRecording(true);
          ticker = window.setInterval(() => setElapsed(Date.now() - began), RECORDER_TICK_MS);
        } catch {
          stopAll();
          setError(RECORDER_TEXTS.start);
        }
      },
      (failure: unknown) => {
        if (alive) setError(microphoneError(failure));
      },
    );
    return () => {
      alive = false;
      keep.current = false;
      if (recorder.current?.state === "recording") recorder.current.stop();
      stopAll();
    };
    // Starts once, when the bar opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <div
      data-component="VoiceRecorderBar"
      role="group"
      aria-label="Voice note"
      className="flex items-center gap-3 rounded-md border border-(--color-border-default) px-3 py-2"
    >
      {error ? (
        <p role="alert" className="type-body-sm flex-1">
          {error}
        </p>
      ) : (
        <p className="type-body-sm flex-1" aria-live="off">
          {recording ? `Recording ${formatDuration(elapsed)}` : "Starting the microphone…"}
        </p>
      )}
      {recording && !error && (
        <Button
          size="sm"
          onClick={() => {
            keep.current = true;
            recorder.current?.stop();
          }}
          affordanceId="captures.voice-stop"
        >
          Stop
        </Button>
      )}
      <Button size="sm" variant="ghost" onClick={onDiscard} affordanceId="captures.voice-discard">
        Discard
      </Button>
    </div>
  );
}
