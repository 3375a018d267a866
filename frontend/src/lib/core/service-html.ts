/**
 * HTML from the service (a message body), made safe for the page: sanitised, its pictures kept
 * only where service text may load them from, and its links marked to open outside the page.
 */
import DOMPurify from "dompurify";
import { classifyLink, servicePictureUrl } from "./links";

function tidyElement(node: Element): void {
  if (node.tagName === "IMG") {
    node.removeAttribute("srcset");
    const src = servicePictureUrl(node.getAttribute("src"));
    if (src) node.setAttribute("src", src);
    else node.replaceWith(node.ownerDocument.createTextNode(node.getAttribute("alt") ?? ""));
    return;
  }
  if (node.tagName === "A") {
    const href = node.getAttribute("href") ?? "";
    const kind = classifyLink(href).kind;
    if (kind === "refused") node.removeAttribute("href");
    if (kind === "external") {
      node.setAttribute("target", "_blank");
      node.setAttribute("rel", "noopener noreferrer");
    }
  }
}

/** The sanitised markup of `html`. */
export function sanitizeServiceHtml(html: string): string {
  DOMPurify.addHook("afterSanitizeAttributes", tidyElement);
  try {
    return DOMPurify.sanitize(html, { USE_PROFILES: { html: true } });
  } finally {
    DOMPurify.removeHook("afterSanitizeAttributes");
  }
}
