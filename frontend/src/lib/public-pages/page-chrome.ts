// A public page names the document and marks the body while it is mounted, and gives both back
// as they were when it goes.
import { useEffect } from "react";

export function usePageChrome(options: { title?: string; bodyClass: string; rootClass?: string }): void {
  const { title, bodyClass, rootClass } = options;
  useEffect(() => {
    const before = document.title;
    if (title !== undefined) document.title = title;
    document.body.classList.add(bodyClass);
    if (rootClass) document.documentElement.classList.add(rootClass);
    return () => {
      document.title = before;
      document.body.classList.remove(bodyClass);
      if (rootClass) document.documentElement.classList.remove(rootClass);
    };
  }, [title, bodyClass, rootClass]);
}
