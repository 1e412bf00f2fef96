#!/usr/bin/python3
"""What a person waits for in the web page, measured in headless Chromium (selenium) in one run:

  - from the token's address opened to the menu's tree shown, against the page's own load (the
    page served by the same server, its script run, before any window came): their ratio;
  - a key on the tree to its highlight drawn: keydown to the frame after the new
    aria-activedescendant, over many keys, median and 90th percentile;
  - the session's memory: the host's resident set with the menu up, and its peak.

    bench/web/web_bench.py build/default/bin/evaluacion [RUNS] [KEYS]
"""
import os
import re
import select
import statistics
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

HOST = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
KEYS = int(sys.argv[3]) if len(sys.argv) > 3 else 60
BOUND = 20
work = tempfile.mkdtemp(prefix="web-bench-")


def browser():
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1000,900", f"--user-data-dir={work}/perfil"):
        options.add_argument(argument)
    options.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def start():
    env = dict(os.environ, TULVA_PASSWORD="demo")
    process = subprocess.Popen([HOST, "--web", "--user", "ana"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env)
    ready, _, _ = select.select([process.stdout], [], [], BOUND)
    if not ready:
        raise SystemExit("el host no escribe la direccion")
    url = re.search(r"http://\S+", process.stdout.readline().decode()).group(0)
    return process, url


def memory(pid):
    fields = {}
    for line in open(f"/proc/{pid}/status"):
        name, _, value = line.partition(":")
        if name in ("VmRSS", "VmHWM"):
            fields[name] = int(value.split()[0]) // 1024
    return fields


# Resolves with the page's own load and the tree's first row, in ms since the navigation began
# (the token's address, its redirect included).
TIMES = """
const done = arguments[arguments.length - 1];
const nav = performance.getEntriesByType('navigation')[0];
const check = () => {
  if (document.querySelector('[role=tree] [role=treeitem]')) {
    requestAnimationFrame(() => done([nav.domContentLoadedEventEnd, performance.now()]));
  } else {
    setTimeout(check, 1);
  }
};
check();
"""

# Presses the key through the page's listener chain as the browser would, timed from keydown to the
# frame drawn after the highlight moved.
KEY = """
const [key, done] = [arguments[0], arguments[arguments.length - 1]];
const tree = document.querySelector('section.ventana:not([hidden]) [role=tree]');
const before = tree.getAttribute('aria-activedescendant');
let start = 0;
const observer = new MutationObserver(() => {
  if (tree.getAttribute('aria-activedescendant') === before) return;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
});
observer.observe(tree, {attributes: true, subtree: true});
document.addEventListener('keydown', () => { start = performance.now(); }, {capture: true, once: true});
window.__press(key);
"""


def main():
    loads, trees, keys = [], [], []
    mem = {}
    for run in range(RUNS):
        process, url = start()
        d = browser()
        d.set_script_timeout(BOUND)
        try:
            d.get(url)
            loaded, shown = d.execute_async_script(TIMES)
            loads.append(loaded)
            trees.append(shown)
            if run == 0:
                mem = memory(process.pid)
                tree = d.find_element(By.CSS_SELECTOR, "[role=tree]")
                d.find_element(By.CSS_SELECTOR, "[role=tree] [role=treeitem]").click()
                WebDriverWait(d, BOUND).until(lambda _: tree.get_attribute("aria-activedescendant"))
                d.execute_script("window.__press = (key) => document.activeElement.dispatchEvent("
                                 "new KeyboardEvent('keydown', {key, code: key, bubbles: true, cancelable: true}));")
                for i in range(KEYS):
                    keys.append(d.execute_async_script(KEY, "ArrowDown" if i % 2 == 0 else "ArrowUp"))
        finally:
            d.quit()
            process.terminate()
            process.wait(30)
    ratio = statistics.median(trees) / statistics.median(loads)
    keys.sort()
    print("| figure | measured | baseline | ratio | target |")
    print("|---|---|---|---|---|")
    print(f"| token's address to the tree shown (median of {RUNS}) | {statistics.median(trees):.1f} ms | "
          f"{statistics.median(loads):.1f} ms (the page's own load) | {ratio:.2f} | <= 1.3 |")
    print(f"| a key to the highlight drawn (median of {KEYS}) | {statistics.median(keys):.1f} ms | 16.7 ms (one frame) | "
          f"{statistics.median(keys) / 16.7:.2f} | <= 1 |")
    print(f"| the same, 90th percentile | {keys[int(len(keys) * 0.9)]:.1f} ms | | | |")
    print(f"| the session's memory with the menu up | {mem.get('VmRSS')} MB resident, peak {mem.get('VmHWM')} MB | | | |")


if __name__ == "__main__":
    main()
