import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

/** Renders a page's tree into its empty root element. */
export function mountPage(tree: ReactNode): void {
  const root = document.getElementById("root");
  if (!root) throw new Error("page root element is missing");
  createRoot(root).render(<StrictMode>{tree}</StrictMode>);
}
