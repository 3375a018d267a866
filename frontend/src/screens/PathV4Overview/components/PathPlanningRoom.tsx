import { Link } from "react-router-dom";
import { encodePathSegment } from "../../../lib/core/api-path";
import { useScreenChrome } from "../../../lib/layout/screen-chrome";
import { derivePathTitle } from "../../../lib/paths/title";
import type { LearningPathRecord } from "../../../lib/paths/records";
import { PathChat } from "../../PathWorkspace/components/PathChat";
import { pathSurface } from "../../PathWorkspace/surface";
import { useState } from "react";

/** A new path with nothing to show yet: the assistant draws up the plan with the learner here. */
export function PathPlanningRoom({ path }: { path: LearningPathRecord }) {
  useScreenChrome({ headerHidden: true });
  const [pendingAsk, setPendingAsk] = useState<string | null>(null);
  return (
    <section
      data-component="PathPlanningRoom"
      aria-labelledby="planning-room-title"
      className="mx-auto flex h-full min-h-[80vh] w-full max-w-3xl flex-col gap-4 px-4 py-6"
    >
      <Link
        to={path.pursuit_id ? `/pursuits/${encodePathSegment(path.pursuit_id)}` : "/learn"}
        className="type-body-sm text-(--color-text-link) sm:hidden"
      >
        {path.pursuit_id ? "Back to the pursuit" : "Back to the library"}
      </Link>
      <div className="flex items-center gap-4">
        {path.cover_image_url && <img src={path.cover_image_url} alt="" className="h-24 w-16 rounded object-cover" />}
        <div>
          <h1 id="planning-room-title" className="type-heading-md">
            {derivePathTitle(path)}
          </h1>
          <p role="status" className="type-body-sm text-(--color-text-secondary)">
            Pelloch is drawing up your plan
          </p>
        </div>
      </div>
      <div className="min-h-[420px] flex-1 rounded-xl border border-(--color-divider-subtle)">
        <PathChat
          pathId={path.id}
          pursuitId={path.pursuit_id}
          surface={pathSurface(path.id)}
          pendingAsk={pendingAsk}
          onAskSent={() => setPendingAsk(null)}
          focusTick={null}
        />
      </div>
    </section>
  );
}
