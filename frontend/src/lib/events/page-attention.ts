/** Whether the user can be looking at this page: it is visible and its window has the focus. */
export function pageIsAttentive(doc: Document = document): boolean {
  return doc.visibilityState === "visible" && doc.hasFocus();
}

export function pageIsVisible(doc: Document = document): boolean {
  return doc.visibilityState === "visible";
}
