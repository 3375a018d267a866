import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { installLateStaleBuildReload } from "../app/stale-build";

/**
 * Renders a page's tree into its empty root element. Every page (the island and the companion as
 * much as the main window) loads chunks later, so each one gets the late stale-build reload here.
 */
export function mountPage(tree: ReactNode): void {
  installLateStaleBuildReload();
  const root = document.getElementById("root");
  if (!root) throw new Error("page root element is missing");
  createRoot(root).render(<StrictMode>{tree}</StrictMode>);
}
