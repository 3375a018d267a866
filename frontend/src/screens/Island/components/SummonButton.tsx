import { useEffect, useState } from "react";
import {
  PREPARING_TEXT_MS as TEXT_MS,
  PREPARING_TEXTS as SUMMONING_TEXTS,
} from "../../../lib/guidance/preparing-texts";

/** Hands the proposed goal to the cursor companion, with what the hand-off is doing meanwhile. */
export function SummonButton({
  summoning,
  companionReady,
  onSummon,
}: {
  summoning: boolean;
  companionReady: boolean;
  onSummon: () => void;
}) {
  const [step, setStep] = useState(0);
  useEffect(() => {
    if (!summoning) {
      setStep(0);
      return;
    }
    const timer = setInterval(() => setStep((s) => (s + 1) % SUMMONING_TEXTS.length), TEXT_MS);
    return () => clearInterval(timer);
  }, [summoning]);

  const title = companionReady
    ? "Deploying cursor…"
    : summoning
      ? `${SUMMONING_TEXTS[step]}…`
      : "Summon Cursor Pelloch";
  return (
    <button
      type="button"
      className="island-summon"
      disabled={summoning}
      onClick={onSummon}
      data-affordance-id="summon-cursor-pelloch"
      data-affordance-label="Summon Cursor Pelloch"
      data-affordance-action="click"
    >
      <span className="island-summon-title">{title}</span>
      {!summoning && <span className="island-summon-sub">I'll guide you step-by-step</span>}
    </button>
  );
}
