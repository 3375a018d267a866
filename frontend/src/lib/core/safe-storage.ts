/**
 * Guarded access to local storage: a refused read answers nothing and a refused write is dropped,
 * so private modes and full disks never break a page.
 */
function local(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export function storageGet(key: string): string | null {
  try {
    return local()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a value; false when storage refused it. */
export function storageSet(key: string, value: string): boolean {
  try {
    const store = local();
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function storageRemove(key: string): void {
  try {
    local()?.removeItem(key);
  } catch {
    /* refused: nothing to remove */
  }
}

/** Every key currently in local storage (empty when storage is refused). */
export function storageKeys(): string[] {
  try {
    const store = local();
    if (!store) return [];
    const keys: string[] = [];
    for (let i = 0; i < store.length; i += 1) {
      const key = store.key(i);
      if (key !== null) keys.push(key);
    }
    return keys;
  } catch {
    return [];
  }
}

/** Parses a stored JSON value; missing or unparsable values are null. */
export function storageGetJson<T>(key: string): T | null {
  const raw = storageGet(key);
  if (raw === null) return null;
  try {
    return JSON.parse(raw) as T;
  } catch {
    return null;
  }
}
