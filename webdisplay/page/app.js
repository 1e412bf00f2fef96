// The page of the web display. It draws each window from the snapshot the program sends and sends
// back what the user does: keys as the runtime's key codes, clicks, typed text. What a key means
// on a list is the program's to decide; the page moves nothing by itself.
'use strict';

const Shift = 0x100, Ctrl = 0x200, Alt = 0x400;
const F1 = 0x70;
const CodeKeys = {
  Tab: 9, Enter: 13, NumpadEnter: 13, Escape: 27, Space: 32, PageUp: 33, PageDown: 34, End: 35, Home: 36,
  ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Insert: 45, Delete: 46,
};

// The runtime's code of a key, or 0 for a key it does not know.
function keyCode(event) {
  const code = event.code || '';
  let base = 0;
  if (/^Key[A-Z]$/.test(code)) base = code.charCodeAt(3);
  else if (/^Digit[0-9]$/.test(code)) base = code.charCodeAt(5);
  else if (/^F([1-9]|1[0-9]|2[0-4])$/.test(event.key)) base = F1 + Number(event.key.slice(1)) - 1;
  else base = CodeKeys[code] || 0;
  if (!base) return 0;
  return base | (event.shiftKey ? Shift : 0) | (event.ctrlKey ? Ctrl : 0) | (event.altKey ? Alt : 0);
}
const isFunctionKey = (k) => (k & 0xFF) >= F1 && (k & 0xFF) < F1 + 24;

const $ = (id) => document.getElementById(id);
const desk = $('escritorio');
let socket = null;
let phase = 'login';
let tries = 0;
const windows = new Map();  // id -> {shot, element, body, rows: Map(field -> {rows, shown})}
let active = 0;
let box = null;             // the box on the page: {b, buttons, current}
let focusApplied = '';      // the window and control the page last gave the focus to
let units = {x: 1.5, y: 1.75};
const currentTab = new Map();

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

// Dialog units to pixels: x a quarter of the average character width, y an eighth of the line.
function measure(font) {
  const probe = document.createElement('span');
  probe.style.cssText = 'position:absolute;visibility:hidden;white-space:nowrap;';
  probe.style.font = font;
  probe.textContent = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
  document.body.appendChild(probe);
  const box = probe.getBoundingClientRect();
  probe.remove();
  return {x: box.width / 52 / 4, y: box.height / 8};
}
function fontOf(shot) {
  const points = shot.font && shot.font.points > 0 ? shot.font.points : 8;
  return `${shot.font && shot.font.bold ? 'bold ' : ''}${points}pt "MS Sans Serif", "Liberation Sans", "DejaVu Sans", sans-serif`;
}
function place(element, at, u) {
  element.style.left = `${Math.round(at[0] * u.x)}px`;
  element.style.top = `${Math.round(at[1] * u.y)}px`;
  if (at[2] >= 0) element.style.width = `${Math.round(at[2] * u.x)}px`;
  if (at[3] >= 0) element.style.height = `${Math.round(at[3] * u.y)}px`;
}

// "&Expandir Todo": the text without its marks, and the letter after the first single "&".
function plain(text) { return (text || '').replace(/&(.)/g, '$1'); }
function accelerator(text) {
  const found = /&([^&])/.exec(text || '');
  return found ? found[1].toUpperCase() : '';
}
function withAccelerator(element, text) {
  element.textContent = '';
  const found = /&([^&])/.exec(text || '');
  if (!found) {
    element.textContent = plain(text);
    return;
  }
  element.append(plain(text.slice(0, found.index)));
  const letter = document.createElement('u');
  letter.textContent = found[1];
  element.append(letter, plain(text.slice(found.index + 2)));
}

// --- windows

function windowElement(shot) {
  const element = document.createElement('section');
  element.className = 'ventana';
  element.dataset.window = shot.id;
  element.setAttribute('role', 'region');
  const title = document.createElement('h2');
  title.className = 'titulo';
  const caption = document.createElement('span');
  caption.id = `v${shot.id}-titulo`;
  const close = document.createElement('button');
  close.type = 'button';
  close.textContent = 'x';
  close.tabIndex = -1;
  close.setAttribute('aria-label', 'Cerrar');
  close.addEventListener('click', () => send({t: 'close', w: shot.id}));
  title.append(caption, close);
  const body = document.createElement('div');
  body.className = 'cuerpo';
  element.append(title, body);
  element.setAttribute('aria-labelledby', caption.id);
  element.addEventListener('mousedown', () => setActive(shot.id, false));
  desk.appendChild(element);
  return {element, caption, body, rows: new Map(), controls: new Map()};
}

function nameOf(control, shot) {
  const text = plain(control.text);
  if (text) return text;
  if (control.tip) return control.tip;
  if (control.message) return control.message;
  // An entry or a list is named by the prompt before it.
  const at = shot.controls.indexOf(control);
  for (let i = at - 1; i >= 0; --i) {
    const before = shot.controls[i];
    if (before.kind === 'prompt' && plain(before.text)) return plain(before.text).replace(/:$/, '');
    if (before.kind !== 'text') break;
  }
  return control.icon || control.name;
}

function shows(shot, control) {
  let parent = control.parent;
  for (let depth = 0; parent && depth < 16; ++depth) {
    const holder = shot.controls.find((c) => c.no === parent);
    if (!holder) break;
    if (holder.hidden) return false;
    if (holder.kind === 'tab') {
      const sheet = holder.parent;
      const chosen = currentTab.get(`${shot.id}:${sheet}`) ||
        (shot.controls.find((c) => c.kind === 'tab' && c.parent === sheet && !c.hidden) || {}).no;
      if (chosen !== holder.no) return false;
    }
    parent = holder.parent;
  }
  return !control.hidden;
}

function drawList(win, shot, control, element) {
  let cached = win.rows.get(control.no);
  if (control.rows) {
    cached = {rows: control.rows, shown: control.shown};
    win.rows.set(control.no, cached);
  }
  if (!cached) cached = {rows: [], shown: []};
  const tree = control.tree;
  element.setAttribute('role', tree ? 'tree' : 'listbox');
  const prefix = `v${shot.id}-c${control.no}-f`;
  // Rows are drawn again only when they came anew.
  if (control.rows || !element.firstChild) {
    element.textContent = '';
    for (const [row, depth, children, expanded, size, position] of cached.shown) {
      const data = cached.rows[row - 1];
      const item = document.createElement('div');
      item.className = 'fila';
      item.id = prefix + row;
      item.dataset.row = row;
      item.setAttribute('role', tree ? 'treeitem' : 'option');
      if (tree) {
        item.setAttribute('aria-level', depth);
        if (children) item.setAttribute('aria-expanded', expanded ? 'true' : 'false');
      }
      item.setAttribute('aria-setsize', size);
      item.setAttribute('aria-posinset', position);
      item.style.paddingLeft = `${(depth - 1) * 12}px`;
      item.style.height = `${Math.round(8 * win.units.y)}px`;
      const expander = document.createElement('span');
      expander.className = 'expansor';
      expander.setAttribute('aria-hidden', 'true');
      expander.textContent = tree && children ? (expanded ? '-' : '+') : '';
      if (tree && children) {
        expander.addEventListener('click', (event) => {
          event.stopPropagation();
          send({t: expanded ? 'collapse' : 'expand', w: shot.id, f: control.no, r: row});
        });
      }
      const text = document.createElement('span');
      text.textContent = data ? data.text : '';
      item.append(expander, text);
      item.dataset.fg = (data && data.fg) || '';
      item.dataset.bg = (data && data.bg) || '';
      item.dataset.sfg = (data && data.sfg) || '';
      item.dataset.sbg = (data && data.sbg) || '';
      item.addEventListener('click', () => send({t: 'highlight', w: shot.id, f: control.no, r: row}));
      item.addEventListener('dblclick', () => send({t: 'choose', w: shot.id, f: control.no, r: row}));
      element.appendChild(item);
    }
  }
  // The highlight is the program's: the active descendant follows it.
  let current = null;
  for (const item of element.children) {
    const selected = Number(item.dataset.row) === control.selected;
    item.setAttribute('aria-selected', selected ? 'true' : 'false');
    item.style.color = (selected ? item.dataset.sfg : item.dataset.fg) || '';
    item.style.background = (selected ? item.dataset.sbg : item.dataset.bg) || '';
    if (selected) current = item;
  }
  if (current) {
    element.setAttribute('aria-activedescendant', current.id);
    const top = current.offsetTop, bottom = top + current.offsetHeight;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (bottom > element.scrollTop + element.clientHeight) element.scrollTop = bottom - element.clientHeight;
  } else {
    element.removeAttribute('aria-activedescendant');
  }
}

function controlElement(win, shot, control) {
  let element = win.controls.get(control.no);
  if (element && element.dataset.kind === control.kind) return element;
  if (element) element.remove();
  switch (control.kind) {
    case 'button':
      element = document.createElement('button');
      element.type = 'button';
      element.addEventListener('click', (event) => {
        if (event.detail > 0) send({t: 'press', w: shot.id, f: control.no});
      });
      break;
    case 'check': {
      element = document.createElement('label');
      element.className = 'casilla';
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.addEventListener('click', (event) => {
        event.preventDefault();
        const now = win.shot.controls.find((c) => c.no === control.no);
        send({t: 'check', w: shot.id, f: control.no, v: !(now && now.value)});
      });
      element.append(box, document.createElement('span'));
      break;
    }
    case 'entry':
      element = document.createElement('input');
      element.spellcheck = false;
      element.autocomplete = 'off';
      element.addEventListener('change', () => {
        if (element.value !== element.dataset.sent) {
          element.dataset.sent = element.value;
          send({t: 'type', w: shot.id, f: control.no, v: element.value});
        }
      });
      break;
    case 'list':
      element = document.createElement('div');
      element.className = 'lista';
      element.tabIndex = 0;
      break;
    case 'sheet':
      element = document.createElement('div');
      element.className = 'pestanas';
      element.setAttribute('role', 'tablist');
      break;
    default:
      element = document.createElement('span');
      element.className = 'etiqueta';
  }
  element.classList.add('control');
  element.dataset.kind = control.kind;
  element.dataset.field = control.no;
  element.dataset.name = control.name;
  element.id = `v${shot.id}-c${control.no}`;
  element.addEventListener('focusin', () => {
    const now = win.shot;
    if (now && now.focus !== control.no && ['button', 'check', 'entry', 'list'].includes(control.kind)) {
      send({t: 'focus', w: shot.id, f: control.no});
    }
  });
  win.body.appendChild(element);
  win.controls.set(control.no, element);
  return element;
}

function drawWindow(shot) {
  let win = windows.get(shot.id);
  if (!win) {
    win = windowElement(shot);
    windows.set(shot.id, win);
  }
  win.shot = shot;
  win.units = measure(fontOf(shot));
  const u = win.units;
  const {element, body} = win;
  element.hidden = shot.hidden;
  element.style.font = fontOf(shot);
  win.caption.textContent = shot.caption || shot.name;
  const index = [...windows.keys()].indexOf(shot.id);
  element.style.left = `${shot.at[0] >= 0 ? Math.round(shot.at[0] * u.x) : 16 + 28 * index}px`;
  element.style.top = `${shot.at[1] >= 0 ? Math.round(shot.at[1] * u.y) : 12 + 28 * index}px`;
  body.style.width = `${Math.round(shot.at[2] * u.x)}px`;
  body.style.height = `${Math.round(shot.at[3] * u.y)}px`;
  const seen = new Set();
  for (const control of shot.controls) {
    seen.add(control.no);
    const el = controlElement(win, shot, control);
    place(el, control.at, u);
    el.hidden = !shows(shot, control);
    const name = nameOf(control, shot);
    const key = accelerator(control.text);
    switch (control.kind) {
      case 'button':
        withAccelerator(el, control.text || control.icon);
        el.disabled = control.disabled;
        el.setAttribute('aria-label', name);
        if (control.tip) el.title = control.tip;
        if (key) el.setAttribute('aria-keyshortcuts', `Alt+${key}`);
        break;
      case 'check': {
        const input = el.firstChild;
        input.checked = Boolean(control.value);
        input.disabled = control.disabled;
        withAccelerator(el.lastChild, control.text);
        if (!plain(control.text)) input.setAttribute('aria-label', name);
        else input.removeAttribute('aria-label');
        break;
      }
      case 'entry':
        el.type = control.secret ? 'password' : 'text';
        el.disabled = control.disabled;
        if (control.max > 0) el.maxLength = control.max;
        el.setAttribute('aria-label', name);
        if (document.activeElement !== el || el.dataset.sent === el.value) {
          if (el.value !== control.value) el.value = control.value;
          el.dataset.sent = control.value;
        }
        break;
      case 'list':
        el.setAttribute('aria-label', name);
        if (control.disabled) el.setAttribute('aria-disabled', 'true');
        else el.removeAttribute('aria-disabled');
        drawList(win, shot, control, el);
        break;
      case 'sheet':
        el.setAttribute('aria-label', name);
        el.textContent = '';
        for (const tab of shot.controls.filter((c) => c.kind === 'tab' && c.parent === control.no && !c.hidden)) {
          const button = document.createElement('button');
          button.type = 'button';
          button.setAttribute('role', 'tab');
          withAccelerator(button, tab.text);
          button.setAttribute('aria-label', nameOf(tab, shot));
          const chosen = currentTab.get(`${shot.id}:${control.no}`) ||
            (shot.controls.find((c) => c.kind === 'tab' && c.parent === control.no && !c.hidden) || {}).no;
          button.setAttribute('aria-selected', chosen === tab.no ? 'true' : 'false');
          button.addEventListener('click', () => {
            currentTab.set(`${shot.id}:${control.no}`, tab.no);
            drawWindow(win.shot);
          });
          el.appendChild(button);
        }
        el.style.height = '';
        break;
      case 'tab':
        el.textContent = '';
        break;
      default:
        withAccelerator(el, control.text);
    }
  }
  for (const [no, el] of win.controls) {
    if (!seen.has(no)) {
      el.remove();
      win.controls.delete(no);
    }
  }
}

function setActive(id, fromProgram) {
  if (fromProgram) active = id;
  for (const [key, win] of windows) {
    win.element.classList.toggle('activa', key === id);
    win.element.style.zIndex = key === id ? 10 : 1;
  }
}

// The focus goes where the program says, in the active window, once per change.
function applyFocus() {
  if (phase !== 'run' || box) return;
  const win = windows.get(active);
  if (!win || !win.shot || win.shot.hidden) return;
  const key = `${active}:${win.shot.focus}`;
  if (key === focusApplied) return;
  const element = win.controls.get(win.shot.focus);
  if (!element || element.hidden) return;
  focusApplied = key;
  const target = element.dataset.kind === 'check' ? element.firstChild : element;
  if (document.activeElement !== target) target.focus({preventScroll: false});
}

// --- the frame, the login dialog, the boxes

function showFrame(message) {
  phase = message.phase;
  $('estado').textContent = message.status || '';
  const list = $('lista-procedimientos');
  list.textContent = '';
  for (const procedure of message.procedures) {
    const item = document.createElement('li');
    item.textContent = `${procedure.thread} ${procedure.name}`;
    list.appendChild(item);
  }
  if (!message.procedures.length) {
    const item = document.createElement('li');
    item.textContent = 'ninguno';
    list.appendChild(item);
  }
  $('mostrar-menu').disabled = phase !== 'run';
  const login = $('acceso-fondo');
  if (phase === 'login' && login.hidden) {
    login.hidden = false;
    $('acceso-usuario').focus();
  } else if (phase !== 'login') {
    login.hidden = true;
    $('acceso-clave').value = '';
  }
  if (phase === 'end') {
    $('fin-texto').textContent = message.text || 'La sesion ha terminado.';
    $('fin-fondo').hidden = false;
    $('caja-fondo').hidden = true;
    box = null;
  }
  if (phase === 'run') applyFocus();
}

function login() {
  const user = $('acceso-usuario').value.trim();
  const password = $('acceso-clave');
  if (!user) {
    $('acceso-error').textContent = 'Escriba el usuario.';
    $('acceso-usuario').focus();
    return;
  }
  send({t: 'login', user, password: password.value});
  password.value = '';
}

function loginAnswer(message) {
  if (message.ok) {
    $('acceso-error').textContent = '';
    return;
  }
  const left = message.left;
  $('acceso-error').textContent = message.error + (left ? ` Quedan ${left} intento${left === 1 ? '' : 's'}.` : '');
  $('acceso-clave').focus();
}

function showBox(message) {
  box = {b: message.b, buttons: message.buttons, current: message.current};
  $('caja-titulo').textContent = message.caption || 'Sistema de Evaluacion';
  $('caja-texto').textContent = message.text;
  const buttons = $('caja-botones');
  buttons.textContent = '';
  for (const {b, text} of message.buttons) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.button = b;
    withAccelerator(button, text);
    const key = accelerator(text);
    if (key) button.setAttribute('aria-keyshortcuts', key);
    button.addEventListener('click', (event) => {
      if (event.detail > 0) send({t: 'answer', b: message.b, button: b});
    });
    buttons.appendChild(button);
  }
  $('caja-fondo').hidden = false;
  const current = buttons.querySelector(`[data-button="${message.current}"]`);
  if (current) current.focus();
}

function boxDone(message) {
  if (!box || box.b !== message.b) return;
  box = null;
  $('caja-fondo').hidden = true;
  focusApplied = '';
  applyFocus();
}

function handle(message) {
  switch (message.t) {
    case 'frame': showFrame(message); break;
    case 'login': loginAnswer(message); break;
    case 'window': drawWindow(message); if (message.id === active) applyFocus(); break;
    case 'closed': {
      const win = windows.get(message.w);
      if (win) win.element.remove();
      windows.delete(message.w);
      break;
    }
    case 'active': setActive(message.w, true); focusApplied = ''; applyFocus(); break;
    case 'box': showBox(message); break;
    case 'boxdone': boxDone(message); break;
    default: break;
  }
}

// --- keys

document.addEventListener('keydown', (event) => {
  if (phase === 'end') return;
  const k = keyCode(event);
  if (phase === 'login') {
    if ((k & 0xFF) === 13) {
      event.preventDefault();
      if (event.target === $('acceso-usuario')) $('acceso-clave').focus();
      else login();
    }
    return;
  }
  if (!k) return;
  if (box) {
    event.preventDefault();
    send({t: 'boxkey', b: box.b, k});
    return;
  }
  if (k === F1 + 1) {
    event.preventDefault();
    send({t: 'menu'});
    return;
  }
  if (k === F1 + 9) {
    event.preventDefault();
    send({t: 'quit'});
    return;
  }
  const target = event.target;
  const windowElement = target.closest ? target.closest('.ventana') : null;
  const w = windowElement ? Number(windowElement.dataset.window) : active;
  if (!w) return;
  const control = target.closest ? target.closest('.control') : null;
  const f = control ? Number(control.dataset.field) : 0;
  const win = windows.get(w);
  const alerted = win && win.shot && win.shot.alerts.includes(k);
  if (control && control.dataset.kind === 'entry' && !alerted) {
    // Typing stays the entry's; Enter sends its text, and only the keys the window may want go on.
    if ((k & 0xFF) === 13 && !(k & (Alt | Ctrl))) {
      event.preventDefault();
      control.dataset.sent = control.value;
      send({t: 'type', w, f, v: control.value});
      return;
    }
    if (!(k & Alt) && !isFunctionKey(k) && (k & 0xFF) !== 27) return;
  } else if ((k === 9 || k === (9 | Shift)) && !alerted) {
    return;  // Tab: the browser moves the focus, and the page tells the program
  }
  event.preventDefault();
  send({t: 'key', w, f, k});
}, true);

// Space lifts on a button as a click: the key went to the program already.
document.addEventListener('keyup', (event) => {
  if (phase === 'run' && event.code === 'Space' && event.target.closest && event.target.closest('.control')) {
    event.preventDefault();
  }
}, true);

$('acceso-aceptar').addEventListener('click', login);
$('mostrar-menu').addEventListener('click', () => send({t: 'menu'}));
$('salir').addEventListener('click', () => send({t: 'quit'}));

// --- the connection

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(`${scheme}//${location.host}/ws`);
  socket.addEventListener('open', () => { tries = 0; });
  socket.addEventListener('message', (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (error) {
      return;
    }
    handle(message);
  });
  socket.addEventListener('close', () => {
    if (phase === 'end') return;
    $('estado').textContent = 'Se perdio la conexion con el programa; se vuelve a intentar...';
    // The program keeps the session for a while: the page comes back to it.
    if (++tries <= 5) setTimeout(connect, 1000);
    else {
      $('fin-texto').textContent = 'Se perdio la conexion con el programa.';
      $('fin-fondo').hidden = false;
    }
  });
}

units = measure('8pt "MS Sans Serif", "Liberation Sans", "DejaVu Sans", sans-serif');
connect();
