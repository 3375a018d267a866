/** Small builders of path records for the unit tests: a milestone, a lesson, an opening lesson. */
import type { Checkpoint, Milestone } from "./records";

export const milestone = (order: number, status: string): Milestone => ({
  id: `m${order}`,
  title: `Milestone ${order}`,
  summary: `Summary ${order}`,
  status,
  order_index: order,
});

export const lesson = (id: string, batch: number, order: number, fields: Partial<Checkpoint> = {}): Checkpoint => ({
  id,
  kind: "lesson",
  title: `Lesson ${id}`,
  lure: `Lure ${id}`,
  status: "pending",
  batch_index: batch,
  order_index: order,
  ...fields,
});

export const opening = (fields: Partial<Checkpoint> = {}): Checkpoint =>
  lesson("open", 0, 0, { kind: "opening", title: "Preface", ...fields });
