import { useEffect } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { apiFetch, apiPath, encodePathSegment } from "../lib/core/api";
import { PellochLoading } from "../ui/figure";

/** The successor of an old path: its new id, null when there is none; other failures throw. */
export async function migratedPathId(oldId: string): Promise<string | null> {
  const response = await apiFetch(apiPath`/api/lp4/paths/migrated-from/${oldId}`);
  if (response.status === 404) return null;
  if (!response.ok) throw new Error(`Failed to resolve migrated path (${response.status})`);
  const body = (await response.json().catch(() => null)) as { path_id?: unknown } | null;
  return typeof body?.path_id === "string" && body.path_id ? body.path_id : null;
}

/** An old learning-path address: sent on to its successor, or to the pursuits. */
export default function LegacyPathRedirect() {
  const { id = "" } = useParams();
  const navigate = useNavigate();
  useEffect(() => {
    let alive = true;
    migratedPathId(id)
      .catch(() => null)
      .then((next) => {
        if (!alive) return;
        navigate(next ? `/learn/v4/${encodePathSegment(next)}` : "/learn", { replace: true });
      });
    return () => {
      alive = false;
    };
  }, [id, navigate]);
  return (
    <div data-component="LegacyPathRedirect" className="min-h-[60vh]">
      <PellochLoading label="Opening your path" />
    </div>
  );
}
