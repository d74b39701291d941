#!/usr/bin/python3
"""Prints, as JSON, the accessible tree of the application named in argv[1] as assistive
technology sees it over the AT-SPI bus: one entry per node with its role, name, description,
states and depth. Run in the session whose bus carries the accessibility bus."""

import json
import sys

import pyatspi


def walk(node, depth, out):
    try:
        states = node.getState()
        entry = {
            "role": node.getRoleName(),
            "name": node.name or "",
            "description": node.description or "",
            "depth": depth,
            "showing": states.contains(pyatspi.STATE_SHOWING),
            "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
            "checked": states.contains(pyatspi.STATE_CHECKED),
        }
        try:
            value = node.queryValue()
            entry["value"] = value.currentValue
        except NotImplementedError:
            pass
        out.append(entry)
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                walk(child, depth + 1, out)
    except Exception as error:  # a node that went away while walking
        out.append({"role": "error", "name": str(error), "depth": depth})


def main():
    wanted = sys.argv[1].lower()
    desktop = pyatspi.Registry.getDesktop(0)
    nodes = []
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and (application.name or "").lower() == wanted:
            walk(application, 0, nodes)
    print(json.dumps(nodes))


if __name__ == "__main__":
    main()
