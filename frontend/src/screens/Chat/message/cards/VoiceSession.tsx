/**
 * A live voice conversation inside an assistant reply: start it, hear the assistant and talk
 * back, with captions paced to the audio; an ended session shows what was said. Where the page
 * has no WebRTC the start fails with the usual text.
 */
import { useEffect, useRef, useState } from "react";
import { apiJson } from "../../../../lib/core/api";
import { apiPath } from "../../../../lib/core/api-path";
import { isRecord } from "../../../../lib/shared/json-record";
import { reportVoiceCall, startVoiceCall, START_FAILED, type RunningCall } from "../../../../lib/voice/connection";
import { meterBars, METER_FFT_SIZE, reportContinues } from "../../../../lib/voice/voice-call";
import { Button } from "../../../../ui/Button";
import { CardFrame } from "./CardFrame";

type Status = "idle" | "connecting" | "live" | "ended" | "error";

const STATUS_TEXT: Record<Exclude<Status, "error">, string> = {
  idle: "Live voice conversation",
  connecting: "Connecting…",
  live: "Listening - just talk",
  ended: "Conversation ended",
};

/** Seven bars of the assistant's voice, drawn only while the call is live. */
function LevelMeter({ stream }: { stream: MediaStream }) {
  const [bars, setBars] = useState<number[]>(() => meterBars([]));
  useEffect(() => {
    if (typeof AudioContext === "undefined") return;
    const audio = new AudioContext();
    const analyser = audio.createAnalyser();
    analyser.fftSize = METER_FFT_SIZE;
    try {
      audio.createMediaStreamSource(stream).connect(analyser);
    } catch {
      // A stream without audio has nothing to measure.
      void audio.close();
      return;
    }
    const bins = new Uint8Array(analyser.frequencyBinCount);
    let frame = 0;
    const draw = () => {
      analyser.getByteFrequencyData(bins);
      setBars(meterBars(bins));
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame);
      void audio.close();
    };
  }, [stream]);
  return (
    <div data-part="voice-level" aria-hidden="true" className="flex h-5 items-end gap-0.5">
      {bars.map((level, i) => (
        <span
          key={i}
          className="w-1 rounded-sm bg-(--color-text-secondary)"
          style={{ height: `${Math.max(10, Math.round(level * 100))}%` }}
        />
      ))}
    </div>
  );
}

export function VoiceSession({
  sessionId,
  label = "Voice session",
  conversationId = null,
}: {
  sessionId: string;
  label?: string;
  conversationId?: string | null;
}) {
  const [status, setStatus] = useState<Status>("idle");
  const [error, setError] = useState<string | null>(null);
  const [caption, setCaption] = useState("");
  const [lines, setLines] = useState<string[]>([]);
  const [expanded, setExpanded] = useState(false);
  const running = useRef<RunningCall | null>(null);
  const player = useRef<HTMLAudioElement>(null);
  const [remote, setRemote] = useState<MediaStream | null>(null);
  const reports = useRef(0);

  useEffect(() => {
    const stop = new AbortController();
    apiJson<unknown>(apiPath`/api/pelloch/voice-sessions/${sessionId}`, {
      signal: stop.signal,
      redirectOn401: false,
    }).then(
      (answer) => {
        if (!isRecord(answer) || answer.ended !== true) return;
        const transcript = typeof answer.transcript === "string" ? answer.transcript : "";
        setLines(transcript.split("\n").filter((l) => l.trim()));
        setStatus("ended");
      },
      () => undefined,
    );
    // Leaving the page ends the call, so its report still goes out (it is sent with keepalive).
    const leave = () => running.current?.end();
    window.addEventListener("pagehide", leave);
    return () => {
      stop.abort();
      window.removeEventListener("pagehide", leave);
      running.current?.end();
    };
  }, [sessionId]);

  const announce = (state: "started" | "ended", continuation = false) => {
    if (!conversationId) return;
    window.dispatchEvent(
      new CustomEvent("pelloch:voice-call", {
        detail: { conversation_id: conversationId, status: state, continuation },
      }),
    );
  };

  const start = async () => {
    setStatus("connecting");
    setError(null);
    setCaption("");
    announce("started");
    try {
      running.current = await startVoiceCall(sessionId, {
        onLive: () => setStatus("live"),
        onCaption: setCaption,
        onLine: (line) => setLines((l) => [...l, line]),
        onRemoteStream: (stream) => {
          if (player.current) player.current.srcObject = stream;
          setRemote(stream);
        },
        onEnd: (reason, call) => {
          running.current = null;
          if (player.current) player.current.srcObject = null;
          setRemote(null);
          if (call) reportVoiceCall(sessionId, call, conversationId);
          const continues = !!call && reportContinues(call.lines.length > 0, !!conversationId, reports.current++ === 0);
          announce("ended", continues);
          if (reason) {
            setError(reason);
            setStatus("error");
          } else setStatus("ended");
        },
      });
    } catch (failure) {
      announce("ended");
      setError(failure instanceof Error && failure.message.trim() ? failure.message : START_FAILED);
      setStatus("error");
    }
  };

  const shownLines = expanded ? lines : lines.slice(-2);
  return (
    <CardFrame component="VoiceSession" data-status={status}>
      <p className="font-semibold">{label}</p>
      <p role="status" className="type-label-sm">
        {status === "error" ? error || "Something went wrong" : STATUS_TEXT[status]}
      </p>
      <audio ref={player} autoPlay hidden />
      {status === "live" && remote && <LevelMeter stream={remote} />}
      {status === "live" && caption && <p className="type-body-sm">{caption}</p>}
      {shownLines.length > 0 && (
        <ul className="flex flex-col gap-1">
          {shownLines.map((line, i) => (
            <li key={i} className={`type-body-sm ${line.startsWith("Them: ") ? "italic" : ""}`}>
              {line}
            </li>
          ))}
        </ul>
      )}
      <div className="flex flex-wrap gap-2">
        {(status === "idle" || status === "error") && (
          <Button size="sm" onClick={() => void start()}>
            {status === "error" ? "Talk again" : "Start talking"}
          </Button>
        )}
        {status === "live" && (
          <Button size="sm" variant="secondary" onClick={() => running.current?.end()}>
            End
          </Button>
        )}
        {lines.length > 2 && (
          <Button size="sm" variant="ghost" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
            {expanded ? "Hide the full transcript" : "Show the full transcript"}
          </Button>
        )}
      </div>
    </CardFrame>
  );
}
