import { useEffect } from "react";
import { useSessionSnapshot } from "../lib/session/session-store";
import { agentFollowsUser, applyAgentKeysOnce } from "../lib/agent/launch";

/**
 * Mounted once in the main page's shell; draws nothing. The agent follows the signed-in user and
 * a sign-out; a load still running or a failed read (the user may come back) changes nothing.
 */
export function AgentLaunchHook() {
  const target = useSessionSnapshot((s) =>
    s.status === "authenticated"
      ? s.userId
      : s.status === "unauthenticated" && s.lastKnownUserId === null
        ? null
        : undefined,
  );
  useEffect(() => applyAgentKeysOnce(), []);
  useEffect(() => {
    if (target !== undefined) void agentFollowsUser(target);
  }, [target]);
  return null;
}
