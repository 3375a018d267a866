/** The guide's real surroundings: the shell's commands and events and the guidance service. */
import { emit } from "../core/bridge";
import * as commands from "../core/commands";
import { displayForPoint } from "../guidance/capture";
import { captureContext } from "../guidance/context";
import { guideNext } from "../guidance/guide-next";
import { guidePack, guidePlan, guideSummary } from "../guidance/guide-service";
import { getAgentUserId, readCursorPosition, setGuidanceActive } from "../guidance/native";
import { refineTarget } from "../guidance/refine";
import { findAxTarget, findOcrTarget, type TargetSearches } from "../guidance/target";
import type { GuidanceDeps } from "./guidance";

const searches: TargetSearches = {
  findAxElement: commands.findAxElement,
  findOcrElement: commands.findOcrElement,
  pointerDisplay: async () => displayForPoint(await commands.availableMonitors(), await readCursorPosition()),
};

export function shellGuidanceDeps(onGoalAccepted: () => void): GuidanceDeps {
  return {
    now: () => Date.now(),
    uuid: () => crypto.randomUUID(),
    getAgentUserId,
    setGuidanceActive,
    captureContext: () => captureContext(commands.availableMonitors),
    monitors: commands.availableMonitors,
    guideNext,
    guidePlan,
    guidePack,
    guideSummary,
    findAxTarget: (label, model) => findAxTarget(label, model, searches),
    findOcrTarget: (label, jpeg, model) => findOcrTarget(label, jpeg, model, searches),
    refineTarget,
    openUrl: commands.openGuideUrl,
    openApp: commands.openApp,
    focusMainWindow: commands.focusMainWindow,
    closeCursorCompanion: commands.closeCursorCompanion,
    openAgentIsland: commands.summonAgentIsland,
    startAxObserver: commands.startAxObserver,
    axChangeSeq: commands.axChangeSeq,
    stopAxObserver: commands.stopAxObserver,
    emit,
    onGoalAccepted,
  };
}
