/**
 * The companion cursor's motion. Every 16 ms the pointer is read and the window is kept on the
 * monitor nearest to it (moved and sized only when that monitor changes); every animation frame
 * the cursor element moves towards its goal: the ghost target when there is one, else beside the
 * pointer. The element is moved directly, outside React's renders.
 */
import { useEffect, useRef, type RefObject } from "react";
import {
  availableMonitors,
  getCursorPosition,
  setWindowPosition,
  setWindowSize,
  type Monitor,
} from "../../lib/core/commands";
import { logicalRect } from "../../lib/guidance/capture";
import { repeatAfterSettle } from "../../lib/shared/repeat";
import { bubbleSides, motionStep, nearestMonitor, POINTER_OFFSET, type Point } from "../../lib/companion/geometry";

const POINTER_POLL_MS = 16;

export function useCompanionMotion(element: RefObject<HTMLElement | null>, ghost: Point | null): void {
  const ghostRef = useRef(ghost);
  ghostRef.current = ghost;

  useEffect(() => {
    let live = true;
    let pointer: Point | null = null;
    let shown: Point | null = null;
    let monitors: Monitor[] = [];
    let current: Monitor | null = null;
    let origin: Point = { x: 0, y: 0 };
    let frame = 0;

    const follow = async (global: Point) => {
      if (!monitors.length) {
        const listed = await availableMonitors().catch(() => null);
        monitors = Array.isArray(listed) ? listed : [];
      }
      const index = nearestMonitor(monitors, global);
      const monitor = monitors[index];
      if (!monitor) return;
      const same =
        current &&
        current.position.x === monitor.position.x &&
        current.position.y === monitor.position.y &&
        current.size.width === monitor.size.width &&
        current.size.height === monitor.size.height;
      if (same) return;
      current = monitor;
      const rect = logicalRect(monitor);
      origin = { x: rect.x, y: rect.y };
      await setWindowPosition(monitor.position.x, monitor.position.y, "Physical").catch(() => {});
      await setWindowSize(monitor.size.width, monitor.size.height, "Physical").catch(() => {});
    };

    const poll = async () => {
      const [x, y] = await getCursorPosition();
      if (typeof x === "number" && typeof y === "number") {
        await follow({ x, y });
        pointer = { x: x - origin.x, y: y - origin.y };
      }
    };

    const draw = () => {
      const node = element.current;
      const target = ghostRef.current;
      const goal = target ?? (pointer ? { x: pointer.x + POINTER_OFFSET.x, y: pointer.y + POINTER_OFFSET.y } : null);
      if (node && goal) {
        if (!shown || (target && !pointer)) shown = { ...goal };
        else shown = motionStep(shown, goal, target !== null);
        node.style.transform = `translate(${shown.x}px, ${shown.y}px)`;
        const sides = bubbleSides(shown, window.innerWidth, window.innerHeight, target);
        node.classList.toggle("bubble-left", sides.left);
        node.classList.toggle("bubble-up", sides.up);
        node.classList.toggle("at-target", sides.atTarget);
        node.dataset.x = String(Math.round(shown.x));
        node.dataset.y = String(Math.round(shown.y));
      }
      if (live) frame = requestAnimationFrame(draw);
    };

    const stopPolling = repeatAfterSettle(POINTER_POLL_MS, poll);
    frame = requestAnimationFrame(draw);
    return () => {
      live = false;
      stopPolling();
      cancelAnimationFrame(frame);
    };
  }, [element]);
}
