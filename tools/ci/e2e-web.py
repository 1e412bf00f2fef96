#!/usr/bin/python3
"""The web mode end to end in headless Chromium, driven with selenium:

  0. --listen with an address of another machine, or a bad one, is refused (64).
  1. The printed address carries a one-time token: a wrong token and the page without the cookie
     are refused; the browser lands on an address without the token, the token does not work a
     second time; the cookie is HttpOnly and SameSite=Strict and the page keeps nothing in storage.
  2. The login dialog first: a wrong password is refused with the attempts left, then ana/demo.
  3. The key table of the other displays on the menu's tree, after each key the highlighted row
     and the rows that show with their levels and states.
  4. The tree as a screen reader gets it (DevTools' Accessibility.getFullAXTree) against a table.
  5. A find in a closed branch, a launch, the quit question answered No by key, Esc closing the
     procedure's window, Alt+F12's box answered by key, a foreign Origin refused, a launch again,
     the menu back with F2, Esc on the menu ends nothing, F10: the question first, answered Si, and the run ends.
  6. A run logged in from the command line whose page is closed ends after the grace time.
No secret in a later address or in the logs. Every wait is bounded and says what it waited for.

    e2e-web.py HOST CAPTURES WORK
"""
import base64
import json
import os
import re
import select
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

HOST, CAPTURES, WORK = sys.argv[1:4]
BOUND = 20  # seconds, for each wait


def say(text):
    print(f"e2e-web: {text}", flush=True)


class Failure(Exception):
    pass


def fail(text):
    raise Failure(text)


class Host:
    """The host in web mode; its first line is the address to open."""

    def __init__(self, name, *arguments, environment=None):
        self.err_path = os.path.join(WORK, f"{name}.err")
        self.out_path = os.path.join(WORK, f"{name}.out")
        env = dict(os.environ)
        env.pop("TULVA_PASSWORD", None)
        env.update(environment or {})
        self.process = subprocess.Popen([HOST, "--web", *arguments], stdout=subprocess.PIPE,
                                        stderr=open(self.err_path, "w"), env=env)
        ready, _, _ = select.select([self.process.stdout], [], [], BOUND)
        if not ready:
            fail("el host no escribe la direccion")
        line = self.process.stdout.readline().decode()
        open(self.out_path, "w").write(line)
        found = re.search(r"(http://127\.0\.0\.1:(\d+))/\?token=([0-9a-f]{48})\s*$", line)
        if not found:
            fail(f"la primera linea no es una direccion con su clave: {line!r}")
        self.url, self.base, self.port, self.token = found.group(0).strip(), found.group(1), int(found.group(2)), found.group(3)

    def wait_end(self, bound):
        try:
            return self.process.wait(bound)
        except subprocess.TimeoutExpired:
            fail(f"el host no termina en {bound} s")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def errors(self):
        return open(self.err_path).read()


def status_of(url, headers=None):
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers or {}), timeout=BOUND) as answer:
            return answer.status, dict(answer.headers)
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers)


def handshake(port, origin, cookie):
    """A WebSocket handshake by hand: the status line of the answer."""
    key = base64.b64encode(os.urandom(16)).decode()
    request = (f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\nOrigin: {origin}\r\n"
               f"Cookie: sesion={cookie}\r\n\r\n")
    with socket.create_connection(("127.0.0.1", port), timeout=BOUND) as connection:
        connection.sendall(request.encode())
        return connection.recv(4096).decode(errors="replace").split("\r\n", 1)[0]


def browser():
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1000,900", "--lang=es", "--no-first-run", "--disable-extensions",
                     f"--user-data-dir={os.path.join(WORK, 'perfil')}"):
        options.add_argument(argument)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(BOUND)
    driver.set_script_timeout(BOUND)
    return driver


d = None


def wait(what, condition, bound=BOUND):
    last = [None]

    def check(_):
        try:
            last[0] = condition()
            return last[0]
        except WebDriverException:
            return False
    try:
        return WebDriverWait(d, bound, poll_frequency=0.05).until(check)
    except TimeoutException:
        fail(f"no llega: {what}")


def js(script, *arguments):
    return d.execute_script(script, *arguments)


def menu_window():
    for element in d.find_elements(By.CSS_SELECTOR, "section.ventana"):
        if element.find_element(By.CSS_SELECTOR, ".titulo span").get_attribute("textContent") == "Sistema de Evaluacion":
            return element
    return None


def tree():
    return d.find_element(By.CSS_SELECTOR, "section.ventana:not([hidden]) [role=tree]")


# Each row that shows: its text, level, and "+" closed, "-" open, "" a leaf.
ROWS_SCRIPT = """
const tree = document.querySelector('section.ventana:not([hidden]) [role=tree]');
if (!tree) return null;
return [...tree.querySelectorAll('[role=treeitem]')].map((row) => [
  row.lastChild.textContent, Number(row.getAttribute('aria-level')),
  row.hasAttribute('aria-expanded') ? (row.getAttribute('aria-expanded') === 'true' ? '-' : '+') : '',
  Number(row.getAttribute('aria-posinset')), Number(row.getAttribute('aria-setsize'))]);
"""
HIGHLIGHT_SCRIPT = """
const tree = document.querySelector('section.ventana:not([hidden]) [role=tree]');
if (!tree) return null;
const id = tree.getAttribute('aria-activedescendant');
const row = id ? document.getElementById(id) : null;
return row && row.getAttribute('aria-selected') === 'true' ? row.lastChild.textContent : null;
"""


def rows():
    return js(ROWS_SCRIPT)


def highlighted():
    return js(HIGHLIGHT_SCRIPT)


def keys(*sequence, alt=False):
    chain = ActionChains(d)
    if alt:
        chain.key_down(Keys.ALT)
    for key in sequence:
        chain.send_keys(key)
    if alt:
        chain.key_up(Keys.ALT)
    chain.perform()


def shot(name):
    path = os.path.join(CAPTURES, f"{name}.png")
    d.save_screenshot(path)
    say(f"captura {path}")


def box_text():
    return js("const b = document.getElementById('caja-fondo');"
              "return b.hidden ? null : document.getElementById('caja-texto').textContent;")


# The menu's tree as it opens: three closed branches.
TOP = [["Administracion", 1, "+", 1, 3], ["Evaluacion", 1, "+", 2, 3], ["Ayuda", 1, "+", 3, 3]]
# "Evaluacion" open: its five children (the last one a leaf), as the desktop shows them.
EVALUACION_OPEN = [["Administracion", 1, "+", 1, 3], ["Evaluacion", 1, "-", 2, 3],
                   ["Transacciones", 2, "+", 1, 5], ["Consultas", 2, "+", 2, 5], ["Informes", 2, "+", 3, 5],
                   ["Registro", 2, "+", 4, 5], ["Ayuda", 2, "", 5, 5], ["Ayuda", 1, "+", 3, 3]]

# The key table: each key on the tree, the row highlighted after it and the rows that show, as the
# runtime's list keys say (Up/Down the row before/after, Right opens a closed node and goes into an
# open one, Left closes an open node and goes up from a closed one, Home/End, PageUp/PageDown no
# further than the ends, a letter the next row that starts with it, past the last on from the
# first).
KEY_TABLE = [
    ("Home", Keys.HOME, "Administracion", TOP),
    ("Down", Keys.DOWN, "Evaluacion", TOP),
    ("Right: abre", Keys.RIGHT, "Evaluacion", EVALUACION_OPEN),
    ("Right: entra", Keys.RIGHT, "Transacciones", EVALUACION_OPEN),
    ("Down", Keys.DOWN, "Consultas", EVALUACION_OPEN),
    ("Up", Keys.UP, "Transacciones", EVALUACION_OPEN),
    ("Left: sube", Keys.LEFT, "Evaluacion", EVALUACION_OPEN),
    ("Left: cierra", Keys.LEFT, "Evaluacion", TOP),
    ("End", Keys.END, "Ayuda", TOP),
    ("Down en la ultima", Keys.DOWN, "Ayuda", TOP),
    ("PageUp", Keys.PAGE_UP, "Administracion", TOP),
    ("PageDown", Keys.PAGE_DOWN, "Ayuda", TOP),
    ("letra E", "e", "Evaluacion", TOP),
]

# The accessibility tree of the menu's tree with "Evaluacion" open and highlighted: role, name,
# level, expanded (None: no such state), selected.
AX_TABLE = [
    ("treeitem", "Administracion", 1, False, False),
    ("treeitem", "Evaluacion", 1, True, True),
    ("treeitem", "Transacciones", 2, False, False),
    ("treeitem", "Consultas", 2, False, False),
    ("treeitem", "Informes", 2, False, False),
    ("treeitem", "Registro", 2, False, False),
    ("treeitem", "Ayuda", 2, None, False),
    ("treeitem", "Ayuda", 1, False, False),
]


# Every control and window a screen reader meets has a name.
NAMED_ROLES = {"button", "textbox", "checkbox", "tree", "listbox", "tab", "tablist", "region", "dialog",
               "alertdialog", "toolbar", "status"}


def ax_tree_items():
    nodes = d.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    by_id = {node["nodeId"]: node for node in nodes}

    def prop(node, name):
        for item in node.get("properties", []):
            if item["name"] == name:
                return item["value"].get("value")
        return None
    trees = [n for n in nodes if n.get("role", {}).get("value") == "tree" and not n.get("ignored")]
    if len(trees) != 1:
        return None, None
    the_tree = trees[0]
    items = []

    def walk(node):
        for child in node.get("childIds", []):
            sub = by_id.get(child)
            if sub is None:
                continue
            if sub.get("role", {}).get("value") == "treeitem":
                items.append(("treeitem", sub.get("name", {}).get("value"), prop(sub, "level"),
                              prop(sub, "expanded"), bool(prop(sub, "selected"))))
            walk(sub)
    walk(the_tree)
    return the_tree, items


def refused_addresses():
    say("0. --listen fuera de esta maquina, o mal escrito, se rechaza")
    env = dict(os.environ)
    env.pop("TULVA_PASSWORD", None)
    for listen, says in (("0.0.0.0:8070", "ssh -L"), ("192.168.1.10:8070", "ssh -L"), ("127.0.0.1:99999", "--listen espera"),
                         ("127.0.0.1:80a", "--listen espera")):
        try:
            run = subprocess.run([HOST, "--web", "--listen", listen], capture_output=True, text=True, env=env,
                                 timeout=BOUND, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            fail(f"--listen {listen}: el host no termina")
        if run.returncode != 64 or says not in run.stderr or run.stdout:
            fail(f"--listen {listen}: {run.returncode}, {run.stderr!r}, {run.stdout!r}")
    run = subprocess.run([HOST, "--web", "--headless"], capture_output=True, text=True, env=env, timeout=BOUND,
                         stdin=subprocess.DEVNULL)
    if run.returncode != 64:
        fail(f"--web con --headless: {run.returncode}")


def first_run():
    global d
    host = Host("sesion")
    say(f"1. la direccion {host.base}/?token=<{len(host.token)} cifras>")
    code, _ = status_of(f"{host.base}/?token={'0' * 48}")
    if code != 403:
        fail(f"una clave equivocada da {code}, no 403")
    code, _ = status_of(f"{host.base}/")
    if code != 403:
        fail(f"la pagina sin la cookie da {code}, no 403")
    d = browser()
    d.get(host.url)
    wait("la pagina sin la clave en la direccion", lambda: d.current_url == f"{host.base}/")
    code, _ = status_of(host.url)
    if code != 403:
        fail(f"la clave sirve una segunda vez: {code}")
    cookies = d.get_cookies()
    if len(cookies) != 1 or cookies[0]["name"] != "sesion" or not cookies[0]["httpOnly"] or cookies[0].get("sameSite") != "Strict":
        fail(f"la cookie de sesion no es HttpOnly y SameSite=Strict: {cookies}")
    cookie = cookies[0]["value"]
    code, headers = status_of(f"{host.base}/", {"Cookie": f"sesion={cookie}"})
    policy = headers.get("Content-Security-Policy", "")
    if code != 200 or "script-src 'self'" not in policy or "unsafe-inline" in policy:
        fail(f"la pagina con la cookie: {code}, politica {policy!r}")
    if js("return document.documentElement.lang") != "es":
        fail("la pagina no esta en espanol (lang=es)")

    say("2. el dialogo de acceso")
    wait("el dialogo de acceso", lambda: d.find_element(By.ID, "acceso").is_displayed())
    if d.find_element(By.ID, "acceso").get_attribute("role") != "dialog":
        fail("el acceso no es un dialogo (role=dialog)")
    wait("el foco en el usuario", lambda: js("return document.activeElement.id") == "acceso-usuario")
    keys("ana", Keys.ENTER, "mala", Keys.ENTER)
    wait("el rechazo de la clave mala", lambda: "Quedan 2 intentos" in d.find_element(By.ID, "acceso-error").text)
    keys("demo", Keys.ENTER)
    wait("el arbol del menu", lambda: rows() == TOP)
    if js("return document.cookie") != "" or js("return localStorage.length + sessionStorage.length") != 0:
        fail("la pagina guarda algo a la vista del script")
    if cookie in d.current_url or host.token in d.current_url:
        fail("un secreto en la direccion")
    wait("la pagina sin el dialogo de acceso", lambda: not d.find_element(By.ID, "acceso").is_displayed())

    say("3. la tabla de teclas en el arbol")
    first = d.find_element(By.CSS_SELECTOR, "[role=tree] [role=treeitem]")
    first.click()
    wait("el foco en el arbol", lambda: js("return document.activeElement.getAttribute('role')") == "tree")
    wait("Administracion resaltada", lambda: highlighted() == "Administracion")
    if len(d.find_elements(By.CSS_SELECTOR, "[role=treeitem][tabindex]")) != 0:
        fail("las filas tienen su propia parada de tabulador; el arbol es la unica")
    for name, key, expected, shown in KEY_TABLE:
        keys(key)
        wait(f"{name}: resaltada {expected!r}, filas {shown}",
             lambda: highlighted() == expected and rows() == shown)
        if name == "Right: abre":
            say("4. el arbol de accesibilidad frente a su tabla")
            holder = {}

            def ax_matches():
                the_tree, items = ax_tree_items()
                holder["items"] = items
                return the_tree is not None and items == AX_TABLE
            try:
                WebDriverWait(d, BOUND, poll_frequency=0.1).until(lambda _: ax_matches())
            except TimeoutException:
                fail(f"el arbol de accesibilidad no es la tabla: {holder.get('items')}")
            the_tree, _ = ax_tree_items()
            focused = [p for p in the_tree.get("properties", []) if p["name"] == "focused"]
            if not focused or not focused[0]["value"]["value"]:
                fail("el arbol no tiene el foco para el lector de pantalla")
            unnamed = [node.get("role", {}).get("value") for node in d.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
                       if not node.get("ignored") and node.get("role", {}).get("value") in NAMED_ROLES
                       and not node.get("name", {}).get("value", "").strip()]
            if unnamed:
                fail(f"controles sin nombre para el lector de pantalla: {unnamed}")
    say(f"  {len(KEY_TABLE)} teclas como en las demas pantallas")

    say("5. expandir todo (Alt+E), captura del menu")
    keys("e", alt=True)
    wait("todo expandido", lambda: rows() is not None and len(rows()) > 20 and all(r[2] != "+" for r in rows()))
    shot("web-menu")
    say("buscar \"accion\" en una rama cerrada")
    d.find_element(By.CSS_SELECTOR, "button[aria-label='Contraer Todo']").click()
    wait("todo contraido", lambda: rows() == TOP)
    find = d.find_element(By.CSS_SELECTOR, "[data-name='?loc:find']")
    # The entry shows what the menu puts in it: the search text is typed over it each time.
    for expected in ("Transacciones", "Plan de Accion"):
        find.click()
        js("arguments[0].select()", find)
        keys("accion", Keys.ENTER)
        wait(f"{expected} resaltada, su rama abierta", lambda: highlighted() == expected)
    wait("el foco en el arbol tras la busqueda", lambda: js("return document.activeElement.getAttribute('role')") == "tree")
    shot("web-busqueda")

    say("lanzar \"Plan de Accion\" (Intro)")
    keys(Keys.ENTER)
    # The window and the frame's list say what was chosen, the procedure's name beside it.
    wait("la ventana Plan de Accion (DUNF:BRWHEPA)", lambda: any(e.text.startswith("Plan de Accion (DUNF:BRWHEPA)") for e in d.find_elements(By.CSS_SELECTOR, "section.ventana:not([hidden]) .titulo")))
    wait("el menu oculto", lambda: menu_window() is not None and not menu_window().is_displayed())
    wait("el procedimiento en la lista del marco", lambda: "Plan de Accion (DUNF:BRWHEPA)" in d.find_element(By.ID, "lista-procedimientos").text)

    say("salir (F10) con un procedimiento abierto: la pregunta, No por tecla")
    keys(Keys.F10)
    wait("la pregunta de salir", lambda: box_text() == "Hay procedimientos abiertos. Cerrarlos todos y salir?")
    if d.find_element(By.ID, "caja").get_attribute("role") != "alertdialog" or d.find_element(By.ID, "caja").get_attribute("aria-modal") != "true":
        fail("la pregunta no es un dialogo modal (alertdialog)")
    wait("el foco en No, el boton por defecto", lambda: js("return document.activeElement.textContent") == "No")
    keys("n")
    wait("la pregunta contestada", lambda: box_text() is None)
    if host.process.poll() is not None:
        fail("No termino la sesion")

    say("Esc cierra la ventana del procedimiento")
    wait("el foco en la ventana del procedimiento", lambda: js("return document.activeElement.closest('section.ventana') !== null"))
    keys(Keys.ESCAPE)
    wait("el menu de nuevo", lambda: menu_window() is not None and menu_window().is_displayed())
    wait("el aviso del menu", lambda: d.find_element(By.ID, "estado").text == "El menu se ha vuelto a mostrar.")

    say("Alt+F12: el mensaje, contestado por tecla")
    wait("el foco en el menu", lambda: js("return document.activeElement.closest('section.ventana') !== null"))
    keys(Keys.F12, alt=True)
    wait("el mensaje de la version", lambda: box_text() is not None and "Define Seguridad" in box_text())
    keys("c")
    wait("el mensaje contestado", lambda: box_text() is None)
    if not menu_window().is_displayed():
        fail("el menu desaparecio tras Cancelar")

    say("un Origin ajeno se rechaza")
    status = handshake(host.port, "http://ajeno.example", cookie)
    if " 403 " not in status + " ":
        fail(f"el WebSocket con un Origin ajeno responde {status!r}")

    say("lanzar de nuevo, el menu de nuevo (F2), Esc en el menu no lo cierra, F10: la pregunta, Si")
    wait("Plan de Accion resaltada", lambda: highlighted() == "Plan de Accion")
    if js("return document.activeElement.getAttribute('role')") != "tree":
        tree().click()
    keys(Keys.ENTER)
    wait("la ventana Plan de Accion (DUNF:BRWHEPA)", lambda: "Plan de Accion (DUNF:BRWHEPA)" in d.find_element(By.ID, "lista-procedimientos").text)
    wait("el menu oculto", lambda: not menu_window().is_displayed())
    keys(Keys.F2)
    wait("el menu de nuevo con F2", lambda: menu_window().is_displayed())
    wait("el foco en el arbol", lambda: js("return document.activeElement.getAttribute('role')") == "tree")
    # As on the desktop and in the terminal, Esc on the menu ends nothing; F10 ends the run, and
    # with a procedure open the question comes first.
    keys(Keys.ESCAPE)
    keys(Keys.F10)
    wait("la pregunta al salir", lambda: box_text() == "Hay procedimientos abiertos. Cerrarlos todos y salir?")
    if not menu_window().is_displayed():
        fail("Esc en el menu lo cerro")
    keys("s")
    wait("el fin de la sesion en la pagina", lambda: d.find_element(By.ID, "fin").is_displayed())
    code = host.wait_end(BOUND)
    if code >= 64:
        fail(f"el host termino con {code}")
    errors = host.errors()
    for secret in (host.token, cookie, "demo", "mala"):
        if secret in errors:
            fail("un secreto en el registro del host")
    say(f"  el host termino con {host.process.returncode}")
    d.quit()
    d = None


def second_run():
    global d
    say("6. con --user: sin dialogo de acceso; cerrar la pagina termina la sesion")
    host = Host("cierre", "--user", "ana", environment={"TULVA_PASSWORD": "demo"})
    d = browser()
    d.get(host.url)
    wait("el arbol del menu", lambda: rows() == TOP)
    if d.find_element(By.ID, "acceso").is_displayed():
        fail("el dialogo de acceso aparece con --user")
    started = time.monotonic()
    d.get("about:blank")
    code = host.wait_end(40)
    waited = time.monotonic() - started
    if code >= 64:
        fail(f"el host termino con {code}")
    if "la pagina se cerro" not in host.errors():
        fail(f"el host no dice por que termina: {host.errors()!r}")
    say(f"  el host termino con {code} a los {waited:.1f} s")
    d.quit()
    d = None


def main():
    global d
    try:
        refused_addresses()
        first_run()
        second_run()
    except Failure as failure:
        print(f"e2e-web: FALLO: {failure}", file=sys.stderr)
        if d is not None:
            try:
                d.save_screenshot(os.path.join(CAPTURES, "fallo.png"))
                print(f"e2e-web: la pagina: {d.find_element(By.TAG_NAME, 'body').text[:2000]!r}", file=sys.stderr)
            except WebDriverException:
                pass
        return 1
    finally:
        if d is not None:
            try:
                d.quit()
            except WebDriverException:
                pass
    say("todo bien")
    return 0


if __name__ == "__main__":
    sys.exit(main())
