/** The group apps' calls that are not the bridge's: opening versions in a batch. */
import { communityRequest } from "../communities/request";
import { openBatcher } from "./open";

/** One batch per group: POST /api/communities/apps/open. */
export const openAppVersion = openBatcher((communityId, apps) =>
  communityRequest("/api/communities/apps/open", { method: "POST", json: { community_id: communityId, apps } }),
);
