/** A media query's answer for components, kept current as the system setting changes. */
import { useSyncExternalStore } from "react";

function subscribe(query: string, onChange: () => void): () => void {
  let list: MediaQueryList;
  try {
    list = window.matchMedia(query);
  } catch {
    return () => {};
  }
  list.addEventListener("change", onChange);
  return () => list.removeEventListener("change", onChange);
}

function matches(query: string): boolean {
  try {
    return window.matchMedia(query).matches;
  } catch {
    return false;
  }
}

export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (onChange) => subscribe(query, onChange),
    () => matches(query),
    () => false,
  );
}
