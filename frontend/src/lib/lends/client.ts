/**
 * The viewer's own lends under /api/me/lends: read, narrowed (one PATCH with only the changed
 * keys) or taken back (DELETE). Every answer is the viewer's whole list, read at the edge.
 */
import { apiJson, apiPath } from "../core/api";
import { listIn, objectOf, optionalText, text, texts } from "../integrations/fields";
import type { LendEdit, LendPlace, OwnLend } from "./narrowing";

function readPlace(value: unknown): LendPlace {
  const record = objectOf(value, "Lend place");
  return { id: text(record, "id", "Lend place"), label: optionalText(record, "label", "Lend place") ?? "" };
}

export function readOwnLend(value: unknown): OwnLend {
  const what = "Lend";
  const record = objectOf(value, what);
  const inputs: Record<string, string[]> = {};
  const rawInputs =
    record.inputs === undefined || record.inputs === null ? {} : objectOf(record.inputs, `${what}: inputs`);
  for (const name of Object.keys(rawInputs)) inputs[name] = texts(rawInputs, name, `${what}: inputs`);
  const places = record.places === undefined || record.places === null ? [] : listIn(record.places, "places", what);
  const jobs = record.jobs === undefined || record.jobs === null ? [] : listIn(record.jobs, "jobs", what);
  const uses = record.uses === undefined || record.uses === null ? [] : listIn(record.uses, "uses", what);
  return {
    community_id: text(record, "community_id", what),
    app: text(record, "app", what),
    app_name: optionalText(record, "app_name", what),
    logo: optionalText(record, "logo", what),
    tools: texts(record, "tools", what),
    places: places.map(readPlace),
    inputs,
    for_whom: record.for_whom === "lender" ? "lender" : "group",
    until: optionalText(record, "until", what),
    jobs: jobs.map((j) => {
      const job = objectOf(j, "Lend job");
      const title = optionalText(job, "title", "Lend job");
      return title ? { id: text(job, "id", "Lend job"), title } : { id: text(job, "id", "Lend job") };
    }),
    group: optionalText(record, "group", what) ?? undefined,
    uses: uses.map((u) => {
      const use = objectOf(u, "Lend use");
      const input = use.tool_input;
      return {
        tool: text(use, "tool", "Lend use"),
        tool_input:
          input && typeof input === "object" && !Array.isArray(input) ? (input as Record<string, unknown>) : null,
        outcome: optionalText(use, "outcome", "Lend use") ?? "",
        created_at: optionalText(use, "created_at", "Lend use") ?? "",
      };
    }),
  };
}

const readLends = (answer: unknown) => listIn(answer ?? [], "lends", "Lends").map(readOwnLend);

export async function fetchOwnLends(signal?: AbortSignal): Promise<OwnLend[]> {
  return readLends(await apiJson<unknown>("/api/me/lends", { signal }));
}

/**
 * Makes the request a planned edit calls for; the viewer's lends afterwards. A refused or empty
 * plan makes no request (the caller shows the refusal).
 */
export async function applyLendEdit(lend: OwnLend, edit: LendEdit): Promise<OwnLend[] | null> {
  const path = apiPath`/api/me/lends/${lend.community_id}/${lend.app}`;
  if (edit.kind === "patch") return readLends(await apiJson<unknown>(path, { method: "PATCH", json: edit.patch }));
  if (edit.kind === "take-back") return readLends(await apiJson<unknown>(path, { method: "DELETE" }));
  return null;
}

/** Takes a lend back whole ("Take back your … from Coach"). */
export function takeBackLend(lend: OwnLend): Promise<OwnLend[] | null> {
  return applyLendEdit(lend, { kind: "take-back" });
}
