#!/usr/bin/python3
# Helper of zoom-copy.mjs: holds the main window's View > Zoom In item on the accessibility bus
# and presses keys through XTEST on the same display, so that an activation and key presses can
# reach the application together. argv[1] is the application's process id. Prints "ready" once
# the item is found, then reads one command a line and prints "done" after each:
#   activate          activate Zoom In and wait for its answer
#   keys K...         press each combination K (such as ctrl+0) and flush
#   together D K...   activate Zoom In from a thread, after D seconds press the keys, wait for both
import os
import sys
import threading
import time
from ctypes import CDLL, c_int, c_uint, c_ulong, c_void_p

sys.dont_write_bytecode = True  # no __pycache__ beside the harness's helper
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e-shell"))
from atspi_menus import find_item, menu_bars_of  # noqa: E402

KEYSYMS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "equal": 0x3D, "minus": 0x2D}


class Keyboard:
    def __init__(self):
        self.x11 = CDLL("libX11.so.6")
        self.xtest = CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = c_void_p
        self.x11.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
        self.x11.XSync.argtypes = [c_void_p, c_int]
        self.xtest.XTestFakeKeyEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("no X display")

    def code(self, name):
        keysym = KEYSYMS.get(name, ord(name) if len(name) == 1 else 0)
        code = self.x11.XKeysymToKeycode(self.display, keysym)
        if not code:
            raise SystemExit(f"no key code for {name}")
        return code

    def press(self, combos):
        for combo in combos:
            codes = [self.code(part) for part in combo.split("+")]
            for code in codes:
                self.xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
            for code in reversed(codes):
                self.xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)


def main():
    pid = int(sys.argv[1])
    item = None
    for bar in menu_bars_of(pid):
        item = item or find_item(bar, "Zoom In")
    if item is None:
        raise SystemExit("no Zoom In item on the accessibility bus")
    keyboard = Keyboard()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "activate":
            item.do_action(0)
        elif words[0] == "keys":
            keyboard.press(words[1:])
        elif words[0] == "together":
            activation = threading.Thread(target=lambda: item.do_action(0))
            activation.start()
            if float(words[1]) > 0:
                time.sleep(float(words[1]))
            keyboard.press(words[2:])
            activation.join()
        else:
            raise SystemExit(f"unknown command {words[0]}")
        print("done", flush=True)


main()
