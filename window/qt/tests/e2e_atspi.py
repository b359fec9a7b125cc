#!/usr/bin/python3
"""What a screen reader is told about the window, read from outside through AT-SPI.

Starts the program on the X display of the environment, with its accessibility bridge on, and
finds it on the accessibility bus of the D-Bus session it runs in. Prints the window's tree (role,
name, description, relations and actions of each node), then checks it: the window is a frame
named by its title; the button is a push button whose first action presses it; each value label
is labelled by its caption alone (the "%" sign after the percentage is read as the label it is,
not before the number), each caption is a label for its value; no node has a description. The button's action starts a run, whose values a reader
then reads with their captions; SIGTERM ends the program with status 0.

Usage: e2e_atspi.py PROGRAM TITLE
"""

import os
import re
import signal
import subprocess
import sys
import time

import pyatspi

RELATIONS = {
    pyatspi.RELATION_LABEL_FOR: "label-for",
    pyatspi.RELATION_LABELLED_BY: "labelled-by",
}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(seconds, what, condition):
    """The first true value of condition() within the bound, polled; fails with `what` past it."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = condition()
        except Exception:  # a node that went away while it was read: read again
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            fail(what)
        time.sleep(0.05)


def relations(node):
    found = {}
    for relation in node.getRelationSet():
        kind = RELATIONS.get(relation.getRelationType())
        if kind is not None:
            # Qt sends one relation for each target.
            found.setdefault(kind, []).extend(
                relation.getTarget(i) for i in range(relation.getNTargets()))
    return found


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def describe(node, depth=0):
    line = "  " * depth + f"{node.getRoleName()} {node.name!r}"
    if node.description:
        line += f" description={node.description!r}"
    for kind, targets in sorted(relations(node).items()):
        line += f" {kind}=[{', '.join(repr(target.name) for target in targets)}]"
    if actions(node):
        line += f" actions={actions(node)}"
    print(line)
    for child in node:
        describe(child, depth + 1)


def read_with_label(node):
    """The value as a reader speaks it: the labels it is labelled by, then its own name."""
    labels = [target.name for target in relations(node).get("labelled-by", [])]
    return " ".join(labels + [node.name])


def main():
    program, title = sys.argv[1:3]
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    environment.pop("WAYLAND_DISPLAY", None)
    # It ends with this script, however the script ends.
    app = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", program], env=environment)
    try:
        check(app, title)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def check(app, title):
    def frame_shows():
        if app.poll() is not None:
            fail(f"the program ended at start-up, status {app.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None:
                for window in application:
                    if window is not None and window.name == title:
                        return window
        return None

    window = wait_for(10, f"no window named '{title}' on the accessibility bus", frame_shows)
    describe(window.parent)

    if window.getRole() != pyatspi.ROLE_FRAME:
        fail(f"the window is a {window.getRoleName()}, not a frame")
    nodes = list(window)
    for node in [window] + nodes:
        if node.description:
            fail(f"{node.name!r} has the description {node.description!r}")

    buttons = [node for node in nodes if node.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    if [button.name for button in buttons] != ["Find Kevrane Reduction Percentage Per Generation"]:
        fail(f"the push buttons are {[button.name for button in buttons]}")
    button = buttons[0]
    if actions(button)[:1] != ["Press"]:
        fail(f"the button's actions are {actions(button)}, the first is not Press")

    labels = {node.name: node for node in nodes if node.getRole() == pyatspi.ROLE_LABEL}
    captions = {
        "0": ["N is currently:"],
        "00.00000000": ["Kevrane Reduction Percentage is currently:"],
    }
    for value, expected in captions.items():
        if value not in labels:
            fail(f"no label shows {value!r}; the labels are {sorted(labels)}")
        labelled_by = [target.name for target in relations(labels[value]).get("labelled-by", [])]
        if labelled_by != expected:
            fail(f"the value {value!r} is labelled by {labelled_by}, not by {expected}")
        for caption in expected:
            label_for = [target.name for target in relations(labels[caption]).get("label-for", [])]
            if label_for != [value]:
                fail(f"{caption!r} is a label for {label_for}, not for [{value!r}]")
    count, percentage = labels["0"], labels["00.00000000"]

    button.queryAction().doAction(0)
    wait_for(10, "the count did not pass 1 after the button's action",
             lambda: count.name.isdigit() and int(count.name) > 1)
    spoken = [read_with_label(count), read_with_label(percentage)]
    print("read during the run: " + " | ".join(spoken))
    patterns = [r"N is currently: [0-9]+",
                r"Kevrane Reduction Percentage is currently: [0-9]*\.[0-9]{9}"]
    for text, pattern in zip(spoken, patterns):
        if not re.fullmatch(pattern, text):
            fail(f"a reader reads {text!r}")

    app.send_signal(signal.SIGTERM)
    try:
        status = app.wait(timeout=5)
    except subprocess.TimeoutExpired:
        fail("the program did not end within 5 s of SIGTERM")
    if status != 0:
        fail(f"exit status {status} after SIGTERM")
    print("the window reads as it should")


if __name__ == "__main__":
    main()
