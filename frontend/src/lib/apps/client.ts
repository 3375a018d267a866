/** The group apps' calls that are not the bridge's: opening versions in a batch. */
import { apiPath } from "../core/api";
import { communityRequest } from "../communities/request";
import { openBatcher } from "./open";

/** One batch per group: POST /api/communities/apps/open. */
export const openAppVersion = openBatcher((communityId, apps) =>
  communityRequest("/api/communities/apps/open", { method: "POST", json: { community_id: communityId, apps } }),
);

/** The asked member's answer to the build question. */
export const answerBuildQuestion = (communityId: string, channelId: string, questionId: string, answer: string) =>
  communityRequest(apiPath`/api/communities/${communityId}/channels/${channelId}/app/questions/${questionId}/answer`, {
    method: "POST",
    json: { answer },
  });
