// Screens ask for another screen's chunk by its name; the application registers how chunks are
// fetched (screens cannot reach the route table, which stands above them).

type Preloader = (name: string) => Promise<unknown>;

let preloader: Preloader | null = null;

export function setScreenPreloader(next: Preloader | null): void {
  preloader = next;
}

/** Starts fetching the named screen's chunk; a failure is left for the visit to report. */
export function preloadScreen(name: string): void {
  preloader?.(name).catch(() => undefined);
}
