#!/usr/bin/python3
"""Drives a Qt program through its accessibility tree (AT-SPI), where no
input can be typed into the display (a headless Wayland compositor).

  a11y.py has PID NAME    succeeds when the program shows an object NAME
  a11y.py press PID NAME  runs the first action of the object NAME
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(node, name, depth=0):
    # Menus and dialogs sit a few levels down; the pictures pages hold many
    # children that never carry a name worth the walk.
    if node is None or depth > 12:
        return None
    try:
        if node.get_name() == name:
            return node
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return None
    for i in range(count):
        found = find(node.get_child_at_index(i), name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    command, pid, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    node = find(application(pid), name)
    if node is None:
        return 1
    if command == "press":
        if node.get_n_actions() == 0:
            print(f"{name} has no action", file=sys.stderr)
            return 2
        node.do_action(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
