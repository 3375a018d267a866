import { useEffect } from "react";
import { applyAgentKeysOnce, autoEnableOnce } from "./launch";

/** Mounted once in the main page's shell; draws nothing. */
export function AgentLaunchHook({ userId }: { userId: string | null }) {
  useEffect(() => applyAgentKeysOnce(), []);
  useEffect(() => {
    if (userId) void autoEnableOnce(userId);
  }, [userId]);
  return null;
}
