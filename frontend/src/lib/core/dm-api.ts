/**
 * Requests to the direct-message service. They carry the bearer token like every service call but
 * never sign the user out on a 401: Messages raise their own sign-in error instead.
 */
import type { ApiOptions } from "./api";
import { familyRequest, type RequestFamily } from "./family-request";

export const DM_REQUEST_FAILED = "DM request failed";

export class DMAuthenticationError extends Error {
  constructor(message = "Please sign in again to use Messages.") {
    super(message);
    this.name = "DMAuthenticationError";
  }
}

export class DMRequestError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
    this.name = "DMRequestError";
  }
}

const DM_FAMILY: RequestFamily = {
  failedText: DM_REQUEST_FAILED,
  authError: () => new DMAuthenticationError(),
  requestError: (status, message) => new DMRequestError(status, message),
};

/** A `/api/dms` request; the parsed JSON answer, or undefined for an empty one. */
export function dmRequest<T = unknown>(path: string, options: ApiOptions = {}): Promise<T | undefined> {
  return familyRequest<T>(`/api/dms${path}`, options, DM_FAMILY);
}
