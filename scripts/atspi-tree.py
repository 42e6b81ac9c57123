#!/usr/bin/python3
"""Prints the accessibility tree of a running VQX-Editor as a screen reader finds it.

Each line: the role, the name in quotes, then what a reader also takes from it: the value of a
value control (current, minimum, maximum), the text of a text that says more than its name, the
actions, and the states focusable, focused, checkable, checked. Controls without a name are
marked "UNNAMED" and listed again at the end.

The editor must be on the accessibility bus: start it with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
(or with the bus's screen-reader switch on), in the same D-Bus session as this script. Needs
Debian's python3 with python3-pyatspi (and at-spi2-core for the bus).

Exit status: 0 printed, 1 the editor has unnamed controls (with --strict), 2 no editor found.
"""

import argparse
import os
import sys
import time

import pyatspi

# What a user presses, moves, reads a value from or types into: these need a name.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_STATIC,
    pyatspi.ROLE_LABEL,
    pyatspi.ROLE_SCROLL_BAR,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
}

SHOWN_STATES = [
    (pyatspi.STATE_FOCUSABLE, "focusable"),
    (pyatspi.STATE_FOCUSED, "focused"),
    (pyatspi.STATE_CHECKABLE, "checkable"),
    (pyatspi.STATE_CHECKED, "checked"),
]


def process_name(app):
    try:
        with open("/proc/%d/comm" % app.get_process_id(), encoding="utf-8") as comm:
            return comm.read().strip()
    except (OSError, RuntimeError):
        return ""


def find_application(name, timeout):
    """The application called `name` (its own name or its program's), waiting up to `timeout`
    seconds for it to join the bus."""
    wanted = name.lower()
    deadline = time.monotonic() + timeout
    while True:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            if (app.name or "").lower() == wanted or process_name(app).lower() == wanted:
                return app
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.25)


def settle(app, quiet, timeout):
    """Waits until the application's windows stop coming (none new for `quiet` seconds, at most
    `timeout`): the editor builds its panels one after another at start."""
    deadline = time.monotonic() + timeout
    count = app.childCount
    since = time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < quiet:
        time.sleep(0.25)
        if app.childCount != count:
            count = app.childCount
            since = time.monotonic()


def value_of(acc):
    try:
        value = acc.queryValue()
    except NotImplementedError:
        return None
    return "value=%g (%g..%g)" % (value.currentValue, value.minimumValue, value.maximumValue)


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return None
    content = text.getText(0, -1)
    if not content or content.strip() == (acc.name or "").strip():
        return None
    return "text=%r" % content


def actions_of(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return None
    names = [action.getName(i) for i in range(action.nActions)]
    return "actions=" + ",".join(names) if names else None


def describe(acc):
    role = acc.getRoleName()
    name = acc.name or ""
    parts = ["%s %r" % (role, name)]
    for extra in (value_of(acc), text_of(acc), actions_of(acc)):
        if extra:
            parts.append(extra)
    states = acc.getState()
    shown = [word for state, word in SHOWN_STATES if states.contains(state)]
    if shown:
        parts.append("[" + " ".join(shown) + "]")
    unnamed = acc.getRole() in CONTROL_ROLES and not name.strip()
    if unnamed:
        parts.append("UNNAMED")
    return " ".join(parts), unnamed


def walk(acc, depth, showing_only, unnamed, path):
    if acc is None:
        return
    if showing_only and depth > 1 and not acc.getState().contains(pyatspi.STATE_SHOWING):
        return
    line, without_name = describe(acc)
    print("  " * depth + line)
    here = path + [acc.getRoleName() + (" " + repr(acc.name) if acc.name else "")]
    if without_name:
        unnamed.append(" / ".join(here))
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), depth + 1, showing_only, unnamed, here)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", default="vqx-editor",
                        help="the application's name or its program's (default: vqx-editor)")
    parser.add_argument("--timeout", type=float, default=20,
                        help="seconds to wait for the application to appear (default: 20)")
    parser.add_argument("--settle", type=float, default=2,
                        help="seconds without a new window before the walk (default: 2)")
    parser.add_argument("--all", action="store_true",
                        help="also what is not on the screen (hidden panels, closed popups)")
    parser.add_argument("--strict", action="store_true",
                        help="end with status 1 when a control has no name")
    args = parser.parse_args()

    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("No D-Bus session: run inside dbus-run-session, with the editor.", file=sys.stderr)
        return 2
    app = find_application(args.app, args.timeout)
    if app is None:
        print("No application %r on the accessibility bus. Was it started with "
              "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in this D-Bus session?" % args.app,
              file=sys.stderr)
        return 2
    settle(app, args.settle, args.timeout)
    unnamed = []
    walk(app, 0, not args.all, unnamed, [])
    if unnamed:
        print("\nControls without a name (%d):" % len(unnamed))
        for where in unnamed:
            print("  " + where)
    return 1 if unnamed and args.strict else 0


if __name__ == "__main__":
    sys.exit(main())
