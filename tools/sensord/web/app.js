// The camera's image settings page: renders the dynamic UI style document
// (one tab per tab, a control per item), shows the values of the current
// scheme and what is unsaved, and follows the event stream.
'use strict';

const LENS_STEPS = {
  17: 'iris-up', 18: 'iris-down', 1569: 'zoom-in', 1570: 'zoom-out',
  1553: 'focus-near', 1554: 'focus-far', 1539: 'focus-once', 1616: 'lens-reset',
};
const DAY_MINUTES = 24 * 60;
// The table's lens items, which a lens step moves without recording.
const KEY_AUTO_FOCUS_MODE = 0x600;
const KEY_MF_POSITION = 0x610;
const KEY_MZ_POSITION = 0x620;
// An iris step puts the pipeline in iris priority (exposure mode 3)
// before it moves; the scheme's table keeps its own mode.
const KEY_EXPOSE_MODE = 16;
const EXPOSE_IRIS_PRIORITY = 3;

const state = {
  token: null,
  tokenHeader: 'X-Sensord-Token',
  status: null,
  params: new Map(),   // key -> parameter of /api/params
  items: new Map(),    // key -> { row, apply(value) }
  lastEvent: 0,
  tab: null,
  pipeline: new Map(), // key -> what the image-algorithm library holds
  pipelineEvents: 0, // pipeline events heard, against answers read meanwhile
};

const $ = (id) => document.getElementById(id);

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (name === 'class') node.className = value;
    else if (name === 'text') node.textContent = value;
    else if (name === 'style') Object.assign(node.style, value);  // not an attribute: the page allows no inline styles
    else if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
    else node.setAttribute(name, value === true ? '' : value);
  }
  for (const child of children) if (child) node.append(child);
  return node;
}

function headers(extra) {
  const h = Object.assign({}, extra);
  if (state.token) h[state.tokenHeader] = state.token;
  return h;
}

async function api(method, path, body) {
  const init = { method, cache: 'no-store', headers: headers() };
  if (method !== 'GET') {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body || {});
  }
  const res = await fetch(path, init);
  const text = await res.text();
  let data = null;
  try { data = text ? JSON.parse(text) : null; } catch (e) { data = null; }
  if (!res.ok) throw new Error(data && data.error ? data.error : `${res.status} ${res.statusText}`);
  return data;
}

let toastTimer = null;
function toast(text, kind) {
  const t = $('toast');
  t.textContent = text;
  t.className = 'toast' + (kind ? ' ' + kind : '');
  t.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.hidden = true; }, kind === 'bad' ? 6000 : 2600);
}

function hhmm(minutes) {
  const m = ((minutes % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  const h = Math.floor(minutes / 60) === 24 ? 24 : Math.floor(m / 60);
  return String(h).padStart(2, '0') + ':' + String(m % 60).padStart(2, '0');
}

// --- session -------------------------------------------------------------

async function askToken(wrong) {
  const dialog = $('login');
  $('login-error').hidden = !wrong;
  $('login-token').value = '';
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve($('login-token').value), { once: true });
    dialog.showModal();
  });
}

async function startSession() {
  const session = await api('GET', '/api/session');
  state.tokenHeader = session.tokenHeader || state.tokenHeader;
  if (!session.tokenRequired) {
    state.token = session.token;
    return;
  }
  state.token = sessionStorage.getItem('sensord-token');
  let wrong = false;
  for (;;) {
    if (state.token) {
      try { await api('GET', '/api/status'); sessionStorage.setItem('sensord-token', state.token); return; } catch (e) { wrong = true; }
    }
    state.token = await askToken(wrong);
  }
}

// --- the style document --------------------------------------------------

async function loadStyle() {
  const res = await fetch('/api/style', { cache: 'no-store', headers: headers() });
  if (!res.ok) throw new Error('the UI style cannot be read');
  const doc = new DOMParser().parseFromString(await res.text(), 'application/xml');
  if (doc.getElementsByTagName('parsererror').length) throw new Error('the UI style does not parse');
  return doc;
}

// The value Restore defaults gives this scheme: the style's, but where
// the reset gives a scheme its own (scheme 0 enabled).
function defaultOf(p) {
  return p.schemeDefault !== undefined ? p.schemeDefault : p.default;
}

// A value in the item's own words: a choice's label, else the number.
function valueText(p, v) {
  const c = p.menu ? p.menu.find((m) => m.value === v) : undefined;
  return c && c.label ? c.label : String(v);
}

// What the table holds: the field shows what reached the camera after a
// set on the factory table, which keeps its own value.
function tableValue(p) {
  return p.table !== undefined ? p.table : p.value;
}

function rangeHint(p) {
  const parts = [];
  if (p.type === 'integer' && p.min !== undefined) parts.push(`${p.min} – ${p.max}${p.unit ? ' ' + p.unit : ''}`);
  parts.push('default ' + valueText(p, defaultOf(p)));
  return parts.join(' · ');
}

function sliderControl(p, send) {
  const range = el('input', { type: 'range', min: p.min, max: p.max, step: p.step || 1, 'aria-label': p.label });
  const number = el('input', { type: 'number', min: p.min, max: p.max, step: p.step || 1, 'aria-label': p.label + ' value' });
  range.addEventListener('input', () => { number.value = range.value; });
  range.addEventListener('change', () => send(Number(range.value)));
  number.addEventListener('change', () => {
    if (number.value === '' || !Number.isInteger(Number(number.value))) { number.value = range.value; return; }
    send(Number(number.value));
  });
  const value = el('span', { class: 'value' }, number, p.unit ? el('span', { class: 'unit', text: p.unit }) : null);
  const node = el('div', { class: 'control' }, range, value);
  return { node, apply(v) { range.value = v; number.value = v; } };
}

function numberControl(p, send) {
  const number = el('input', { type: 'number', step: 1, 'aria-label': p.label });
  number.addEventListener('change', () => send(Number(number.value)));
  return { node: el('div', { class: 'control' }, number), apply(v) { number.value = v; } };
}

function selectControl(p, element, send) {
  const select = el('select', { 'aria-label': p.label });
  for (const item of element.children) {
    if (!item.hasAttribute('index')) continue;
    select.append(el('option', { value: parseInt(item.getAttribute('index'), 10), text: item.getAttribute('label') || item.getAttribute('index') }));
  }
  select.addEventListener('change', () => send(Number(select.value)));
  return {
    node: el('div', { class: 'control' }, select),
    apply(v) {
      if (![...select.options].some((o) => Number(o.value) === v)) {
        select.append(el('option', { value: v, text: `${v} (not offered)` }));
      }
      select.value = String(v);
    },
  };
}

function switchControl(p, send) {
  const input = el('input', { type: 'checkbox', role: 'switch', 'aria-label': p.label });
  const label = el('span', { class: 'state' });
  input.addEventListener('change', () => send(input.checked ? 1 : 0));
  const node = el('div', { class: 'control' }, el('label', { class: 'switch' }, input, el('span', { class: 'track' }), label));
  const names = p.menu || [];
  return {
    node,
    apply(v) {
      input.checked = v !== 0;
      const c = names.find((x) => x.value === v);
      label.textContent = c ? c.label : (v ? 'On' : 'Off');
    },
  };
}

// Requests of one key go out in the order the user makes them; only the
// answer to the latest one is shown, and while any is out, events do not
// move the control under the user's hand.
async function setValue(key, value) {
  const p = state.params.get(key);
  const item = state.items.get(key);
  const seq = (item.seq = (item.seq || 0) + 1);
  item.busy = (item.busy || 0) + 1;
  item.chain = (item.chain || Promise.resolve()).then(async () => {
    try {
      const answer = await api('POST', '/api/params', { values: { [key]: value } });
      const held = answer.values[String(key)];
      const applied = (answer.applied || {})[String(key)] || {};
      p.value = held;
      p.table = applied.factoryValue !== undefined ? applied.factoryValue : held;
      refreshInactiveSoon();
      refreshPictureSoon();
      if (seq === item.seq) {
        item.apply(held);
        // The factory table records nothing: the value reached the camera
        // all the same.
        if (applied.factoryValue !== undefined) {
          toast(`${p.label}: ${held} applied; the factory table keeps ${applied.factoryValue} (choose a scheme to keep a value)`);
        } else if (held !== value) {
          toast(`${p.label}: the camera keeps ${held}`, 'bad');
        }
      }
      if (key === KEY_MZ_POSITION || key === KEY_MF_POSITION) await showLensAfterSet(key, p, held);
    } catch (e) {
      toast(e.message, 'bad');
      if (seq === item.seq) item.apply(p.value);
    } finally {
      item.busy -= 1;
      refreshPipelineSoon();
    }
  });
  return item.chain;
}

function renderParam(element, p) {
  const send = (v) => setValue(p.key, v);
  let control;
  if (p.type === 'boolean') control = switchControl(p, send);
  else if (p.type === 'menu') control = selectControl(p, element, send);
  else if (p.min !== undefined && p.max !== undefined) control = sliderControl(p, send);
  else control = numberControl(p, send);
  const name = element.getAttribute('name') || p.label;
  const hint = el('span', { class: 'item-hint', text: rangeHint(p) });
  const row = el('div', { class: 'item', 'data-key': p.key },
    el('div', { class: 'item-label' },
      el('span', { class: 'item-name', text: name }),
      hint,
      el('span', { class: 'mark unsaved-mark', text: 'unsaved' }),
      el('span', { class: 'mark moved', text: 'lens moved, not stored' }),
      el('span', { class: 'why' }),
      el('span', { class: 'pipe' })),
    control.node);
  const ratio = p.key === KEY_MZ_POSITION ? el('span', { class: 'ratio' }) : null;
  if (ratio) control.node.append(ratio);
  // Back to the value Restore defaults would give this scheme: a set,
  // unsaved until Store, as any other change.
  const reset = el('button', { type: 'button', class: 'reset', 'aria-label': `${name}: default` });
  reset.textContent = '↺';
  reset.addEventListener('click', () => setValue(p.key, defaultOf(state.params.get(p.key))));
  control.node.append(reset);
  const apply = (v) => {
    control.apply(v);
    const now = state.params.get(p.key) || p;
    hint.textContent = rangeHint(now);
    showReset(reset, name, now, v);
  };
  state.items.set(p.key, { row, apply, tab: null, ratio, reset, name });
  apply(p.value);
  return row;
}

// The default button stays offered where the table holds the default but
// the camera holds another value: its set reaches the camera.
function showReset(reset, name, p, v) {
  const d = defaultOf(p);
  const at = state.pipeline.get(p.key);
  const cameraElsewhere = at !== undefined && at !== d;
  reset.disabled = v === d && !cameraElsewhere;
  reset.title = !reset.disabled ? `Back to the default: ${valueText(p, d)}`
    : `${name} is at its default (${valueText(p, d)})`;
}

function ratioText(ratio) {
  if (ratio === undefined || ratio === null) return '';
  if (ratio < 0) return 'above 16×';
  return `${(ratio / 1000).toFixed(ratio % 1000 ? 2 : 0)}×`;
}

// A lens step moves the lens, not the table: the fields it moved show
// where the lens is now, marked as not stored.
function showLens(lens, moved) {
  state.lens = Object.assign(state.lens || {}, lens);
  const shown = [];
  if (lens.zoom) shown.push([KEY_MZ_POSITION, lens.zoom.position]);
  if (lens.focus !== undefined) shown.push([KEY_MF_POSITION, lens.focus]);
  if (lens.focusMode !== undefined) shown.push([KEY_AUTO_FOCUS_MODE, lens.focusMode]);
  for (const [key, v] of shown) {
    const item = state.items.get(key);
    if (!item) continue;
    if (moved && !item.busy) item.apply(v);
    const p = state.params.get(key);
    item.row.classList.toggle('moved', Boolean(moved) && p && p.value !== v);
  }
  const zoomItem = state.items.get(KEY_MZ_POSITION);
  if (zoomItem && state.lens.zoom) zoomItem.ratio.textContent = 'zoom ' + ratioText(state.lens.zoom.ratio);
}

// A typed lens position: the ratio follows where the lens is, and where
// the table and the lens differ the page says both.
async function showLensAfterSet(key, p, held) {
  const lens = await api('GET', '/api/lens');
  const at = key === KEY_MZ_POSITION ? (lens.zoom || {}).position : lens.focus;
  showLens(lens, at !== held);
  if (at !== undefined && at !== held) toast(`${p.label}: the table holds ${held}, the lens is at ${at}`, 'bad');
}

async function lensStep(step, button) {
  button.disabled = true;
  try {
    const lens = await api('POST', '/api/lens', { step });
    refreshPictureSoon();
    if (step.startsWith('iris')) {
      // What the step changed is the exposure mode, not the lens.
      const p = state.params.get(KEY_EXPOSE_MODE);
      const name = (v) => ((p && p.menu || []).find((m) => m.value === v) || { label: String(v) }).label;
      const kept = p && p.value !== EXPOSE_IRIS_PRIORITY ? ` (the scheme keeps ${name(p.value)})` : '';
      toast(`${button.textContent}: exposure in ${name(EXPOSE_IRIS_PRIORITY)} now${kept}`);
      button.disabled = false;
      return;
    }
    showLens(lens, true);
    const parts = [];
    if (lens.zoom) parts.push('zoom ' + ratioText(lens.zoom.ratio));
    if (lens.focus !== undefined) parts.push('focus at ' + lens.focus);
    toast(`${button.textContent}: ${parts.join(', ')}`);
  } catch (e) { toast(e.message, 'bad'); }
  button.disabled = false;
}

function renderPanel(tab) {
  const panel = el('div', { class: 'panel', role: 'tabpanel', 'data-tab': tab.getAttribute('key') });
  const key = tab.getAttribute('key');
  const defaults = el('button', { type: 'button', class: 'tab-defaults', text: 'Defaults for this tab' });
  defaults.addEventListener('click', () => tabDefaults(key, tab.getAttribute('name') || key, defaults));
  panel.append(el('div', { class: 'panel-tools' }, defaults));
  let buttons = null;
  for (const child of tab.children) {
    if (!child.hasAttribute('id')) continue;
    const id = parseInt(child.getAttribute('id'), 10);
    const type = child.getAttribute('type');
    if (type === 'button') {
      if (!buttons) {
        buttons = el('div', { class: 'buttons' });
        panel.append(el('div', { class: 'item' }, el('div', { class: 'item-label' }, el('span', { class: 'item-name', text: 'Steps' })), buttons));
      }
      const step = LENS_STEPS[id];
      const b = el('button', { type: 'button', 'data-step': step, text: child.getAttribute('name'), disabled: !step });
      b.addEventListener('click', () => lensStep(step, b));
      buttons.append(b);
    } else if (type === 'label') {
      panel.append(el('div', { class: 'notice', text: 'ⓘ ' + (child.getAttribute('name') || '') }));
    } else if (state.params.has(id)) {
      const row = renderParam(child, state.params.get(id));
      state.items.get(id).tab = key;
      panel.append(row);
    }
  }
  if (!panel.querySelector('.item[data-key]')) panel.querySelector('.panel-tools').remove();
  return panel;
}

// The items of a tab whose value is not what Restore defaults gives this
// scheme.
function tabChanges(tabKey) {
  const out = [];
  for (const [key, item] of state.items) {
    const p = state.params.get(key);
    if (item.tab !== tabKey || !p || p.value === undefined) continue;
    if (p.value !== defaultOf(p)) out.push([key, p]);
  }
  return out;
}

// Every item of the tab back to its default, after the user confirms: a
// set, unsaved until Store (Undo takes it back), unlike Restore defaults,
// which stores every scheme.
async function tabDefaults(tabKey, tabName, button) {
  await Promise.all([...state.items.values()].filter((i) => i.tab === tabKey).map((i) => i.chain).filter(Boolean));
  const changes = tabChanges(tabKey);
  if (!changes.length) { toast(`${tabName}: every item is at its default`); return; }
  const s = state.status;
  const where = s ? schemeName(s.scheme, s) : 'this scheme';
  $('tab-defaults-title').textContent = `Defaults for ${tabName}?`;
  $('tab-defaults-text').textContent =
    `${changes.length} item${changes.length > 1 ? 's' : ''} of ${tabName} go back to the defaults in ${where}. ` +
    'They stay unsaved until you press Store; Undo takes them back.';
  $('tab-defaults-list').replaceChildren(...changes.map(([, p]) =>
    el('li', { text: `${p.label}: ${valueText(p, p.value)} → ${valueText(p, defaultOf(p))}` })));
  if (await dialogChoice('tab-defaults-confirm') !== 'set') return;
  button.disabled = true;
  const values = {};
  for (const [key, p] of changes) values[key] = defaultOf(p);
  for (const [key] of changes) state.items.get(key).busy = (state.items.get(key).busy || 0) + 1;
  try {
    await api('POST', '/api/params', { values });
    toast(`${tabName}: ${changes.length} item${changes.length > 1 ? 's' : ''} at the defaults, unsaved`, 'good');
  } catch (e) {
    toast(e.message, 'bad');
  } finally {
    for (const [key] of changes) state.items.get(key).busy -= 1;
    button.disabled = false;
  }
  try { applyParams(await api('GET', '/api/params')); } catch (e) { /* the stream brings it */ }
  refreshPictureSoon();
  refreshPipelineSoon();
}

function selectTab(key) {
  state.tab = key;
  for (const b of document.querySelectorAll('.tab')) {
    b.setAttribute('aria-selected', String(b.dataset.tab === key));
    // On a phone the tabs are one row that scrolls: the open one in view.
    if (b.dataset.tab === key) b.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
  for (const p of document.querySelectorAll('.panel')) p.hidden = p.dataset.tab !== key;
}

function renderStyle(doc) {
  const tabs = $('tabs');
  const panels = $('panels');
  tabs.replaceChildren();
  panels.replaceChildren();
  state.items.clear();
  const root = doc.documentElement;
  for (const tab of root.children) {
    if (!tab.hasAttribute('key') || tab.hasAttribute('id')) continue;
    const key = tab.getAttribute('key');
    tabs.append(el('button', { type: 'button', class: 'tab', role: 'tab', 'data-tab': key, text: tab.getAttribute('name') || key, onclick: () => selectTab(key) }));
    panels.append(renderPanel(tab));
  }
  const first = tabs.querySelector('.tab');
  const keep = state.tab && tabs.querySelector(`.tab[data-tab="${CSS.escape(state.tab)}"]`);
  if (first) selectTab(keep ? state.tab : first.dataset.tab);
  const family = root.getAttribute('family');
  return family;
}

// --- values, unsaved marks, status ---------------------------------------

function applyParams(list) {
  for (const p of list.params) {
    state.params.set(p.key, p);
    const item = state.items.get(p.key);
    if (item) item.apply(p.value);
  }
  markUnsaved(list.params.filter((p) => p.flags.includes('unsaved')).map((p) => p.key));
  markInactive(list);
  showNotes();
}

// Items that another item's value makes ineffective are greyed, with why;
// they stay usable, so that they are ready when the mode changes.
function markInactive(list) {
  for (const p of list.params) {
    const item = state.items.get(p.key);
    if (!item) continue;
    // A value set in range again by any client clears its mark too.
    item.row.classList.toggle('out-of-range', p.flags.includes('out-of-range'));
    item.row.classList.toggle('inactive', Boolean(p.inactive));
    item.row.querySelector('.why').textContent = p.inactive ? `No effect now: ${p.inactive}` : '';
  }
}

let inactiveTimer = null;
function refreshInactiveSoon() {
  clearTimeout(inactiveTimer);
  inactiveTimer = setTimeout(() => api('GET', '/api/params').then(markInactive).catch(() => {}), 120);
}

function markUnsaved(keys) {
  const set = new Set(keys);
  const tabsWith = new Set();
  for (const [key, item] of state.items) {
    const on = set.has(key);
    item.row.classList.toggle('unsaved', on);
    if (on) tabsWith.add(item.tab);
  }
  for (const b of document.querySelectorAll('.tab')) {
    const dot = b.querySelector('.dot');
    if (tabsWith.has(b.dataset.tab) && !dot) b.append(el('span', { class: 'dot', title: 'unsaved changes' }));
    if (!tabsWith.has(b.dataset.tab) && dot) dot.remove();
  }
  state.unsavedHere = set.size;
  const count = $('unsaved-count');
  count.hidden = set.size === 0;
  count.textContent = `${set.size} unsaved`;
  $('store').classList.toggle('pending', set.size > 0);
}

// Changes that wait in schemes other than the current one, by scheme.
function renderUnsavedElsewhere(s) {
  const per = s.unsavedPerScheme || [];
  const others = per.map((n, i) => [i, n]).filter(([i, n]) => n > 0 && i !== s.scheme);
  const line = $('unsaved-schemes');
  line.hidden = others.length === 0;
  line.textContent = others.length
    ? 'Not stored in other schemes: ' + others.map(([i, n]) => `Scheme ${i} (${n})`).join(', ') +
      '. Choose the scheme and press Store to keep them.'
    : '';
}

function schemeName(i, s) {
  return i === s.schemeSum ? 'Factory defaults' : `Scheme ${i}`;
}

function renderSchemes(s) {
  const select = $('scheme');
  const per = s.unsavedPerScheme || [];
  // Updated in place: a list the user has open stays open.
  if (select.options.length !== s.schemeSum + 1) {
    select.replaceChildren();
    for (let i = 0; i <= s.schemeSum; i++) select.append(el('option', { value: i }));
  }
  for (let i = 0; i <= s.schemeSum; i++) {
    const w = s.windows[i];
    const span = w ? (w.enabled ? ` · ${w.start}–${w.end}` : ' · window off') : '';
    const unsaved = per[i] ? ` · ${per[i]} unsaved` : '';
    const text = schemeName(i, s) + span + unsaved;
    if (select.options[i].textContent !== text) select.options[i].textContent = text;
  }
  renderUnsavedElsewhere(s);
  select.value = String(s.scheme);
  $('mode').value = String(s.mode ? 1 : 0);
  const factory = s.scheme === s.schemeSum;
  $('store').disabled = factory;
  $('undo').disabled = factory;
}

function segment(from, to, cls) {
  const left = (from / DAY_MINUTES) * 100;
  const width = ((to - from) / DAY_MINUTES) * 100;
  return el('div', { class: 'tl-seg' + (cls ? ' ' + cls : ''), style: { left: `${left}%`, width: `${width}%` } });
}

// Interval [a, b) minus a list of intervals, as a list of intervals.
function subtract(range, cuts) {
  let parts = [range];
  for (const [c0, c1] of cuts) {
    const next = [];
    for (const [a, b] of parts) {
      if (c1 <= a || c0 >= b) { next.push([a, b]); continue; }
      if (a < c0) next.push([a, c0]);
      if (c1 < b) next.push([c1, b]);
    }
    parts = next;
  }
  return parts;
}

// Which scheme the sensor thread picks at each time: the first enabled
// window that holds it, else scheme 0. A window that an earlier one
// covers is shadowed there.
function windowParts(windows) {
  const taken = [];
  const parts = windows.map((w) => {
    if (!w.enabled || !w.valid) return { active: [], shadowed: [] };
    const range = [w.startMinutes, Math.min(w.endMinutes, DAY_MINUTES)];
    const active = subtract(range, taken);
    const shadowed = subtract(range, active);
    taken.push(range);
    return { active, shadowed };
  });
  const fallback = subtract([0, DAY_MINUTES], taken);
  return { parts, fallback };
}

function renderTimeline(s) {
  const box = $('timeline');
  box.replaceChildren();
  const wrap = el('div', { class: 'tl-wrap' });
  const { parts, fallback } = windowParts(s.windows);
  // In manual mode no window is in force: the scheme chosen by hand holds
  // all day, and the windows are drawn as kept for automatic mode.
  const manual = s.mode === 0;
  for (const w of s.windows) {
    if (manual) {
      const track = el('div', { class: 'tl-track' }, el('div', { class: 'tl-grid' }));
      if (w.enabled && w.valid) track.append(segment(w.startMinutes, Math.min(w.endMinutes, DAY_MINUTES), 'off'));
      if (w.current) track.append(segment(0, DAY_MINUTES, 'held'));
      const span = w.current ? 'held by hand' : w.enabled ? `${w.start}–${w.end} (automatic mode)` : 'off';
      wrap.append(el('div', { class: 'tl-row' + (w.current ? ' current' : ''), 'data-scheme': w.scheme },
        el('span', { class: 'tl-name', text: schemeName(w.scheme, s) }), track, el('span', { class: 'tl-span', text: span })));
      continue;
    }
    const track = el('div', { class: 'tl-track' }, el('div', { class: 'tl-grid' }));
    const p = parts[w.scheme];
    let span = w.enabled ? `${w.start}–${w.end}` : 'off';
    if (!w.valid) span = `${w.start}–${w.end} ⚠`;
    else if (w.enabled && !p.active.length) span = 'shadowed';
    if (!w.valid) track.append(segment(0, DAY_MINUTES, 'bad'));
    else if (!w.enabled) track.append(segment(w.startMinutes, Math.min(w.endMinutes, DAY_MINUTES), 'off'));
    for (const [a, b] of p.active) track.append(segment(a, b));
    for (const [a, b] of p.shadowed) track.append(segment(a, b, 'shadowed'));
    if (w.scheme === 0) for (const [a, b] of fallback) track.append(segment(a, b, 'fallback'));
    const title = w.enabled && p.shadowed.length ? 'an earlier scheme\'s window wins where this one is hatched' : '';
    wrap.append(el('div', { class: 'tl-row' + (w.current ? ' current' : ''), 'data-scheme': w.scheme, title },
      el('span', { class: 'tl-name', text: schemeName(w.scheme, s) }), track, el('span', { class: 'tl-span', text: span })));
  }
  const n = s.night;
  const night = el('div', { class: 'tl-track tl-night' }, el('div', { class: 'tl-grid' }));
  if (n.mode === 2) night.append(segment(0, DAY_MINUTES));
  else if (n.mode !== 1 && n.fromMinutes !== n.toMinutes) {
    if (n.fromMinutes < n.toMinutes) night.append(segment(n.fromMinutes, n.toMinutes));
    else { night.append(segment(n.fromMinutes, DAY_MINUTES)); night.append(segment(0, n.toMinutes)); }
  }
  const nightSpan = n.mode === 1 ? 'always day' : n.mode === 2 ? 'always night' : `${hhmm(n.fromMinutes)}–${hhmm(n.toMinutes)}`;
  wrap.append(el('div', { class: 'tl-row' }, el('span', { class: 'tl-name', text: 'Night' }), night, el('span', { class: 'tl-span', text: nightSpan })));
  const axis = el('div', { class: 'tl-axis' });
  for (let h = 0; h <= 24; h += 3) axis.append(el('span', { style: { left: `${(h / 24) * 100}%` }, text: String(h).padStart(2, '0') }));
  wrap.append(el('div', { class: 'tl-row' }, el('span'), axis, el('span')));
  const now = el('div', { class: 'tl-nowline', id: 'nowline' });
  wrap.append(now);
  box.append(wrap);
  placeNow(s.seconds, s.time);
}

// The present-time line sits over the tracks' column.
function placeNow(seconds, text) {
  const line = $('nowline');
  const track = document.querySelector('.tl-track');
  if (!line || !track) return;
  const wrap = line.parentElement.getBoundingClientRect();
  const t = track.getBoundingClientRect();
  line.style.left = `${t.left - wrap.left + (seconds / 86400) * t.width - 1}px`;
  line.dataset.time = text.slice(0, 5);
}

function renderClock(time, seconds) {
  const s = state.status;
  const speed = s && s.clock.virtual ? ` · ${s.clock.speed}×` : '';
  $('clock').textContent = `${time}${speed}`;
  if (seconds !== undefined) placeNow(seconds, time);
}

function renderDayNight(v) {
  const chip = $('daynight');
  chip.textContent = v === 1 ? '☾ Night' : v === 0 ? '☀ Day' : '–';
  chip.className = 'chip ' + (v === 1 ? 'night' : v === 0 ? 'day' : '');
}

function renderStatus(s, family) {
  state.status = s;
  if (family !== undefined) state.family = family;
  $('device').textContent = `${state.family ? state.family + ' style' : 'style'} · image library ${s.version || 'without version text'}`;
  renderSchemes(s);
  renderTimeline(s);
  renderClock(s.time, s.seconds);
  renderDayNight(s.dayNight);
}

async function refreshStatus() {
  const s = await api('GET', '/api/status');
  renderStatus(s);
  return s;
}

async function reloadAll() {
  const s = await api('GET', '/api/status');
  const [doc, params, pipeline] = await Promise.all([loadStyle(), api('GET', '/api/params'),
    api('GET', '/api/pipeline').catch(() => ({ values: {} }))]);
  state.pipeline = new Map(Object.entries(pipeline.values).map(([k, v]) => [Number(k), v]));
  for (const p of params.params) state.params.set(p.key, p);
  const family = renderStyle(doc);
  applyParams(params);
  renderStatus(s, family);
  if (state.items.has(KEY_MZ_POSITION) || state.items.has(KEY_MF_POSITION)) {
    try { showLens(await api('GET', '/api/lens'), false); } catch (e) { /* no lens on this camera */ }
  }
  state.lastEvent = Math.max(state.lastEvent, s.eventId || 0);
  refreshPictureSoon();
  document.body.dataset.scheme = String(s.scheme);
  document.body.dataset.ready = String(Date.now());
}

let statusTimer = null;
function refreshStatusSoon() {
  clearTimeout(statusTimer);
  statusTimer = setTimeout(() => refreshStatus().catch(() => {}), 150);
}

// --- the live picture ----------------------------------------------------

let pictureTimer = null;

// As a data: address, which the page's content policy allows for images.
function dataUrl(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error('the picture cannot be read'));
    reader.readAsDataURL(blob);
  });
}
function refreshPictureSoon() {
  clearTimeout(pictureTimer);
  pictureTimer = setTimeout(() => refreshPicture().catch(() => {}), 150);
}

// The picture comes from the simulated library, not the table: whether
// it is drawn in colour or monochrome.
async function refreshPicture() {
  const scene = await api('GET', '/api/scene');
  $('picture-state').textContent = scene.monochrome ? 'night · monochrome' : 'day · colour';
}

// What the image-algorithm library holds of the keys it reports; where
// the table holds another value, the item and the picture say both. The
// notes follow the change stream: a restore by any client clears them.
// An answer read while a pipeline event came may be older than the
// event: it is read again rather than put over it.
async function refreshPipeline() {
  for (let tries = 0; tries < 3; tries += 1) {
    const heard = state.pipelineEvents;
    const answer = await api('GET', '/api/pipeline');
    if (heard !== state.pipelineEvents) continue;
    state.pipeline = new Map(Object.entries(answer.values).map(([k, v]) => [Number(k), v]));
    break;
  }
  showNotes();
}

let pipelineTimer = null;
function refreshPipelineSoon() {
  clearTimeout(pipelineTimer);
  pipelineTimer = setTimeout(() => refreshPipeline().catch(() => {}), 150);
}

function showNotes() {
  const missing = [];
  for (const [key, item] of state.items) {
    const p = state.params.get(key);
    const at = state.pipeline.get(key);
    const table = p ? tableValue(p) : undefined;
    const differs = p && at !== undefined && table !== undefined && at !== table && !item.busy;
    item.row.querySelector('.pipe').textContent = differs
      ? `The camera has ${valueText(p, at)}; the table holds ${valueText(p, table)}` : '';
    if (p && item.reset && !item.busy) showReset(item.reset, item.name, p, p.value);
    if (differs) missing.push(`${p.label} ${valueText(p, table)} (the camera has ${valueText(p, at)})`);
  }
  const note = $('picture-note');
  note.hidden = missing.length === 0;
  note.textContent = missing.length ? 'Not applied: ' + missing.join(', ') : '';
}

// The live view: sensord's MJPEG stream (multipart/x-mixed-replace), read
// with fetch so that the token can go in a header; each part's JPEG is
// shown as it comes, a part that arrives while one is still being shown
// is skipped. Only while the page is visible: nobody watching, no frames.
const live = { abort: null, showing: false };

function indexOfBytes(buf, pattern, from) {
  outer: for (let i = from; i + pattern.length <= buf.length; i++) {
    for (let j = 0; j < pattern.length; j++) if (buf[i + j] !== pattern[j]) continue outer;
    return i;
  }
  return -1;
}

async function showFrame(jpeg, source) {
  if (live.showing) return;
  live.showing = true;
  try {
    const img = $('picture');
    const src = await dataUrl(new Blob([jpeg], { type: 'image/jpeg' }));
    await new Promise((resolve) => {
      img.addEventListener('load', resolve, { once: true });
      img.addEventListener('error', resolve, { once: true });
      img.src = src;
    });
    img.dataset.version = String(Number(img.dataset.version || 0) + 1);
    img.dataset.source = source;
  } finally {
    live.showing = false;
  }
}

async function readLiveView(signal) {
  const res = await fetch('/api/live.mjpg', { cache: 'no-store', headers: headers(), signal });
  if (!res.ok || !res.body) throw new Error('no live view');
  const type = res.headers.get('Content-Type') || '';
  if (!type.startsWith('multipart/x-mixed-replace')) throw new Error('the live view is not MJPEG: ' + type);
  const reader = res.body.getReader();
  const blank = new TextEncoder().encode('\r\n\r\n');
  let buf = new Uint8Array(0);
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    const joined = new Uint8Array(buf.length + value.length);
    joined.set(buf);
    joined.set(value, buf.length);
    buf = joined;
    for (;;) {
      const headEnd = indexOfBytes(buf, blank, 0);
      if (headEnd < 0) break;
      const head = new TextDecoder().decode(buf.subarray(0, headEnd));
      const length = /Content-Length: *(\d+)/i.exec(head);
      if (!length) throw new Error('a live view part without its length');
      const start = headEnd + blank.length, end = start + Number(length[1]);
      if (buf.length < end + 2) break;
      showFrame(buf.slice(start, end), type);
      buf = buf.slice(end + 2);
    }
  }
}

async function watchLiveView() {
  while (!document.hidden) {
    const controller = new AbortController();
    live.abort = controller;
    try { await readLiveView(controller.signal); } catch (e) { /* again in a moment */ }
    if (live.abort !== controller) return;
    live.abort = null;
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

function startLiveView() {
  if (!live.abort && !document.hidden) watchLiveView();
}

document.addEventListener('visibilitychange', () => {
  if (document.hidden && live.abort) {
    const controller = live.abort;
    live.abort = null;
    controller.abort();
  } else {
    startLiveView();
  }
});

// --- live updates --------------------------------------------------------

function onEvent(name, data) {
  switch (name) {
  case 'scheme':
    reloadAll().catch((e) => toast(e.message, 'bad'));
    break;
  case 'mode':
    $('mode').value = String(data.mode ? 1 : 0);
    refreshStatusSoon();  // the timeline: windows in force, or a scheme held by hand
    break;
  case 'daynight':
    renderDayNight(data.state);
    refreshPictureSoon();
    break;
  case 'values':
    if (state.status && data.scheme !== state.status.scheme) break;
    for (const [k, v] of Object.entries(data.values)) {
      const key = Number(k);
      const p = state.params.get(key);
      if (p) { p.value = v; p.table = v; }
      const item = state.items.get(key);
      if (item && !item.busy) item.apply(v);
      // The table set where the lens is: no longer apart from it.
      const lensAt = !state.lens ? undefined : key === KEY_MZ_POSITION ? (state.lens.zoom || {}).position
        : key === KEY_MF_POSITION ? state.lens.focus : undefined;
      if (item && lensAt === v) item.row.classList.remove('moved');
    }
    showNotes();
    refreshInactiveSoon();
    refreshPictureSoon();
    refreshStatusSoon();
    break;
  case 'unsaved':
    if (!state.status || data.scheme === state.status.scheme) markUnsaved(data.keys);
    refreshStatusSoon();
    break;
  case 'clock':
    renderClock(data.time, data.seconds);
    break;
  case 'pipeline':
    state.pipelineEvents += 1;
    for (const [k, v] of Object.entries(data.values)) state.pipeline.set(Number(k), v);
    showNotes();
    break;
  case 'lens':
    // A move by this page or by any other client: the fields follow.
    showLens(data, true);
    refreshPictureSoon();
    break;
  default:
    break;
  }
}

function handleBlock(block) {
  let name = 'message';
  let data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('id:')) state.lastEvent = Number(line.slice(3).trim());
    else if (line.startsWith('event:')) name = line.slice(6).trim();
    else if (line.startsWith('data:')) data += line.slice(5).trim();
  }
  if (!data) return;
  try { onEvent(name, JSON.parse(data)); } catch (e) { /* a bad event is skipped */ }
}

function setLive(on) {
  const chip = $('live');
  chip.classList.toggle('on', on);
  chip.textContent = on ? 'live' : 'offline';
}

// Read with fetch rather than EventSource, so the token can go in a header.
async function listen() {
  for (;;) {
    try {
      const res = await fetch('/api/events?since=' + state.lastEvent, { cache: 'no-store', headers: headers() });
      if (!res.ok || !res.body) throw new Error('no stream');
      setLive(true);
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true });
        let cut;
        while ((cut = buffer.indexOf('\n\n')) >= 0) {
          handleBlock(buffer.slice(0, cut));
          buffer = buffer.slice(cut + 2);
        }
      }
    } catch (e) { /* reconnect below */ }
    setLive(false);
    await new Promise((r) => setTimeout(r, 1500));
    try { await reloadAll(); } catch (e) { /* still away */ }
  }
}

// --- toolbar -------------------------------------------------------------

function dialogChoice(id) {
  const dialog = $(id);
  return new Promise((resolve) => {
    dialog.returnValue = 'cancel';
    dialog.addEventListener('close', () => resolve(dialog.returnValue), { once: true });
    dialog.showModal();
  });
}

// In automatic mode the sensor thread makes the scheme of the time
// windows current again within a second: the user chooses manual mode
// first, or stays where they are.
function askSchemeChoice(wanted, s) {
  const back = s.threadScheme;
  const w = s.windows[back];
  const why = w && w.enabled && w.valid ? `its window ${w.start}–${w.end} holds the time now`
    : 'no window holds the time now';
  $('scheme-choice-text').textContent =
    `Switching is automatic: the camera switches back to ${schemeName(back, s)} within a second (${why}), ` +
    `and what you change meanwhile stays unsaved in ${schemeName(wanted, s)}. ` +
    `Switch to manual mode first to stay on ${schemeName(wanted, s)} and edit it.`;
  $('scheme-choice-manual').textContent = `Manual mode, then ${schemeName(wanted, s)}`;
  return dialogChoice('scheme-choice');
}

function wireToolbar() {
  $('store').addEventListener('click', async () => {
    try {
      // What the user moved last goes out before the table is stored.
      await Promise.all([...state.items.values()].map((i) => i.chain).filter(Boolean));
      const r = await api('POST', '/api/flush');
      toast(r.replacedSince ? `Scheme ${r.scheme} stored; another program has replaced its file since`
        : `Scheme ${r.scheme} stored`, 'good');
      const params = await api('GET', '/api/params');
      applyParams(params);
    } catch (e) { toast(e.message, 'bad'); }
  });
  $('undo').addEventListener('click', async () => {
    try {
      await api('POST', '/api/restore-last');
      applyParams(await api('GET', '/api/params'));
      await refreshStatus();
      toast('Back to the stored values');
    } catch (e) { toast(e.message, 'bad'); }
  });
  $('scheme').addEventListener('change', async () => {
    const wanted = Number($('scheme').value);
    try {
      const s = await refreshStatus();
      if (s.mode !== 0 && s.threadScheme >= 0 && s.threadScheme !== wanted) {
        const choice = await askSchemeChoice(wanted, s);
        if (choice !== 'manual') { $('scheme').value = String(s.scheme); return; }
        await api('POST', '/api/mode', { mode: 0 });
      }
      await api('POST', '/api/scheme', { scheme: wanted });
      await reloadAll();
    } catch (e) { toast(e.message, 'bad'); refreshStatus(); }
  });
  $('defaults').addEventListener('click', async () => {
    if (await dialogChoice('defaults-confirm') !== 'reset') return;
    try {
      await api('POST', '/api/reset');
      await reloadAll();
      toast('Every scheme is back to the factory defaults', 'good');
    } catch (e) { toast(e.message, 'bad'); }
  });
  $('mode').addEventListener('change', async () => {
    try { await api('POST', '/api/mode', { mode: Number($('mode').value) }); await refreshStatus(); } catch (e) { toast(e.message, 'bad'); refreshStatus(); }
  });
  window.addEventListener('resize', () => { if (state.status) placeNow(state.status.seconds, state.status.time); });
}

async function main() {
  wireToolbar();
  try {
    await startSession();
    startLiveView();
    await reloadAll();
  } catch (e) {
    toast(e.message, 'bad');
  }
  listen();
}

main();
