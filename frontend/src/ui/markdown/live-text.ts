import { createContext, useContext } from "react";

/** Set while the text below is still arriving: rendering then bypasses the caches. */
export const LiveTextContext = createContext(false);

export function useIsLiveText(): boolean {
  return useContext(LiveTextContext);
}
