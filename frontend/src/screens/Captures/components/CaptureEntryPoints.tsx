import { useEffect } from "react";
import { pageModifierHeld } from "../../../lib/core/platform-keys";
import { openComposer, useComposerStore } from "../../../lib/captures/composer";
import { refreshOneCapture } from "../../../lib/captures/store";
import { openOverlayCount } from "../../../ui/overlays/overlay-stack";
import { CaptureCreateDialog } from "./CaptureCreateDialog";

/** Whether focus is where a paste goes into text. */
function typingTarget(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : document.activeElement;
  if (!el) return false;
  if (el.closest("input, textarea, [contenteditable=''], [contenteditable='true']")) return true;
  return (el as HTMLElement).isContentEditable === true;
}

/**
 * The main window's ways into the composer (Cmd/Ctrl+Shift+K, a picture pasted outside a text
 * field) and its answer to the service's "capture:processed": the bookmark is read again.
 */
export function CaptureEntryPoints() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() !== "k" || !event.shiftKey || event.altKey || !pageModifierHeld(event)) return;
      if (useComposerStore.getState().request || openOverlayCount() > 0) return;
      event.preventDefault();
      openComposer({ kind: "any" });
    };
    const onPaste = (event: ClipboardEvent) => {
      if (typingTarget(event.target) || useComposerStore.getState().request || openOverlayCount() > 0) return;
      const item = Array.from(event.clipboardData?.items ?? []).find(
        (i) => i.kind === "file" && i.type.startsWith("image/"),
      );
      const image = item?.getAsFile();
      if (!image) return;
      event.preventDefault();
      openComposer({ kind: "image", image });
    };
    const onProcessed = (event: Event) => {
      const id = (event as CustomEvent<{ capture_id?: unknown }>).detail?.capture_id;
      if (typeof id === "string" || typeof id === "number") void refreshOneCapture(String(id));
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("paste", onPaste);
    window.addEventListener("sse:capture:processed", onProcessed);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("paste", onPaste);
      window.removeEventListener("sse:capture:processed", onProcessed);
    };
  }, []);
  return <CaptureCreateDialog />;
}
