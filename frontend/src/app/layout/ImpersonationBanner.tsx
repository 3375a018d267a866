import { useState } from "react";
import { stopImpersonation } from "../../lib/admin/client";
import { useSession } from "../../lib/session";

function impersonatedName(user: Record<string, unknown>): string {
  for (const field of ["display_name", "username", "name", "email", "id"]) {
    const value = user[field];
    if (typeof value === "string" && value.trim()) return value;
  }
  return "";
}

/** The small tab at the top of the window while an admin acts as another user. */
export function ImpersonationBanner() {
  const { user } = useSession();
  const [stopping, setStopping] = useState(false);
  if (!user?.impersonated_by) return null;
  const stop = async () => {
    setStopping(true);
    try {
      await stopImpersonation();
    } catch (error) {
      console.error("[Impersonation] Failed to stop:", error);
      setStopping(false);
    }
  };
  return (
    <div
      data-component="impersonation-banner"
      role="status"
      className="fixed top-0 left-1/2 z-[100] flex -translate-x-1/2 items-center gap-2 rounded-b-lg bg-(--color-amber-400) px-3 py-1 text-sm text-black shadow"
    >
      <span>{`Impersonating ${impersonatedName(user)}`}</span>
      <button
        type="button"
        disabled={stopping}
        data-affordance-id="impersonation-stop"
        data-affordance-action="click"
        onClick={() => void stop()}
        className="rounded bg-black/10 px-2 font-medium disabled:opacity-60"
      >
        {stopping ? "Stopping…" : "Stop"}
      </button>
    </div>
  );
}
