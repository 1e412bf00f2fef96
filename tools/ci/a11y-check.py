#!/usr/bin/python3
"""What a screen reader finds in the running menu, read through AT-SPI and checked against tables:
the frame named by its caption, the role, name and states of every control, the tree's rows with
their levels, places and states, a node before and after Right, and the events a screen reader
speaks from, action by action, in order (EXPECTED_EVENTS); or, for the login dialog, the alert a
failed login and an empty field send.

    a11y-check.py menu <X window id of the menu>
    a11y-check.py login <X window id of the login dialog>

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
LOGIN = "Acceso al Sistema de Evaluacion"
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

# The events a screen reader speaks from, as they come for each action, in order: kind (with the
# new value of a state), and the name of the object it comes from. Only the kinds in HEARD count.
HEARD = ("focus:", "object:state-changed:focused", "object:state-changed:expanded",
         "object:state-changed:showing", "object:children-changed:add", "object:children-changed:remove")
EXPECTED_EVENTS = {
    # Right on the closed "Administracion": it says it is open, its child comes; the focus stays.
    "Right": [
        ("object:state-changed:expanded 1", "Administracion"),
        ("object:children-changed:add", "Administracion"),
    ],
    # Left on it again: closed, the child goes; the focus stays.
    "Left": [
        ("object:state-changed:expanded 0", "Administracion"),
        ("object:children-changed:remove", "Administracion"),
    ],
    # Tab from "Definidos por Usuario" into the tree: the highlighted row has the focus, and
    # nothing takes it back.
    "Tab": [
        ("object:state-changed:focused 0", "Definidos por Usuario"),
        ("object:state-changed:focused 1", "Administracion"),
        ("focus:", "Administracion"),
    ],
    # A find for "cerradas" from the search box: the branches over it open, each told, and the
    # found row has the focus.
    # found row has the focus once it shows (not the tree, not before).
    "Buscar": [
        ("object:state-changed:expanded 1", "Evaluacion"),
        ("object:children-changed:add", "Evaluacion"),
        ("object:state-changed:expanded 1", "Consultas"),
        ("object:children-changed:add", "Consultas"),
        ("object:state-changed:expanded 1", "Procesos de Evaluacion"),
        ("object:children-changed:add", "Procesos de Evaluacion"),
        ("object:state-changed:focused 0", "Buscar"),
        ("object:state-changed:focused 1", "Cerradas"),
        ("focus:", "Cerradas"),
    ],
    # The login dialog: an empty password is asked for, a wrong one refused; both are alerts.
    "Clave vacia": [
        ("object:state-changed:showing 1", "alert: Escriba la clave."),
    ],
    "Clave mala": [
        ("object:state-changed:showing 1", "alert: Usuario o clave incorrectos. Quedan 2 intentos."),
    ],
}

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
    kind = event.type
    if kind.startswith("object:state-changed:"):
        kind += " %d" % event.detail1
    try:
        name = event.source.name
        # What shows by itself is heard by its role: an alert is spoken, a label is not.
        if kind.startswith("object:state-changed:showing"):
            name = "%s: %s" % (event.source.getRoleName(), name)
        EVENTS.append((kind, name))
    except Exception as error:  # a source that is gone
        EVENTS.append((kind, repr(error)))


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def heard_events():
    """The events of the kinds in HEARD; one child after another of the same node counts once."""
    heard = []
    for kind, name in EVENTS:
        if kind.split(" ")[0] not in HEARD:
            continue
        if kind.startswith("object:children-changed:") and heard and heard[-1] == (kind, name):
            continue
        heard.append((kind, name))
    return heard


def expect_events(action, do):
    """Does `action` and compares the events it brings, in order, with its row of EXPECTED_EVENTS."""
    pump()
    del EVENTS[:]
    do()
    wanted = EXPECTED_EVENTS[action]
    for _ in range(TENTHS):
        pump()
        if len(heard_events()) >= len(wanted):
            break
        time.sleep(0.1)
    # A little longer for an event that should not come.
    for _ in range(5):
        time.sleep(0.1)
        pump()
    got = heard_events()
    if got != wanted:
        fail("eventos de %s: llegan\n  %s\nse esperaba\n  %s" % (action, "\n  ".join(map(repr, got)),
                                                               "\n  ".join(map(repr, wanted))))
    say("eventos de %s: %s" % (action, got))


def expect_event(kind, name, when):
    """Lets the events in until one of `kind` comes from the object named `name`."""
    for _ in range(TENTHS):
        pump()
        if (kind, name) in EVENTS:
            say("%s: %s de \"%s\"" % (when, kind, name))
            del EVENTS[:]
            return
        time.sleep(0.1)
    fail("%s: no llega %s de \"%s\" (llegan %r)" % (when, kind, name, EVENTS))


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, stdout=subprocess.DEVNULL)


def listen():
    listener = Atspi.EventListener.new(on_event)
    for kind in ("focus:", "object:state-changed", "object:children-changed"):
        listener.register(kind)
    return listener


def check_menu(window):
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
    listener = listen()

    # A click on the first row, as a user; then Right opens it.
    row = tree.getChildAtIndex(0)
    box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("windowactivate", "--sync", window)
    xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")
    expect_rows(tree, HIGHLIGHTED, "tras el clic")
    expect_event("focus:", "Administracion", "tras el clic")
    expect_events("Right", lambda: xdotool("key", "Right"))
    expect_rows(tree, OPENED, "tras Right")
    # Each row says its level and its place among its siblings.
    places = [(row.name, row.description) for row in (tree.getChildAtIndex(0), tree.getChildAtIndex(0).getChildAtIndex(0),
                                                    tree.getChildAtIndex(2))]
    wanted_places = [("Administracion", "nivel 1, 1 de 3"), ("Modulo de Administracion", "nivel 2, 1 de 1"),
                     ("Ayuda", "nivel 1, 3 de 3")]
    if places != wanted_places:
        fail("niveles y lugares: se oye %r, se esperaba %r" % (places, wanted_places))
    say("niveles y lugares: %s" % places)
    xdotool("key", "Down")
    expect_rows(tree, DOWN, "tras Down")
    expect_event("focus:", "Modulo de Administracion", "tras Down")
    xdotool("key", "Up")
    expect_event("focus:", "Administracion", "tras Up")
    expect_events("Left", lambda: xdotool("key", "Left"))
    expect_rows(tree, HIGHLIGHTED, "tras Left")
    xdotool("key", "shift+Tab")
    expect_event("focus:", "Definidos por Usuario", "tras Shift+Tab")
    expect_events("Tab", lambda: xdotool("key", "Tab"))
    # The search box, two stops on; a find for a row deep inside closed branches.
    xdotool("key", "Tab", "Tab")
    expect_event("focus:", "Buscar", "tras Tab Tab")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "15", "cerradas")
    expect_events("Buscar", lambda: xdotool("key", "Return"))
    del listener
    say("correcto")


def login_dialog():
    app = application()
    if app is None:
        return None
    for child in app:
        if child is not None and child.getRoleName() == "dialog" and child.name == LOGIN:
            return child
    return None


def check_login(window):
    dialog = wait_for("el dialogo de acceso no aparece en el bus como dialogo \"%s\"" % LOGIN, login_dialog)
    say("dialogo \"%s\"" % dialog.name)
    listener = listen()
    xdotool("windowactivate", "--sync", window)
    xdotool("key", "alt+u", "ctrl+a")
    xdotool("type", "--delay", "15", "ana")
    xdotool("key", "alt+c", "ctrl+a", "BackSpace")
    expect_events("Clave vacia", lambda: xdotool("key", "Return"))
    xdotool("type", "--delay", "15", "mala")
    expect_events("Clave mala", lambda: xdotool("key", "Return"))
    del listener
    say("correcto")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("menu", "login"):
        fail("uso: a11y-check.py menu|login <ventana X>")
    if sys.argv[1] == "menu":
        check_menu(sys.argv[2])
    else:
        check_login(sys.argv[2])


if __name__ == "__main__":
    main()
