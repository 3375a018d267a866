export { SessionProvider, useSession, type Session } from "./SessionProvider";
export { useEmailSignup, type EmailSignup, type SignupState } from "./useEmailSignup";
export { adoptSession } from "./adopt";
export { onBootUser, onOpeningPage, startBootReads, takeBootReads } from "./boot-reads";
export {
  requestPasswordReset,
  signInWithEmail,
  signUpWithEmail,
  updatePasswordAndSignIn,
  isPasswordRecovery,
} from "./email";
export { fetchCurrentUser, fetchSessionIdentity } from "./identity";
export { loadGateStatus, preflightAccessCode, redeemAccessCode } from "./invite";
export { liftNativeSessionCookie, liftSessionTokenForIsland } from "./native-token";
export { authReturnError, completeOAuthReturn, startGoogleSignIn, startXSignIn } from "./oauth";
export { startPhoneSignIn, verifyPhoneCode } from "./phone";
export { signOutEverywhere as signOut, wipeLocalSession } from "./sign-out";
export { getSessionSnapshot, subscribeSession, useSessionSnapshot, type SessionSnapshot } from "./session-store";
export { onSessionTokenChange } from "../core/token-store";
export * from "./types";
