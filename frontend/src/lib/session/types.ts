/** The service's user object, as far as the session reads it. */
export interface SessionUser {
  id: string;
  email?: string | null;
  name?: string | null;
  provider?: string | null;
  is_admin?: boolean;
  has_app_access?: boolean;
  requires_app_access?: boolean;
  [field: string]: unknown;
}

/** The user's profile; its fields belong to the profile screens. */
export type SessionProfile = Record<string, unknown>;

export type SessionStatus = "loading" | "authenticated" | "unauthenticated";

/** What an e-mail sign-up or sign-in hands back. */
export interface UserSummary {
  id: string;
  provider: "email";
  email: string;
  name: string;
  auth_user_id: string | null;
  points: number;
  has_app_access: boolean;
  requires_app_access: boolean;
}

export interface EmailAuthResult {
  success: boolean;
  user?: UserSummary;
  error?: string;
  inviteUsed?: boolean;
  needsVerification?: boolean;
}

export function hasAppAccess(user: SessionUser | null | undefined): boolean {
  return !!user && (user.requires_app_access === false || !!user.has_app_access || !!user.is_admin);
}
