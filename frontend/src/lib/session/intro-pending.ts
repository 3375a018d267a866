// Whether the onboarding intro still has to play: a flag in local storage, watched across tabs
// (storage events) and in this page (an event of its own).
import { useSyncExternalStore } from "react";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { INTRO_PENDING_KEY } from "../keys/storage-keys";

export const INTRO_PENDING_EVENT = "orrivale:onboarding-intro-pending";

export const isIntroPending = () => storageGet(INTRO_PENDING_KEY) === "1";

export function setIntroPending(pending: boolean): void {
  if (pending) storageSet(INTRO_PENDING_KEY, "1");
  else storageRemove(INTRO_PENDING_KEY);
  window.dispatchEvent(new Event(INTRO_PENDING_EVENT));
}

function subscribe(changed: () => void) {
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === INTRO_PENDING_KEY) changed();
  };
  window.addEventListener("storage", onStorage);
  window.addEventListener(INTRO_PENDING_EVENT, changed);
  return () => {
    window.removeEventListener("storage", onStorage);
    window.removeEventListener(INTRO_PENDING_EVENT, changed);
  };
}

export const useIntroPending = () => useSyncExternalStore(subscribe, isIntroPending, () => false);
