import { useState } from "react";
import { deployCompanion } from "../../../../lib/agent/handoff";
import { apiJson, apiPath } from "../../../../lib/core/api";
import { isMacDesktop } from "../../../../lib/core/bridge";
import { useSession } from "../../../../lib/session";
import { Button } from "../../../../ui/Button";

type Phase = "idle" | "deploying" | "sent";

async function requestHandoff(pursuitId: string, step: string, app: string) {
  try {
    return await apiJson<{ goal?: unknown; background?: unknown }>(apiPath`/api/pursuits/${pursuitId}/handoff`, {
      method: "POST",
      json: { step, app },
      redirectOn401: false,
    });
  } catch {
    return undefined;
  }
}

/** "Walk me through this": hands a step to the cursor companion, which guides the user on screen. */
export function HandsOn({ step, app, pursuitId }: { step: string; app: string; pursuitId?: string | null }) {
  const session = useSession();
  const [phase, setPhase] = useState<Phase>("idle");
  const [error, setError] = useState<string | null>(null);
  if (!isMacDesktop())
    return <p data-component="HandsOn">Open Orrivale on your Mac and Pelloch can walk you through this on screen.</p>;
  const userId = session.user?.id ?? null;
  const text = step.trim() || "this step";
  const go = async () => {
    if (!userId) return;
    setPhase("deploying");
    setError(null);
    try {
      const answer = pursuitId ? await requestHandoff(pursuitId, text, app) : undefined;
      const goal = typeof answer?.goal === "string" && answer.goal ? answer.goal : text;
      const background = typeof answer?.background === "string" ? answer.background : "";
      await deployCompanion({
        goal,
        background,
        userId,
        returnRoute: pursuitId ? `/pursuits/${encodeURIComponent(pursuitId)}` : undefined,
      });
      setPhase("sent");
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || "Could not take your screen");
      setPhase("idle");
    }
  };
  return (
    <span data-component="HandsOn" className="my-1 inline-flex flex-col gap-1">
      <Button
        size="sm"
        affordanceId="pursuit.hands-on.deploy"
        affordanceLabel={`Have Pelloch guide: ${text}`}
        disabled={phase !== "idle" || !userId}
        onClick={() => void go()}
      >
        {phase === "deploying"
          ? "Coming to your screen…"
          : phase === "sent"
            ? "On your screen"
            : "Walk me through this"}
      </Button>
      {error && <span role="alert">{error}</span>}
    </span>
  );
}
