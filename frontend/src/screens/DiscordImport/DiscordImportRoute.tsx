import { useEffect } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { openDiscordWizard, safeGroupId } from "../../lib/discord-import";

/**
 * `/discord-import` opens the wizard; `/discord-import/:importId` is the return from Discord: the
 * wizard opens on that import (with its `error`, shown as text) and the address becomes the
 * group's settings, or the groups, so a reload does not replay the return.
 */
export default function DiscordImportRoute() {
  const { importId } = useParams();
  const [query] = useSearchParams();
  const navigate = useNavigate();
  useEffect(() => {
    const group = safeGroupId(query.get("group"));
    openDiscordWizard({ importId: importId ?? null, error: query.get("error"), communityId: group });
    if (importId) navigate(group ? `/social/${encodePathSegment(group)}?tab=settings` : "/social", { replace: true });
    // Read once, as the address arrived.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return null;
}
