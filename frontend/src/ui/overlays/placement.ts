// Where a menu goes: at a point but kept a margin inside the viewport, and a submenu beside its
// row, to the left when the right would leave the viewport.

export interface Size {
  width: number;
  height: number;
}

export const MENU_MARGIN = 8;
export const SUBMENU_GAP = 4;

export function placeAtPoint(x: number, y: number, menu: Size, viewport: Size, margin = MENU_MARGIN) {
  const left = Math.max(margin, Math.min(x, viewport.width - menu.width - margin));
  const top = Math.max(margin, Math.min(y, viewport.height - menu.height - margin));
  return { left, top };
}

export function placeBesideRow(row: DOMRect, menu: Size, viewport: Size, margin = MENU_MARGIN) {
  const right = row.right + SUBMENU_GAP;
  const left = right + menu.width > viewport.width - margin ? row.left - SUBMENU_GAP - menu.width : right;
  const top = Math.max(margin, Math.min(row.top, viewport.height - menu.height - margin));
  return { left: Math.max(margin, left), top };
}
