/** The help options the coach offers, and the goal it hands to the companion for one of them. */
import type { CoachOption, CoachSession } from "../../../lib/guidance/guide-service";

export interface HelpOption {
  id: string;
  label: string;
  goal: string;
}

const text = (value: unknown): string | null =>
  typeof value === "string" ? value : typeof value === "number" ? String(value) : null;

/** The options that can be shown: an id, a label and a goal each; anything else is left out. */
export function helpOptionsOf(list: readonly unknown[] | null | undefined): HelpOption[] {
  if (!Array.isArray(list)) return [];
  const options: HelpOption[] = [];
  for (const item of list) {
    if (!item || typeof item !== "object") continue;
    const { id, label, goal } = item as CoachOption;
    const [i, l, g] = [text(id), text(label), text(goal)];
    if (i !== null && l !== null && g !== null) options.push({ id: i, label: l, goal: g });
  }
  return options;
}

/**
 * The goal for the companion. Part-way through a checklist the companion is told so, so that it
 * helps with what is already on screen instead of starting over.
 */
export function handOverGoal(goal: string, session: CoachSession | null): string {
  if (!session?.goal) return goal;
  return (
    `${goal}\n\nContext: the user is part-way through "${session.goal}". ` +
    "The relevant object(s) already exist on screen - help them ADJUST or CONTINUE the current object; " +
    "do NOT create a new object or start over."
  );
}
