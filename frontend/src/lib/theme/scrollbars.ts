/**
 * Marks the root with `classic-scrollbars` when the platform's scrollbars take layout space
 * (most Linux desktops, and macOS with a mouse attached), so they can be drawn thin.
 */
export function markClassicScrollbars(): void {
  try {
    const probe = document.createElement("div");
    probe.style.cssText = "position:absolute;top:-9999px;left:-9999px;width:100px;height:100px;overflow:scroll";
    document.body.appendChild(probe);
    const classic = probe.offsetWidth > probe.clientWidth;
    probe.remove();
    document.documentElement.classList.toggle("classic-scrollbars", classic);
  } catch {
    /* no body yet, or no layout: leave the default scrollbars */
  }
}
