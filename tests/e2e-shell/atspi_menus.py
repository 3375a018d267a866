#!/usr/bin/python3
# Prints, as JSON, the menu bars of the application whose process id is argv[1], read from the
# accessibility bus of the session: [[{"name": submenu, "items": [item names]}...] per menu bar].
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def menu_bars(node, depth=0):
    if depth > 12:
        return []
    if node.get_role() == Atspi.Role.MENU_BAR:
        return [node]
    found = []
    for child in children(node):
        if child is not None:
            found += menu_bars(child, depth + 1)
    return found


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for app in children(desktop):
        if app is None or app.get_process_id() != pid:
            continue
        for bar in menu_bars(app):
            menus = []
            for title in children(bar):
                items = []
                for menu in children(title):
                    if menu.get_role() == Atspi.Role.MENU:
                        items += [i.get_name() for i in children(menu) if i.get_role() != Atspi.Role.SEPARATOR]
                items = items or [i.get_name() for i in children(title) if i.get_role() != Atspi.Role.SEPARATOR]
                menus.append({"name": title.get_name(), "items": items})
            out.append(menus)
    print(json.dumps(out))


main()
