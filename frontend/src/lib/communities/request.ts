/**
 * The groups' requests: every call of the groups' screens goes through `communityRequest`, which
 * never signs the user out on a 401 (groups raise `CommunityAuthenticationError` instead) and
 * words a failure with the reply's detail, its text, or "Group request failed".
 */
import type { ApiOptions } from "../core/api";
import { familyRequest, type RequestFamily } from "../core/family-request";

export const GROUP_REQUEST_FAILED = "Group request failed";
export const COMMUNITY_SIGN_IN_TEXT = "Please sign in again to use groups.";

export class CommunityAuthenticationError extends Error {
  constructor(message = COMMUNITY_SIGN_IN_TEXT) {
    super(message);
    this.name = "CommunityAuthenticationError";
  }
}

export class CommunityRequestError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
    this.name = "CommunityRequestError";
  }
}

const COMMUNITY_FAMILY: RequestFamily = {
  failedText: GROUP_REQUEST_FAILED,
  authError: () => new CommunityAuthenticationError(),
  requestError: (status, message) => new CommunityRequestError(status, message),
};

/** A request of the groups' family (a full service path); the parsed answer, or undefined for none. */
export function communityRequest<T = unknown>(path: string, options: ApiOptions = {}): Promise<T | undefined> {
  return familyRequest<T>(path, options, COMMUNITY_FAMILY);
}

/** The text a screen shows for a failed call: the error's own message, else `fallback`. */
export function failureMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message.trim() ? error.message : fallback;
}
