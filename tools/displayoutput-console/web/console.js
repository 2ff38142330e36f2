// The console page: plain DOM code, no libraries. The controls are drawn from /api/controls (the
// tool's operation catalogue), their values and the state tables from /api/state (the tool's
// dump), and every change goes out as one POST /api/call, one at a time in the order made.
"use strict";

// The console answers a request for the picture as soon as it changed (or after two seconds);
// after a failure, or when too many pages wait already, the page waits this long before it asks
// again.
const PANEL_RETRY_MS = 500;
// How often the header asks whether the service answers, and how long it waits for the answer:
// a service that stops or comes back shows within two seconds.
const SERVICE_CHECK_MS = 1000;
const SERVICE_TIMEOUT_MS = 1500;
// After a call the state is read again once the picture it changed is shown, or after this long
// when no new picture comes: the dump's forty calls then do not compete with drawing it.
const STATE_AFTER_CALL_MS = 150;

const ui = {
  controls: [],       // from /api/controls, each with its DOM elements added
  state: null,        // the last /api/state answer
  display: 0,
  panelVersion: null,
  callsMade: 0,       // calls queued so far; a state read older than the last call is not applied
  pendingCalls: 0,
  queue: Promise.resolve(),
  refreshing: false,
  refreshAgain: false,
  serviceAnswering: null,
  stateTimer: null,
};

function element(tag, attributes = {}, text = "") {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text) node.textContent = text;
  return node;
}

async function fetchJson(path, options = {}) {
  const response = await fetch(path, { cache: "no-store", ...options });
  let body;
  try {
    body = await response.json();
  } catch (e) {
    body = { ok: false, error: `unreadable answer (HTTP ${response.status})` };
  }
  return { status: response.status, body };
}

function setStatus(text, isError) {
  const status = document.getElementById("status");
  status.textContent = text;
  status.title = text;
  status.className = isError ? "error" : "";
}

// ---- controls ----

function inputId(control, param) {
  return `input-${control.id}-${param.name}`;
}

function buildInput(control, param) {
  const label = element("label", { title: param.meaning || "" });
  label.append(param.name);
  const send = () => queueCall(control);
  switch (param.widget) {
    case "slider": {
      const range = element("input", {
        type: "range", min: param.min, max: param.max, step: 1, id: inputId(control, param),
      });
      const number = element("input", {
        type: "text", class: "number", id: `number-${control.id}-${param.name}`,
        inputmode: "numeric",
      });
      range.addEventListener("input", () => { number.value = range.value; });
      range.addEventListener("change", send);
      number.addEventListener("change", () => {
        range.value = number.value;
        send();
      });
      param.read = () => number.value;
      param.show = (value) => { range.value = value; number.value = String(value); };
      param.editing = () => document.activeElement === number;
      label.append(range, number);
      break;
    }
    case "select":
    case "modes": {
      const select = element("select", { id: inputId(control, param) });
      for (const option of param.options || []) {
        select.append(element("option", { value: option.value }, option.name));
      }
      select.addEventListener("change", send);
      param.read = () => Number(select.value);
      param.show = (value) => {
        if (![...select.options].some((o) => Number(o.value) === value)) {
          select.append(element("option", { value }, String(value)));
        }
        select.value = String(value);
      };
      // The supported modes only; none is selected when the current one is not among them.
      param.setOptions = (values, current) => {
        const listed = [...select.options].map((o) => Number(o.value));
        if (listed.length !== values.length || listed.some((v, i) => v !== values[i])) {
          select.replaceChildren(...values.map((v) => element("option", { value: v }, String(v))));
        }
        if (current === null) {
          select.selectedIndex = -1;
        } else {
          select.value = String(current);
        }
      };
      param.editing = () => false;
      label.append(select);
      break;
    }
    case "toggle": {
      const box = element("input", { type: "checkbox", id: inputId(control, param) });
      box.addEventListener("change", send);
      param.read = () => box.checked;
      param.show = (value) => { box.checked = Boolean(value); };
      param.editing = () => false;
      label.append(box);
      break;
    }
    case "buttons": {
      // A boolean the dump does not show: no box that would claim to know its state.
      for (const value of [true, false]) {
        const button = element("button", {
          type: "button", id: `${inputId(control, param)}-${value ? "on" : "off"}`,
        }, value ? "on" : "off");
        button.addEventListener("click", () => queueCall(control, { [param.name]: value }));
        label.append(button);
      }
      param.read = () => false;
      param.show = () => {};
      param.editing = () => false;
      break;
    }
    default: {
      const text = element("input", {
        type: "text", class: "number", id: inputId(control, param), value: "0",
      });
      text.addEventListener("change", send);
      param.read = () => text.value.trim();
      param.show = (value) => { text.value = String(value); };
      param.editing = () => document.activeElement === text;
      label.append(text);
    }
  }
  return label;
}

// Controls of one operation (one per enhancement item) share the summary of the first.
function buildControl(control, index, controls) {
  const box = element("div", { class: "control", id: `control-${control.id}` });
  const first = index === 0 || controls[index - 1].operation !== control.operation;
  if (first) box.append(element("div", { class: "summary", title: control.summary }, control.summary));
  const name = element("span", { class: "name", title: control.summary });
  name.append(element("span", { class: "human" }, control.name || control.title), " — ",
    element("code", { class: "api" }, control.title));
  box.append(name);
  const inputs = element("span", { class: "inputs" });
  for (const param of control.params) {
    if (param.role === "input") inputs.append(buildInput(control, param));
  }
  control.result = element("span", { class: "result", id: `result-${control.id}` });
  box.append(inputs, control.result);
  return box;
}

function argsOf(control, overrides) {
  return control.params.map((param) => {
    if (param.role === "display") return ui.display;
    if (param.role === "fixed") return param.value;
    if (param.name in overrides) return overrides[param.name];
    return param.read();
  });
}

function showAnswer(control, status, body) {
  const result = control.result;
  result.replaceChildren();
  const failed = status !== 200 || body.ok === false;
  result.className = `result ${failed ? "error" : "ok"}`;
  let text;
  if (status === 200 && "result" in body) {
    text = `${body.operation}(${Object.values(body.args || {}).join(", ")}) -> ${body.result}`;
    // A refusal's cause, where the tool knows it, says more than the code's general meaning.
    const why = body.reason || body.meaning;
    if (why) text += ` (${why})`;
    if (body.reason && body.meaning) result.title = body.meaning;
  } else {
    text = body.reason || body.error || body.meaning || "the console gave no answer";
  }
  result.append(text);
  for (const warning of body.warnings || []) {
    result.append(element("span", { class: "warning" }, `warning: ${warning}`));
  }
}

function queueCall(control, overrides = {}) {
  const args = argsOf(control, overrides);
  ui.callsMade += 1;
  ui.pendingCalls += 1;
  control.result.className = "result";
  control.result.textContent = "...";
  ui.queue = ui.queue.then(async () => {
    try {
      const { status, body } = await fetchJson("/api/call", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ operation: control.operation, args }),
      });
      showAnswer(control, status, body);
    } catch (e) {
      showAnswer(control, 0, { ok: false, error: `the console did not answer: ${e}` });
    } finally {
      ui.pendingCalls -= 1;
      if (ui.pendingCalls === 0) refreshStateSoon();
    }
  });
}

// ---- state ----

function sectionsOf(state) {
  return (state && state.sections) || [];
}

// The item of the state that a control reads back: on the chosen display first, then in the
// service-wide sections.
function itemFor(state, hint) {
  const sections = sectionsOf(state);
  const ordered = [
    ...sections.filter((s) => s.id === `display${ui.display}`),
    ...sections.filter((s) => s.display === undefined),
  ];
  for (const section of ordered) {
    for (const item of section.items) {
      if (item.operation === hint.operation && (!hint.key || item.key === hint.key)) return item;
    }
  }
  return null;
}

// The output mode the display runs now: the mode part of getDisplayOutput's value when one of
// the supported modes has it, else the last requested mode when that is one of them.
function currentMode(state, supported) {
  const output = itemFor(state, { operation: "getDisplayOutput" });
  if (output && output.ok && typeof output.mode === "number") {
    const active = supported.find((m) => (m & 0xff) === output.mode);
    if (active !== undefined) return active;
  }
  const requested = itemFor(state, { operation: "getDisplayOutputMode" });
  if (requested && requested.ok && supported.includes(requested.value)) return requested.value;
  return null;
}

function applyStateToControls(state) {
  const modes = itemFor(state, { operation: "getSupportModes" });
  const supported = modes && modes.ok && Array.isArray(modes.value) ? modes.value : null;
  for (const control of ui.controls) {
    const inputs = control.params.filter((p) => p.role === "input");
    const modeParam = inputs.find((p) => p.widget === "modes");
    if (modeParam) {
      if (supported) modeParam.setOptions(supported, currentMode(state, supported));
      continue;
    }
    if (!control.state) continue;
    const item = itemFor(state, control.state);
    if (!item || !item.ok || item.value === null) continue;
    inputs.forEach((param, i) => {
      if (param.editing()) return;
      // A list answers all inputs in order (the TV platform's four margins hold each pair
      // twice); a single value is the first input's.
      if (Array.isArray(item.value)) {
        const index = Math.floor((i * item.value.length) / inputs.length);
        if (index < item.value.length) param.show(item.value[index]);
      } else if (i === 0) {
        param.show(item.value);
      }
    });
  }
}

function valueText(value) {
  if (value === null || value === undefined) return "-";
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

function renderState(state, previous) {
  const old = new Map();
  for (const section of sectionsOf(previous)) {
    for (const item of section.items) old.set(`${section.id}/${item.key}`, valueText(item.value));
  }
  const tables = sectionsOf(state).map((section) => {
    const table = element("table", { id: `state-${section.id}` });
    table.append(element("caption", {}, section.title));
    for (const item of section.items) {
      const key = `${section.id}/${item.key}`;
      const value = valueText(item.value);
      const changed = old.has(key) && old.get(key) !== value;
      const row = element("tr", {
        id: `state-${section.id}-${item.key}`,
        class: `${changed ? "changed" : ""} ${item.ok ? "" : "failed"}`.trim(),
      });
      row.append(element("td", {}, item.label), element("td", { class: "value" }, value),
        element("td", { class: "meaning" }, item.meaning || ""));
      table.append(row);
    }
    return table;
  });
  document.getElementById("state").replaceChildren(...tables);

  const hal = document.getElementById("hal-text");
  hal.hidden = !state.hal;
  if (state.hal) hal.textContent = state.hal.ok ? state.hal.text : `HAL: ${state.hal.error}`;

  const select = document.getElementById("display");
  const displays = sectionsOf(state).filter((s) => s.display !== undefined).map((s) => s.display);
  if (displays.length && select.options.length !== displays.length) {
    select.replaceChildren(...displays.map((d) => element("option", { value: d }, String(d))));
    select.value = String(ui.display);
  }
  if (!state.ok) showService(false, state.error);
}

function showService(answering, error) {
  ui.serviceAnswering = answering;
  document.body.dataset.service = answering ? "answering" : "silent";
  if (answering) {
    setStatus("service answering", false);
  } else {
    setStatus(`service not answering: ${error || "no answer"}`, true);
  }
}

// Asks the console every second whether the service answers; when it comes back, the state is
// read again.
async function watchService() {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), SERVICE_TIMEOUT_MS);
  try {
    const { body } = await fetchJson("/api/service", { signal: abort.signal });
    const wasAnswering = ui.serviceAnswering;
    showService(Boolean(body.ok), body.error);
    if (body.ok && wasAnswering === false) refreshState();
  } catch (e) {
    ui.serviceAnswering = null;
    document.body.dataset.service = "unknown";
    setStatus(`the console did not answer: ${e}`, true);
  } finally {
    clearTimeout(timer);
    setTimeout(watchService, SERVICE_CHECK_MS);
  }
}

function refreshStateSoon() {
  clearTimeout(ui.stateTimer);
  ui.stateTimer = setTimeout(refreshState, STATE_AFTER_CALL_MS);
}

// Reads the state; a read asked for while one runs is made once that one is done.
async function refreshState() {
  clearTimeout(ui.stateTimer);
  ui.stateTimer = null;
  if (ui.refreshing) {
    ui.refreshAgain = true;
    return;
  }
  ui.refreshing = true;
  try {
    do {
      ui.refreshAgain = false;
      const callsBefore = ui.callsMade;
      const hal = document.getElementById("hal").checked ? "?hal=1" : "";
      const { body } = await fetchJson(`/api/state${hal}`);
      const previous = ui.state;
      ui.state = body;
      renderState(body, previous);
      // A call made meanwhile may have changed what this read saw; the read after it applies.
      if (ui.callsMade === callsBefore && ui.pendingCalls === 0) applyStateToControls(body);
    } while (ui.refreshAgain);
  } catch (e) {
    setStatus(`the console did not answer: ${e}`, true);
  } finally {
    ui.refreshing = false;
  }
}

// ---- panel picture ----

async function pollPanel() {
  const caption = document.getElementById("panel-caption");
  let again = 0;
  try {
    const after = ui.panelVersion ? `?after=${encodeURIComponent(ui.panelVersion)}` : "";
    const { body } = await fetchJson(`/api/panel${after}`);
    if (body.busy) {
      again = PANEL_RETRY_MS;
    } else if (!body.configured) {
      caption.textContent = "no panel picture: start the console with --snapshot FILE " +
        "(scripts/run --console does)";
      again = PANEL_RETRY_MS;
    } else if (body.error) {
      caption.textContent = `no panel picture yet: ${body.error}`;
      again = PANEL_RETRY_MS;
    } else if (body.version !== ui.panelVersion) {
      ui.panelVersion = body.version;
      const img = document.getElementById("panel");
      img.dataset.pending = body.version;
      img.src = `/panel.png?v=${encodeURIComponent(body.version)}`;
    }
  } catch (e) {
    caption.textContent = `the console did not answer: ${e}`;
    again = PANEL_RETRY_MS;
  }
  setTimeout(pollPanel, again);
}

function panelLoaded() {
  const img = document.getElementById("panel");
  img.hidden = false;
  img.dataset.version = img.dataset.pending || "";
  document.getElementById("panel-caption").textContent =
    `${img.naturalWidth}x${img.naturalHeight}, drawn ${new Date().toLocaleTimeString()}`;
  // This page's call or another client's changed the picture: the state follows it.
  refreshState();
}

// ---- start ----

async function start() {
  document.getElementById("panel").addEventListener("load", panelLoaded);
  document.getElementById("refresh").addEventListener("click", refreshState);
  document.getElementById("hal").addEventListener("change", refreshState);
  document.getElementById("display").addEventListener("change", (event) => {
    ui.display = Number(event.target.value);
    if (ui.state) applyStateToControls(ui.state);
  });
  try {
    const { body } = await fetchJson("/api/controls");
    ui.controls = body.controls;
    document.getElementById("controls").replaceChildren(...ui.controls.map(buildControl));
  } catch (e) {
    setStatus(`the console did not answer: ${e}`, true);
  }
  await refreshState();
  await watchService();
  document.body.dataset.ready = "true";
  pollPanel();
}

start();
