/**
 * The coach overlay's state: the ghost arrow opened by a Ctrl+Shift hold with its help options,
 * the hand-over of a chosen option to the companion's guidance, the dock shown beside the target
 * while that guidance runs, and the window's pointer pass-through.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { emit, listen } from "../../../lib/core/bridge";
import {
  ctrlShiftHeld,
  focusWindow,
  getCursorPosition,
  openCursorCompanion,
  setIgnoreCursorEvents,
  takeCoachStuck,
  windowOuterPosition,
  windowScaleFactor,
} from "../../../lib/core/commands";
import { storageSet } from "../../../lib/core/safe-storage";
import { repeatAfterSettle } from "../../../lib/shared/repeat";
import { signaturesUnchanged } from "../../../lib/guidance/capture";
import { captureContext } from "../../../lib/guidance/context";
import {
  coachHelpOptions,
  coachPredict,
  loadCoachSession,
  saveCoachSession,
} from "../../../lib/guidance/guide-service";
import { getAgentUserId } from "../../../lib/guidance/native";
import { normalizeRegion, type Region } from "../../../lib/guidance/region";
import { passThroughSwitch, pointHitsAreas } from "../../Island/useClickThrough";
import { handOverGoal, helpOptionsOf, type HelpOption } from "./options";
import { COACH_DEPLOY_KEY } from "../../../lib/keys/storage-keys";

export const DOCK_DELAY_MS = 2_000;
export const DEPLOY_DELAY_MS = 400;
export const HANDOVER_FALLBACK_MS = 9_000;
export const LAUNCH_MS = 380;
export const CLOSE_MS = 200;
export const POINTER_CHECK_MS = 60;
const CORRECT_FOCUS_MS = 60;
const HIT_AREAS = [".coach-menu", ".coach-toolbar", ".coach-input", ".coach-correct"];

export interface Point {
  x: number;
  y: number;
}

export interface CoachOverlayState {
  ghost: Point | null;
  active: boolean;
  closing: boolean;
  launching: boolean;
  options: HelpOption[];
  loading: boolean;
  deployingLabel: string | null;
  dockVisible: boolean;
  anchorRegion: Region | null;
  correcting: boolean;
}

const clamp01 = (n: number) => Math.min(1, Math.max(0, n));
const isPoint = (value: unknown): value is Point =>
  !!value && typeof value === "object" && Number.isFinite((value as Point).x) && Number.isFinite((value as Point).y);

/** The window's top-left corner in logical points; the corner comes in physical pixels. */
async function windowOrigin(): Promise<Point> {
  const [outer, scale] = await Promise.all([windowOuterPosition(), windowScaleFactor()]);
  const factor = scale > 0 ? scale : 1;
  return { x: outer.x / factor, y: outer.y / factor };
}

function shownOptionAt(x: number, y: number): HTMLElement | null {
  for (const button of document.querySelectorAll<HTMLElement>(".coach-option")) {
    const style = getComputedStyle(button);
    if (style.visibility === "hidden" || style.display === "none") continue;
    const box = button.getBoundingClientRect();
    if (box.width > 0 && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) return button;
  }
  return null;
}

export function useCoachOverlay() {
  const [ghost, setGhost] = useState<Point | null>(null);
  const [active, setActive] = useState(false);
  const [closing, setClosing] = useState(false);
  const [launching, setLaunching] = useState(false);
  const [options, setOptions] = useState<HelpOption[]>([]);
  const [loading, setLoading] = useState(false);
  const [deployingLabel, setDeployingLabel] = useState<string | null>(null);
  const [dockVisible, setDockVisible] = useState(false);
  const [anchorRegion, setAnchorRegion] = useState<Region | null>(null);
  const [correcting, setCorrecting] = useState(false);
  const [correctionText, setCorrectionText] = useState("");
  const [customText, setCustomText] = useState("");

  const generation = useRef(0);
  const activeRef = useRef(false);
  const peek = useRef(false);
  const anchor = useRef<Point | null>(null);
  const origin = useRef<Point>({ x: 0, y: 0 });
  const deployInFlight = useRef(false);
  const deployed = useRef(false);
  const shown = useRef({ ghost: false, dock: false, correcting: false });
  shown.current = { ghost: ghost !== null, dock: dockVisible, correcting };
  const sessionId = useRef(crypto.randomUUID());
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const dockTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const stopReady = useRef<(() => void) | null>(null);
  const correctInput = useRef<HTMLInputElement | null>(null);
  const lastControls = useRef(false);

  const later = useCallback((ms: number, fn: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      fn();
    }, ms);
    timers.current.add(timer);
    return timer;
  }, []);

  const setActiveBoth = (value: boolean) => {
    activeRef.current = value;
    setActive(value);
  };

  const hideDock = () => {
    clearTimeout(dockTimer.current);
    setDockVisible(false);
  };

  const loadOptions = useCallback(async (mine: number, at: Point) => {
    const session = loadCoachSession();
    const cached = helpOptionsOf(session?.options);
    setOptions(cached);
    setLoading(cached.length === 0);
    const context = await captureContext();
    if (generation.current !== mine) return;
    if (cached.length > 0 && session?.sig && context && signaturesUnchanged(session.sig, context.signature)) {
      setLoading(false);
      return;
    }
    const userId = await getAgentUserId();
    if (generation.current !== mine) return;
    if (userId && context) {
      const asked = {
        ...context,
        cursor: { x: clamp01(at.x / window.innerWidth), y: clamp01(at.y / window.innerHeight) },
      };
      if (session) {
        const answer = helpOptionsOf(
          await coachHelpOptions(session.goal, session.steps ?? [], null, asked, userId, sessionId.current),
        );
        if (generation.current !== mine) return;
        if (answer.length > 0) {
          setOptions(answer);
          const { at: _savedAt, ...kept } = session;
          saveCoachSession({ ...kept, options: answer, sig: context.signature });
        }
      } else {
        const answer = helpOptionsOf(await coachPredict(asked, userId, sessionId.current));
        if (generation.current !== mine) return;
        if (answer.length > 0) setOptions(answer);
      }
    }
    if (generation.current === mine) setLoading(false);
  }, []);

  const openGhost = useCallback(
    async (at: Point) => {
      const mine = ++generation.current;
      clearTimeout(closeTimer.current);
      anchor.current = at;
      try {
        origin.current = await windowOrigin();
      } catch {
        /* the last known origin stays */
      }
      if (generation.current !== mine) return;
      const place = { x: at.x - origin.current.x, y: at.y - origin.current.y };
      peek.current = true;
      setClosing(false);
      setLaunching(false);
      setDeployingLabel(null);
      setCustomText("");
      setGhost(place);
      setActiveBoth(true);
      void emit("ghost-cursor-active", true).catch(() => {});
      hideDock();
      await loadOptions(mine, place);
    },
    [loadOptions],
  );

  const closeGhost = useCallback(() => {
    generation.current++;
    peek.current = false;
    setActiveBoth(false);
    void emit("ghost-cursor-active", false).catch(() => {});
    setLoading(false);
    setClosing(true);
    clearTimeout(closeTimer.current);
    closeTimer.current = later(CLOSE_MS, () => {
      setGhost(null);
      setOptions([]);
      setClosing(false);
    });
  }, [later]);

  const launch = useCallback(() => {
    setLaunching(true);
    later(LAUNCH_MS, () => {
      setLaunching(false);
      setDeployingLabel(null);
      setGhost(null);
      setOptions([]);
      deployInFlight.current = false;
    });
  }, [later]);

  const handOver = useCallback(
    async (goal: string, label: string) => {
      if (!goal.trim() || deployInFlight.current) return;
      deployInFlight.current = true;
      storageSet(COACH_DEPLOY_KEY, String(Date.now()));
      generation.current++;
      peek.current = false;
      setActiveBoth(false);
      setLoading(false);
      setDeployingLabel(label || goal);
      deployed.current = true;
      hideDock();
      const sent = handOverGoal(goal, loadCoachSession());
      await openCursorCompanion().catch(() => {});
      stopReady.current?.();
      stopReady.current = null;
      let fallback: ReturnType<typeof setTimeout> | undefined = undefined;
      let answered = false;
      const stop = await listen("companion-ready", () => {
        if (answered) return;
        answered = true;
        clearTimeout(fallback);
        stopReady.current?.();
        stopReady.current = null;
        launch();
        later(DEPLOY_DELAY_MS, () => void emit("companion-deploy").catch(() => {}));
      }).catch(() => null);
      if (answered) stop?.();
      else stopReady.current = stop;
      fallback = later(HANDOVER_FALLBACK_MS, () => {
        if (answered) return;
        answered = true;
        stopReady.current?.();
        stopReady.current = null;
        launch();
      });
      void emit("companion-new-goal", sent).catch(() => {});
    },
    [later, launch],
  );

  const chooseOption = useCallback((option: HelpOption) => void handOver(option.goal, option.label), [handOver]);
  const sendCustom = useCallback(() => void handOver(customText, customText.trim()), [handOver, customText]);

  const nextStep = useCallback(() => {
    hideDock();
    void emit("companion-advance").catch(() => {});
  }, []);

  const openCorrection = useCallback(() => {
    setCorrecting(true);
    setCorrectionText("");
    void focusWindow().catch(() => {});
    later(CORRECT_FOCUS_MS, () => correctInput.current?.focus());
  }, [later]);

  const sendCorrection = useCallback(() => {
    const hint = correctionText.trim();
    if (!hint) return;
    void emit("companion-correct", hint).catch(() => {});
    setCorrecting(false);
    setCorrectionText("");
  }, [correctionText]);

  const cancelCorrection = useCallback(() => {
    setCorrecting(false);
    setCorrectionText("");
  }, []);

  const dismiss = useCallback(() => {
    deployed.current = false;
    hideDock();
    setCorrecting(false);
    setCorrectionText("");
  }, []);

  // A hold that opened this window left its place behind; a hold once the window is open comes
  // as an event.
  useEffect(() => {
    let live = true;
    void (async () => {
      let at: unknown;
      try {
        at = await takeCoachStuck();
      } catch {
        return;
      }
      if (!live || !isPoint(at)) return;
      // A failed check counts as held: the hold is what opened the window.
      const held = await ctrlShiftHeld().catch(() => true);
      if (live && held) void openGhost(at);
    })();
    const stopStuck = listen<Point>("coach-stuck", ({ payload }) => {
      if (isPoint(payload)) void openGhost({ x: payload.x, y: payload.y });
    }).catch(() => () => {});
    const stopStep = listen("companion-step", () => {
      if (!deployed.current) return;
      hideDock();
      dockTimer.current = setTimeout(() => {
        if (deployed.current) setDockVisible(true);
      }, DOCK_DELAY_MS);
    }).catch(() => () => {});
    const stopAnchor = listen("companion-anchor", ({ payload }) => {
      setAnchorRegion(normalizeRegion(payload) ?? null);
    }).catch(() => () => {});
    const owned = timers.current;
    return () => {
      live = false;
      for (const stop of [stopStuck, stopStep, stopAnchor]) void stop.then((off) => off());
      stopReady.current?.();
      owned.forEach(clearTimeout);
      clearTimeout(dockTimer.current);
      clearTimeout(closeTimer.current);
    };
  }, [openGhost]);

  // The companion fades its bubble while the dock stands beside the target.
  const controls = dockVisible && anchorRegion !== null;
  useEffect(() => {
    if (controls === lastControls.current) return;
    lastControls.current = controls;
    void emit("companion-controls", controls).catch(() => {});
  }, [controls]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && activeRef.current) closeGhost();
    };
    // A right-click on an option chooses it (the button handles that); anywhere else it does nothing.
    const onContextMenu = (event: MouseEvent) => event.preventDefault();
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("contextmenu", onContextMenu);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("contextmenu", onContextMenu);
    };
  }, [closeGhost]);

  // Every 60 ms: the pointer, the window's corner, the release of a peek hold, and whether the
  // window takes the pointer (only over the overlay's visible controls).
  useEffect(() => {
    const passThrough = passThroughSwitch();
    const stop = repeatAfterSettle(POINTER_CHECK_MS, async (live) => {
      const [[cx, cy], corner] = await Promise.all([getCursorPosition(), windowOrigin()]);
      if (corner.x !== origin.current.x || corner.y !== origin.current.y) {
        origin.current = corner;
        const at = anchor.current;
        if (at && activeRef.current) setGhost({ x: at.x - corner.x, y: at.y - corner.y });
      }
      const x = cx - corner.x;
      const y = cy - corner.y;
      if (activeRef.current && peek.current) {
        const held = await ctrlShiftHeld().catch(() => false);
        if (live() && !held && peek.current && activeRef.current) {
          peek.current = false;
          const option = shownOptionAt(x, y);
          if (option) option.click();
          else closeGhost();
        }
      }
      const { ghost: g, dock, correcting: c } = shown.current;
      const ignore = !((g || dock || c) && pointHitsAreas(x, y, HIT_AREAS));
      if (live()) await passThrough(ignore);
    });
    return () => {
      stop();
      void setIgnoreCursorEvents(true).catch(() => {});
    };
  }, [closeGhost]);

  const state: CoachOverlayState = {
    ghost,
    active,
    closing,
    launching,
    options,
    loading,
    deployingLabel,
    dockVisible,
    anchorRegion,
    correcting,
  };
  return {
    state,
    customText,
    setCustomText,
    correctionText,
    setCorrectionText,
    correctInput,
    chooseOption,
    sendCustom,
    nextStep,
    openCorrection,
    sendCorrection,
    cancelCorrection,
    dismiss,
    closeGhost,
  };
}

export type CoachOverlayModel = ReturnType<typeof useCoachOverlay>;
