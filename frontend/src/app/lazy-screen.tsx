// A routed screen in a chunk of its own. One import is in flight at a time: renders suspend on
// it, the loaded component is kept and rendered directly from then on, and a failed import is
// dropped, so the next render starts a new one, after its error has reached the error boundary
// (a failed preload alone is forgotten quietly).
import { createElement, type ComponentType, type ReactNode } from "react";

// Screens take the props their routes give them (none, or a public page's token).
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = ComponentType<any>;

export interface LazyScreen {
  (props: Record<string, unknown>): ReactNode;
  screenName: string;
  displayName?: string;
  preload(): Promise<AnyComponent>;
}

const NONE = Symbol("no error");

export function lazyScreen(name: string, load: () => Promise<{ default: AnyComponent }>): LazyScreen {
  let loaded: AnyComponent | null = null;
  let pending: Promise<AnyComponent> | null = null;
  let rendering = false;
  let failure: unknown = NONE;

  const preload = () => {
    if (loaded) return Promise.resolve(loaded);
    pending ??= load().then(
      (module) => {
        loaded = module.default;
        return loaded;
      },
      (error: unknown) => {
        pending = null;
        if (rendering) failure = error;
        rendering = false;
        throw error;
      },
    );
    return pending;
  };

  const Screen = ((props: Record<string, unknown>) => {
    if (loaded) return createElement(loaded, props);
    if (failure !== NONE) {
      const error = failure;
      failure = NONE;
      throw error;
    }
    rendering = true;
    const waiting = preload();
    waiting.catch(() => undefined);
    throw waiting;
  }) as LazyScreen;
  Screen.screenName = name;
  Screen.displayName = `Lazy(${name})`;
  Screen.preload = preload;
  return Screen;
}
