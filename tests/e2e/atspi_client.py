#!/usr/bin/env python3
"""A screen reader's view of a window, over AT-SPI (pyatspi).

  atspi_client.py TITLE tree
      prints the window's role and name, then one JSON object per child:
      role, name, id (the control's skin name), states, actions, value
  atspi_client.py TITLE do ID_OR_NAME ACTION
      runs the named action of the showing child with that id (or name)

Exits with 2 when the window is not (yet) on the accessibility bus, 3 when
no showing child matches, 4 when the action is refused.
"""

import json
import sys

import pyatspi


def find_window(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == title:
                return window
    return None


def states_of(acc):
    names = []
    for state in acc.getState().getStates():
        names.append(pyatspi.stateToString(state).replace(" ", "-"))
    return sorted(names)


def describe(acc):
    item = {"role": acc.getRoleName(), "name": acc.name, "id": acc.accessibleId or "",
            "states": states_of(acc), "actions": []}
    try:
        action = acc.queryAction()
        item["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        value = acc.queryValue()
        item["value"] = value.currentValue
    except NotImplementedError:
        pass
    return item


def main():
    title, command = sys.argv[1], sys.argv[2]
    window = find_window(title)
    if window is None:
        return 2
    if command == "tree":
        print(json.dumps({"role": window.getRoleName(), "name": window.name}, ensure_ascii=False))
        for child in window:
            print(json.dumps(describe(child), ensure_ascii=False))
        return 0
    if command == "do":
        wanted, action_name = sys.argv[3], sys.argv[4]
        for child in window:
            if wanted not in (child.accessibleId, child.name):
                continue
            if "showing" not in states_of(child):
                continue
            action = child.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == action_name:
                    return 0 if action.doAction(i) else 4
            return 4
        return 3
    raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    sys.exit(main())
