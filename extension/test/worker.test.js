"use strict";
// Runs worker.js against an in-memory browser: just enough of chrome.* to
// hold windows, tabs and groups, with a native port the test plays the
// desktop side of.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const engine = require("../engine.js");

const folder = path.join(__dirname, "..");
const REQUEST_ID = "5D41402A-BC4B-4A76-B971-9D911017C592";

function event() {
  const listeners = [];
  return { addListener: (f) => listeners.push(f), fire: (...args) => listeners.map((f) => f(...args)) };
}

function fakeBrowser() {
  const windows = new Map();
  const tabs = new Map();
  const groups = new Map();
  let nextId = 1;
  const ports = [];
  const delays = [];
  const storage = { local: {}, session: {} };
  const area = (name) => ({
    get: async (keys) => Object.fromEntries([].concat(keys).filter((k) => k in storage[name]).map((k) => [k, structuredClone(storage[name][k])])),
    set: async (values) => Object.assign(storage[name], structuredClone(values)),
  });
  const tabsOf = (windowId) => [...tabs.values()].filter((t) => t.windowId === windowId).sort((a, b) => a.index - b.index);
  const reindex = (windowId) => {
    const list = tabsOf(windowId);
    [...list.filter((t) => t.pinned), ...list.filter((t) => !t.pinned)].forEach((t, i) => (t.index = i));
  };
  const windowView = (w, populate) => ({ ...w, ...(populate ? { tabs: tabsOf(w.id).map((t) => ({ ...t })) } : {}) });
  const addTab = (windowId, props) => {
    const tab = { id: nextId++, windowId, index: 1e9, url: props.url, title: props.url, pinned: !!props.pinned, active: false, groupId: -1 };
    tabs.set(tab.id, tab);
    reindex(windowId);
    return tab;
  };
  const chrome = {
    storage: { local: area("local"), session: area("session") },
    alarms: { get: async () => undefined, create: async () => {}, onAlarm: event() },
    runtime: {
      lastError: undefined,
      onStartup: event(),
      onInstalled: event(),
      connectNative(name) {
        const port = { name, sent: [], onMessage: event(), onDisconnect: event(), postMessage: (m) => port.sent.push(structuredClone(m)) };
        ports.push(port);
        return port;
      },
    },
    windows: {
      WINDOW_ID_NONE: -1,
      onFocusChanged: event(),
      onRemoved: event(),
      async getAll() {
        return [...windows.values()].map((w) => windowView(w, true));
      },
      async get(id, options = {}) {
        if (!windows.has(id)) throw new Error(`No window with id: ${id}.`);
        return windowView(windows.get(id), options.populate);
      },
      async getLastFocused() {
        return windowView([...windows.values()].find((w) => w.focused), false);
      },
      async create({ url, focused, left = 0, top = 0, width = 500, height = 400 }) {
        const w = { id: nextId++, left, top, width, height, focused: !!focused, incognito: false, state: "normal", type: "normal" };
        windows.set(w.id, w);
        const tab = addTab(w.id, { url });
        tab.active = true;
        return windowView(w, true);
      },
      async update(id, props) {
        const w = windows.get(id);
        if (!w) throw new Error(`No window with id: ${id}.`);
        if (props.focused) windows.forEach((other) => (other.focused = other === w));
        Object.assign(w, props);
        return windowView(w);
      },
      async remove(id) {
        windows.delete(id);
        for (const t of tabsOf(id)) tabs.delete(t.id);
      },
    },
    tabs: {
      onRemoved: event(),
      async query({ windowId, active }) {
        return tabsOf(windowId).filter((t) => t.active === active).map((t) => ({ ...t, status: "complete" }));
      },
      onReplaced: event(),
      async create({ windowId, url, pinned }) {
        if (url.startsWith("file:")) throw new Error("Cannot open a file address.");
        return { ...addTab(windowId, { url, pinned }) };
      },
      async remove(id) {
        const t = tabs.get(id);
        tabs.delete(id);
        reindex(t.windowId);
      },
      async update(id, props) {
        const t = tabs.get(id);
        if (props.active) tabsOf(t.windowId).forEach((o) => (o.active = o === t));
        return { ...t };
      },
      async group({ tabIds, createProperties }) {
        // Like Chrome: without a window id the tabs would move to the current window.
        assert.equal(createProperties.windowId, tabs.get(tabIds[0]).windowId);
        const g = { id: nextId++, windowId: createProperties.windowId, title: "", color: "grey", collapsed: false };
        groups.set(g.id, g);
        tabIds.forEach((id) => (tabs.get(id).groupId = g.id));
        return g.id;
      },
    },
    tabGroups: {
      onRemoved: event(),
      async query({ windowId } = {}) {
        return [...groups.values()].filter((g) => windowId === undefined || g.windowId === windowId).map((g) => ({ ...g }));
      },
      async update(id, props) {
        Object.assign(groups.get(id), props);
      },
    },
  };
  const addWindow = (bounds, urls, extra = {}) => {
    const w = { id: nextId++, ...bounds, focused: false, incognito: false, state: "normal", type: "normal", ...extra };
    windows.set(w.id, w);
    urls.forEach((url, i) => Object.assign(addTab(w.id, { url }), { active: i === 0, title: `Page ${i}` }));
    return w.id;
  };
  return { chrome, windows, tabs, groups, ports, delays, storage, addWindow, tabsOf };
}

async function settle() {
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

async function startWorker(browser, now = { ms: 1_700_000_000_000 }) {
  const context = vm.createContext({
    chrome: browser.chrome,
    crypto: globalThis.crypto || require("node:crypto").webcrypto,
    TextEncoder,
    queueMicrotask,
    setTimeout: (f, ms) => (browser.delays.push(ms), { f }),
    clearTimeout: () => {},
  });
  context.importScripts = (name) => vm.runInContext(fs.readFileSync(path.join(folder, name), "utf8"), context);
  vm.runInContext("Date.now = () => clock.ms;", Object.assign(context, { clock: now }));
  vm.runInContext(fs.readFileSync(path.join(folder, "worker.js"), "utf8"), context);
  await settle();
  return browser.ports.at(-1);
}

async function ask(port, request) {
  const before = port.sent.length;
  port.onMessage.fire({ version: 1, type: "request", id: REQUEST_ID, ...request });
  await settle();
  assert.equal(port.sent.length, before + 1, "every request gets exactly one response");
  const answer = port.sent.at(-1);
  assert.deepEqual([answer.type, answer.id], ["response", REQUEST_ID]);
  return answer;
}

test("start-up says hello with a kept profile id; capture reports normal windows, latest focus first", async () => {
  const browser = fakeBrowser();
  const older = browser.addWindow({ left: 0, top: 0, width: 640, height: 480 }, ["https://a.example/{x}"]);
  browser.addWindow({ left: 5, top: 5, width: 640, height: 480 }, ["https://private.example/"], { incognito: true });
  const newer = browser.addWindow({ left: 50, top: 60, width: 700, height: 500 }, ["chrome://settings/", "https://b.example/"]);
  const clock = { ms: 1_700_000_000_000 };
  const port = await startWorker(browser, clock);
  assert.equal(port.name, "com.kadrel.desktop");
  const profileID = browser.storage.local.profileID;
  assert.ok(engine.isUuid(profileID) && profileID === profileID.toUpperCase());
  assert.deepEqual(port.sent[0], { version: 1, type: "hello", profileID });

  browser.chrome.windows.onFocusChanged.fire(older);
  await settle();
  clock.ms += 1000;
  browser.chrome.windows.onFocusChanged.fire(newer);
  await settle();
  const answer = await ask(port, { command: "capture" });
  assert.deepEqual(answer.windows.map((w) => w.frame.x), [50, 0]);
  assert.deepEqual(answer.windows[0].tabs.map((t) => t.url), ["about:blank", "https://b.example/"]);
  assert.equal(answer.windows[1].tabs[0].url, "https://a.example/%7Bx%7D");
  assert.equal(answer.windows[0].focusTimestamp - answer.windows[1].focusTimestamp, 1);
  assert.ok(!("error" in answer));

  // Chrome restarts the worker: same profile, same tokens.
  const again = await ask(await startWorker(browser, clock), { command: "capture" });
  assert.equal(again.profileID, profileID);
  assert.deepEqual(again.windows.map((w) => w.token), answer.windows.map((w) => w.token));

  const stale = await ask(port, { command: "capture", deadline: 1_000 });
  assert.deepEqual(Object.keys(stale).sort(), ["error", "id", "profileID", "type", "version"]);
});

test("restore rebuilds a window under its saved tokens; focus and bind then find it", async () => {
  const browser = fakeBrowser();
  browser.addWindow({ left: 0, top: 0, width: 640, height: 480 }, ["https://keep.example/"]);
  const port = await startWorker(browser);
  const T = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
  const saved = {
    profileID: browser.storage.local.profileID,
    token: T(1),
    title: "Docs",
    frame: { x: 100, y: 50, width: 900, height: 700 },
    tabs: [
      { token: T(10), url: "https://pinned.example/", pinned: true },
      { token: T(11), url: "https://one.example/", pinned: false, group: T(20) },
      { token: T(12), url: "file:///refused", pinned: false, group: T(20) },
      { token: T(13), url: "https://two.example/", pinned: false, group: T(21) },
    ],
    groups: [
      { token: T(20), title: "Work", color: "blue", collapsed: true },
      { token: T(21), title: "Later", color: "red", collapsed: true },
    ],
    selectedIndex: 3,
    preferredFocus: true,
  };
  const answer = await ask(port, { command: "restore", windows: [saved] });
  assert.equal(answer.results.length, 1);
  const [result] = answer.results;
  assert.deepEqual([result.token, result.ok, result.reason], [T(1), true, "1 of the window's tabs could not be opened."]);
  const snapshot = result.snapshot;
  assert.ok(engine.snapshotValid(snapshot));
  assert.deepEqual(snapshot.frame, { x: 100, y: 50, width: 900, height: 700 });
  assert.deepEqual(snapshot.tabs.map((t) => [t.token, t.url, t.pinned]), [
    [T(10), "https://pinned.example/", true],
    [T(11), "https://one.example/", false],
    [T(13), "https://two.example/", false],
  ]);
  assert.equal(snapshot.selectedIndex, 2);
  assert.deepEqual(snapshot.groups.map((g) => [g.token, g.title, g.color, g.collapsed]), [
    [T(20), "Work", "blue", true],
    [T(21), "Later", "red", false], // holds the selected tab: left open
  ]);
  const restoredId = [...browser.windows.values()].find((w) => w.left === 100).id;
  assert.ok(browser.windows.get(restoredId).focused, "the window marked for focus gets it");

  // The same token again moves the open window instead of duplicating it.
  const count = browser.windows.size;
  const moved = await ask(port, { command: "restore", windows: [{ ...saved, frame: { x: 1, y: 2, width: 300, height: 200 } }] });
  assert.equal(browser.windows.size, count);
  assert.equal(moved.results[0].snapshot.tabs.length, 3);
  assert.deepEqual(moved.results[0].snapshot.frame, { x: 1, y: 2, width: 300, height: 200 });

  const unknown = await ask(port, { command: "focus", focusToken: T(9) });
  assert.deepEqual(unknown.results, [{ token: T(9), ok: false, reason: "No open window has this token." }]);

  const bound = await ask(port, { command: "bind", focusToken: T(1), bindingToken: T(2) });
  assert.equal(bound.results[0].snapshot.token, T(2));
  const rebound = await ask(port, { command: "bind", focusToken: T(2), bindingToken: T(2) });
  assert.equal(rebound.results[0].ok, true, "binding a window to its own token is fine");
  const focused = await ask(port, { command: "focus", focusToken: T(2) });
  assert.equal(focused.results[0].ok, true);
});

test("cancel stops a restore in progress; an unknown cancellation id is an error", async () => {
  const browser = fakeBrowser();
  const port = await startWorker(browser);
  const create = browser.chrome.tabs.create;
  let release;
  const gate = new Promise((resolve) => (release = resolve));
  browser.chrome.tabs.create = async (props) => (await gate, create(props));
  const T = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
  const saved = (n) => ({ token: T(n), frame: { x: 0, y: 0, width: 10, height: 10 }, tabs: [{ url: "https://a.example/" }, { url: "https://b.example/" }], groups: [], selectedIndex: 0 });

  port.onMessage.fire({ version: 1, type: "request", id: REQUEST_ID, command: "restore", cancellationID: "job", windows: [saved(1), saved(2)] });
  await settle();
  const cancelled = await ask(port, { command: "cancel", cancellationID: "job" });
  assert.ok(!("error" in cancelled));
  release();
  await settle();
  const restored = port.sent.at(-1);
  assert.deepEqual(restored.results.map((r) => [r.token, r.ok, r.reason]), [
    [T(1), false, "The restore was cancelled."],
    [T(2), false, "The restore was cancelled."],
  ]);
  assert.equal(browser.windows.size, 0, "the half-built window is removed");

  const late = await ask(port, { command: "cancel", cancellationID: "job" });
  assert.equal(late.error, "No restore in progress has this cancellation id.");
});

test("a dropping port is retried after 1 s doubling to 60 s, and from 1 s again after a healthy connection", async () => {
  const browser = fakeBrowser();
  const clock = { ms: 1_700_000_000_000 };
  await startWorker(browser, clock);
  const drop = async () => {
    browser.ports.at(-1).onDisconnect.fire();
    await settle();
    return browser.delays.at(-1);
  };
  const delays = [];
  for (let i = 0; i < 8; i += 1) {
    delays.push(await drop());
    browser.chrome.alarms.onAlarm.fire({ name: "reconnect" }); // too early: no port
    clock.ms += 61_000; // the alarm honours the stored wait
    browser.chrome.alarms.onAlarm.fire({ name: "reconnect" });
    await settle();
  }
  assert.deepEqual(delays, [1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000]);
  assert.equal(browser.ports.length, 9, "one new port per retry, none while one is open");
  assert.ok(browser.ports.every((port) => port.sent[0].type === "hello"));

  clock.ms += 10_000;
  assert.equal(await drop(), 1000);
});
