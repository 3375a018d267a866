/**
 * The custom emojis a chat screen may use: a group's own ("This group"), or in direct messages
 * those of all the user's groups ("Your groups"). The list reloads when the realtime socket says
 * a group's emojis changed, and after a reconnect whose gap changed the emoji scope.
 */
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { changedScopesOf, shouldRefreshAfterGap } from "../../lib/events/scopes";
import { subscribeRealtime } from "../../lib/core/realtime-source";
import type { CustomEmoji } from "./emoji";

export const EMOJIS_UPDATED = "community.emojis.updated";

export interface CustomEmojiContextValue {
  label: string;
  emojis: readonly CustomEmoji[];
  lookup(name: string): CustomEmoji | undefined;
}

const EMPTY: CustomEmojiContextValue = { label: "This group", emojis: [], lookup: () => undefined };
const Context = createContext<CustomEmojiContextValue>(EMPTY);

export function useCustomEmojis(): CustomEmojiContextValue {
  return useContext(Context);
}

export interface CustomEmojiProviderProps {
  /** The group whose emojis apply; null for all the user's groups (direct messages). */
  communityId: string | null;
  /** Loads the list; called again on every reload. */
  load(): Promise<readonly CustomEmoji[]>;
  children: ReactNode;
}

export function CustomEmojiProvider({ communityId, load, children }: CustomEmojiProviderProps) {
  const [emojis, setEmojis] = useState<readonly CustomEmoji[]>([]);
  const loader = useRef(load);
  useEffect(() => {
    loader.current = load;
  });
  // Only the latest load's answer counts, so a slow older answer never replaces a newer list.
  const generation = useRef(0);
  const reload = useCallback(() => {
    const mine = ++generation.current;
    loader.current().then(
      (list) => {
        if (mine === generation.current) setEmojis(list);
      },
      (error: unknown) => console.warn("[emoji] custom emojis failed to load", error),
    );
  }, []);

  useEffect(() => {
    reload();
    const scope = `community:${communityId ?? "*"}:emojis`;
    const offRealtime = subscribeRealtime((frame) => {
      if (frame.type !== EMOJIS_UPDATED) return;
      const from = frame.community_id;
      if (communityId === null || from === undefined || from === communityId) reload();
    });
    const onConnected = (event: Event) => {
      if (shouldRefreshAfterGap(changedScopesOf(event), [scope])) reload();
    };
    window.addEventListener("sse:connected", onConnected);
    return () => {
      generation.current += 1;
      offRealtime();
      window.removeEventListener("sse:connected", onConnected);
    };
  }, [communityId, reload]);

  const value = useMemo<CustomEmojiContextValue>(() => {
    const byName = new Map(emojis.map((emoji) => [emoji.name, emoji]));
    return {
      label: communityId === null ? "Your groups" : "This group",
      emojis,
      lookup: (name) => byName.get(name),
    };
  }, [emojis, communityId]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}
