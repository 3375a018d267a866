/** The window's inner size for components, kept current as the window is resized. */
import { useEffect, useState } from "react";

export interface WindowSize {
  width: number;
  height: number;
}

export const windowSize = (): WindowSize => ({ width: window.innerWidth, height: window.innerHeight });

export function useWindowSize(): WindowSize {
  const [size, setSize] = useState(windowSize);
  useEffect(() => {
    const onResize = () => setSize(windowSize());
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return size;
}
