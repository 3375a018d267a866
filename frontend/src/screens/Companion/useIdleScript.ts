/**
 * What the companion says while no goal runs: the greeting, or the scripted walkthrough left in
 * storage, typed into the bubble one character at a time. `stopped` ends either at once.
 */
import { usesCommandKey } from "../../lib/core/platform-keys";
import { useEffect, useState, type RefObject } from "react";
import { emit } from "../../lib/core/bridge";
import { storageRemove } from "../../lib/core/safe-storage";
import { readWalkthrough } from "../../lib/companion/seeds";
import type { Point } from "../../lib/companion/geometry";
import { WALKTHROUGH_STEPS } from "../../lib/keys/storage-keys";

/** The companion's first words; the chord is the one the user really holds on this platform. */
export function greetingLines(commandKey: boolean = usesCommandKey()): readonly string[] {
  return ["Hi, I'm Pelloch :)", `Press ${commandKey ? "CMD + Option" : "Super + Alt"} to ask for assistance`];
}

export interface IdleLine {
  text: string;
  highlighted: boolean;
  /** Where a walkthrough step flies the companion (page pixels). */
  point: Point | null;
}

const EMPTY: IdleLine = { text: "", highlighted: false, point: null };

class Stopped extends Error {}

/** `userActions` counts the shell's user actions, for steps that wait for a click. */
export function useIdleScript(stopped: boolean, userActions: RefObject<number>): IdleLine {
  const [line, setLine] = useState<IdleLine>(EMPTY);

  useEffect(() => {
    if (stopped) {
      setLine(EMPTY);
      return;
    }
    let live = true;
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const sleep = (ms: number) =>
      new Promise<void>((resolve, reject) => {
        if (!live) return reject(new Stopped());
        const timer = setTimeout(() => {
          timers.delete(timer);
          if (live) resolve();
          else reject(new Stopped());
        }, ms);
        timers.add(timer);
      });
    let point: Point | null = null;
    const show = (text: string, highlighted = false) => {
      if (live) setLine({ text, highlighted, point });
    };
    const type = async (text: string, perCharMs: number) => {
      for (let i = 1; i <= text.length; i++) {
        show(text.slice(0, i));
        await sleep(perCharMs);
      }
    };
    const finishLine = async (text: string, holdMs: number, highlightMs: number, pauseMs: number) => {
      await sleep(holdMs);
      show(text, true);
      await sleep(highlightMs);
      show("");
      await sleep(pauseMs);
    };

    const greeting = async () => {
      await sleep(450);
      const lines = greetingLines();
      for (const [index, text] of lines.entries()) {
        await type(text, 48);
        await finishLine(text, index === lines.length - 1 ? 2_500 : 1_500, 650, 350);
      }
    };

    const walkthrough = async (steps: NonNullable<ReturnType<typeof readWalkthrough>>) => {
      await sleep(350);
      for (const step of steps) {
        void emit("walkthrough_click", step.clickBefore ?? null).catch(() => {});
        await sleep(280);
        point = { x: step.x, y: step.y };
        show("");
        await sleep(320);
        await type(step.text, 40);
        if (step.awaitClick) {
          const seen = userActions.current ?? 0;
          for (let waited = 0; waited < 12_000 && (userActions.current ?? 0) === seen; waited += 120) await sleep(120);
        } else {
          await sleep(1_500);
        }
        show(step.text, true);
        await sleep(450);
        show("");
        await sleep(260);
      }
      storageRemove(WALKTHROUGH_STEPS);
      point = null;
      show("");
    };

    const steps = readWalkthrough();
    void (steps ? walkthrough(steps) : greeting()).catch((error) => {
      if (!(error instanceof Stopped)) console.warn("[Companion] idle script failed:", error);
    });
    return () => {
      live = false;
      for (const timer of timers) clearTimeout(timer);
      setLine(EMPTY);
    };
  }, [stopped, userActions]);

  return line;
}
