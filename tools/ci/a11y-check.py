#!/usr/bin/python3
"""What a screen reader finds in the running menu, read through AT-SPI and checked against a table:
the frame named by its caption, the role, name and states of every control, the tree's rows with
their levels and states, a node before and after Right, and the events a screen reader speaks
from (the focus on the highlighted row, a node's new children).

    a11y-check.py <X window id of the menu>

Runs under Debian's own python3 with python3-pyatspi, on a session bus with the AT-SPI bus running.
Every wait is a bounded poll of a condition."""
import subprocess
import sys
import time

import gi
import pyatspi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APPLICATION = "Sistema de Evaluacion"
MENU = "Sistema de Evaluacion"
TENTHS = 200  # every wait: at most twenty seconds

# The controls of the menu that show, in the order a screen reader walks them: role, name, and
# states that must be there (+) or must not (-).
CONTROLS = [
    ("push button", "Definidos por Usuario", ["+focusable", "+enabled"]),
    ("tree", "Nombre del Procedimiento", ["+focusable", "+enabled"]),
    ("check box", "Buscar Exactamente", ["+focusable", "-checked"]),
    ("text", "Buscar", ["+editable", "+focusable"]),
    ("list", "Resultado de la busqueda", ["+focusable"]),
    ("push button", "Expandir Todo", ["+focusable"]),
    ("push button", "Ocultar el menu", ["+focusable"]),
    ("push button", "Contraer Todo", ["+focusable"]),
]
CONTROL_ROLES = {"push button", "check box", "text", "tree", "list", "combo box", "label", "page tab"}

# The tree as it opens: every node closed, nothing highlighted.
OPENING = [
    ("Administracion", 1, "nodo cerrado"),
    ("Evaluacion", 1, "nodo cerrado"),
    ("Ayuda", 1, "nodo cerrado"),
]
# After a click on "Administracion": highlighted, and the focused item of the list.
HIGHLIGHTED = [
    ("Administracion", 1, "nodo cerrado resaltada con foco"),
    ("Evaluacion", 1, "nodo cerrado"),
    ("Ayuda", 1, "nodo cerrado"),
]
# After Right: the node is open and its child is heard one level deeper.
OPENED = [
    ("Administracion", 1, "nodo abierto resaltada con foco"),
    ("Modulo de Administracion", 2, "hoja"),
    ("Evaluacion", 1, "nodo cerrado"),
    ("Ayuda", 1, "nodo cerrado"),
]
# After Down: the child is highlighted and focused.
DOWN = [
    ("Administracion", 1, "nodo abierto"),
    ("Modulo de Administracion", 2, "hoja resaltada con foco"),
    ("Evaluacion", 1, "nodo cerrado"),
    ("Ayuda", 1, "nodo cerrado"),
]

# The events heard so far: (kind, name of the object it comes from).
EVENTS = []


def fail(text):
    print("a11y: FALLO: " + text, file=sys.stderr)
    sys.exit(1)


def say(text):
    print("a11y: " + text)


def wait_for(what, probe):
    """Polls probe() every tenth of a second until it gives something true; fails naming `what`."""
    last = None
    for _ in range(TENTHS):
        try:
            last = probe()
        except Exception as error:  # an object that goes away between two questions
            last = error
        if last and not isinstance(last, Exception):
            return last
        time.sleep(0.1)
    fail("%s (lo ultimo: %r)" % (what, last))


def states(accessible):
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APPLICATION:
            return app
    return None


def menu_frame():
    app = application()
    if app is None:
        return None
    for child in app:
        if child is not None and child.getRoleName() == "frame" and child.name == MENU:
            return child
    return None


def walk(accessible):
    for child in accessible:
        if child is None:
            continue
        yield child
        # A list's rows are read on their own.
        if child.getRoleName() not in ("tree", "list"):
            yield from walk(child)


def controls(frame):
    found = []
    for item in walk(frame):
        role = item.getRoleName()
        if role in CONTROL_ROLES and "showing" in states(item) and (role != "page tab" or item.name):
            found.append(item)
    return found


def heard_rows(node, level=1):
    rows = []
    for row in node:
        if row is None:
            continue
        have = states(row)
        if "expandable" not in have:
            text = "hoja"
        elif "expanded" in have and "collapsed" not in have:
            text = "nodo abierto"
        elif "collapsed" in have and "expanded" not in have:
            text = "nodo cerrado"
        else:
            text = "nodo con estados %s" % sorted(have)
        if "selected" in have:
            text += " resaltada"
        if "focused" in have:
            text += " con foco"
        rows.append((row.name, level, text))
        rows.extend(heard_rows(row, level + 1))
    return rows


def expect_rows(tree, wanted, when):
    last = []
    for _ in range(TENTHS):
        last = heard_rows(tree)
        if last == wanted:
            say("arbol %s: %s" % (when, last))
            return
        time.sleep(0.1)
    fail("arbol %s: se oye %r, se esperaba %r" % (when, last, wanted))


def on_event(event):
    try:
        EVENTS.append((event.type, event.source.name))
    except Exception as error:  # a source that is gone
        EVENTS.append((event.type, repr(error)))


def expect_event(kind, name, when):
    """Lets the events in until one of `kind` comes from the object named `name`."""
    context = GLib.MainContext.default()
    for _ in range(TENTHS):
        while context.iteration(False):
            pass
        if (kind, name) in EVENTS:
            say("%s: %s de \"%s\"" % (when, kind, name))
            del EVENTS[:]
            return
        time.sleep(0.1)
    fail("%s: no llega %s de \"%s\" (llegan %r)" % (when, kind, name, EVENTS))


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 2:
        fail("uso: a11y-check.py <ventana X del menu>")
    window = sys.argv[1]
    frame = wait_for("el menu no aparece en el bus de accesibilidad como marco \"%s\"" % MENU, menu_frame)
    say("marco \"%s\" de la aplicacion \"%s\"" % (frame.name, APPLICATION))

    found = wait_for("el menu no muestra sus controles", lambda: controls(menu_frame()))
    heard = [(item.getRoleName(), item.name) for item in found]
    wanted = [(role, name) for role, name, _ in CONTROLS]
    if heard != wanted:
        fail("controles: se oye %r, se esperaba %r" % (heard, wanted))
    for item, (role, name, rules) in zip(found, CONTROLS):
        have = states(item)
        for rule in rules:
            present = rule[1:] in have
            if present != (rule[0] == "+"):
                fail("%s \"%s\": estado %s no se cumple (tiene %s)" % (role, name, rule, sorted(have)))
    say("controles: %s" % heard)

    tree = found[1]
    expect_rows(tree, OPENING, "al abrir")
    listener = Atspi.EventListener.new(on_event)
    for kind in ("focus:", "object:children-changed:add"):
        listener.register(kind)

    # A click on the first row, as a user; then Right opens it.
    row = tree.getChildAtIndex(0)
    box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("windowactivate", "--sync", window)
    xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")
    expect_rows(tree, HIGHLIGHTED, "tras el clic")
    expect_event("focus:", "Administracion", "tras el clic")
    xdotool("key", "Right")
    expect_rows(tree, OPENED, "tras Right")
    expect_event("object:children-changed:add", "Administracion", "tras Right")
    xdotool("key", "Down")
    expect_rows(tree, DOWN, "tras Down")
    expect_event("focus:", "Modulo de Administracion", "tras Down")
    say("correcto")


if __name__ == "__main__":
    main()
