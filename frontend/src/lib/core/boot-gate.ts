/**
 * The boot gate keeps ordinary reads off the network while the opening screen's own reads run.
 * There is at most one current gate; each hold lasts until its promise settles or 2,000 ms pass,
 * so a read is never held longer than that by one hold.
 */
export const BOOT_GATE_MAX_MS = 2_000;

let current: Promise<void> | null = null;

/** The gate reads wait on now, if any. */
export function bootGate(): Promise<void> | null {
  return current;
}

export function holdBootGate(promise: Promise<unknown>): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const gate: Promise<void> = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, BOOT_GATE_MAX_MS);
    promise.then(
      () => resolve(),
      () => resolve(),
    );
  }).then(() => {
    clearTimeout(timer);
    if (current === gate) current = null;
  });
  current = gate;
  return gate;
}

/**
 * Holds a gate on the promise followed by whatever gate became current meanwhile, so reads stay
 * held while the screen that the promise opened holds gates of its own.
 */
export function chainBootGate(promise: Promise<unknown>): Promise<void> {
  let self: Promise<void> | null = null;
  const later = () => {
    const gate = bootGate();
    return gate && gate !== self ? gate : undefined;
  };
  self = holdBootGate(promise.then(later, later));
  return self;
}
