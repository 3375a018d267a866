/**
 * The versions of a taken-up path side by side: the author's original and each reader's cut, how
 * each is named, what it changed, and which follow button it offers.
 */
import { possessive } from "./read-along";
import type { Cut, CutsView, PersonRef } from "./records";

export type CutChoice = { kind: "original" } | { kind: "cut"; cut: Cut };

const nameOf = (user: PersonRef | undefined) => user?.display_name || user?.username || "";

/** A chip's words: "The original", "Your cut · <date>", "<name>'s cut" or "A reader's cut". */
export function cutChipLabel(choice: CutChoice, date: (at: string) => string): string {
  if (choice.kind === "original") return "The original";
  const { cut } = choice;
  if (cut.is_you) return `Your cut · ${date(cut.at)}`;
  const name = nameOf(cut.user);
  return name ? `${possessive(name)} cut` : "A reader's cut";
}

/** "+2 −1 ~3", leaving out the counts that are zero. */
export function changeCounts(cut: Pick<Cut, "added" | "removed" | "changed">): string {
  return [cut.added ? `+${cut.added}` : "", cut.removed ? `−${cut.removed}` : "", cut.changed ? `~${cut.changed}` : ""]
    .filter(Boolean)
    .join(" ");
}

/** The line under the chips for the chosen version. */
export function cutCaption(view: CutsView, choice: CutChoice, date: (at: string) => string): string {
  const author = nameOf(view.original.author) || "its author";
  if (choice.kind === "original") return `The plan ${author} published, before anyone made it their own.`;
  const current = choice.cut.is_current ? ", the plan you are walking" : "";
  return `${cutChipLabel(choice, date)}${current} against the plan ${author} published.`;
}

/** The chosen version is the one the reader walks: the current cut, or the original when none is. */
export const isCurrentChoice = (view: CutsView, choice: CutChoice) =>
  choice.kind === "cut" ? choice.cut.is_current : !view.cuts.some((c) => c.is_current);

/** The follow button's words, or null when the version has nothing to read or is already walked. */
export function followLabel(view: CutsView, choice: CutChoice): string | null {
  const rows = choice.kind === "cut" ? choice.cut.diff.length : view.original.lines.length;
  if (rows === 0 || isCurrentChoice(view, choice)) return null;
  if (choice.kind === "original") return "Follow the original";
  return choice.cut.is_you ? "Go back to this" : "Follow this cut";
}
