#!/usr/bin/python3
# Prints, as JSON, the menu bars of the application whose process id is argv[1], read from the
# accessibility bus of the session: [[{"name": submenu, "items": [item names]}...] per menu bar].
# With a second argument, activates the menu item of that name instead (its first action) and
# prints true when there was one.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The menu bar sits in the window's own widgets; the pages' trees (served by the web processes,
# which come and go) never hold one, so the walk does not go into them.
PAGE_ROLES = {Atspi.Role.DOCUMENT_WEB, Atspi.Role.DOCUMENT_FRAME, Atspi.Role.EMBEDDED}


def role(node):
    try:
        return node.get_role()
    except GLib.Error:
        return None  # an object that went away while the tree was read


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []


def menu_bars(node, depth=0):
    if depth > 12:
        return []
    kind = role(node)
    if kind == Atspi.Role.MENU_BAR:
        return [node]
    if kind is None or kind in PAGE_ROLES:
        return []
    found = []
    for child in children(node):
        if child is not None:
            found += menu_bars(child, depth + 1)
    return found


def find_item(node, name, depth=0):
    if depth > 6 or node is None:
        return None
    if role(node) == Atspi.Role.MENU_ITEM and node.get_name() == name:
        return node
    for child in children(node):
        found = find_item(child, name, depth + 1)
        if found is not None:
            return found
    return None


def activate(node, name):
    item = find_item(node, name)
    if item is None:
        return False
    item.get_action_iface().do_action(0)
    return True


def menu_bars_of(pid):
    """The menu bars of the application whose process id is `pid`."""
    bars = []
    for app in children(Atspi.get_desktop(0)):
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        bars += menu_bars(app)
    return bars


def main():
    pid = int(sys.argv[1])
    wanted = sys.argv[2] if len(sys.argv) > 2 else None
    out = []
    for bar in menu_bars_of(pid):
        if wanted is not None:
            out.append(activate(bar, wanted))
            continue
        menus = []
        for title in children(bar):
            items = []
            for menu in children(title):
                if role(menu) == Atspi.Role.MENU:
                    items += [i.get_name() for i in children(menu) if role(i) != Atspi.Role.SEPARATOR]
            items = items or [i.get_name() for i in children(title) if role(i) != Atspi.Role.SEPARATOR]
            menus.append({"name": title.get_name(), "items": items})
        out.append(menus)
    print(json.dumps(any(out) if wanted is not None else out))


if __name__ == "__main__":
    main()
