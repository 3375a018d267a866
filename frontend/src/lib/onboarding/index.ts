export * from "./client";
export * from "./call-request";
export * from "./identity-rules";
export * from "./plan-rules";
export { useOnboardingChat, readyLine, PLAN_POLL_MS, type OnboardingChat } from "./useOnboardingChat";
export * from "./arrival";
export * from "./calendar";
export * from "./member-steps";
