// The Kadrel extension's service worker: keeps a native port to the desktop
// application open, says hello with this profile's id, and carries out the
// application's requests on the browser's windows. The decisions about what
// is reported and how live in engine.js; this file only talks to Chrome.
importScripts("config.js");
importScripts("engine.js");

const {
  Limits,
  isUuid,
  newToken,
  TokenRegistry,
  buildSnapshot,
  planRestore,
  readRequest,
  deadlinePassed,
  hello,
  response,
} = globalThis.KadrelEngine;

// The host is named after the desktop application's bundle identifier.
const HOST_NAME = globalThis.KadrelConfig.hostName;
const RECONNECT_ALARM = "reconnect";
// Waits between connection attempts: doubling from the first to the longest,
// back to the first once a connection has stayed up for a while.
const RETRY = Object.freeze({ firstMs: 1000, longestMs: 60000, healthyAfterMs: 10000 });
// How long a restore waits, in all, for the selected tabs of its new windows
// to load: a window's title is its selected tab's, and the application
// cannot pair a window reported with an empty title.
const TITLE_WAIT_MS = 2000;

// Session state. Window, tab and group ids live as long as the browser
// session, so their tokens and focus times go to session storage: a worker
// that Chrome stops and starts again keeps reporting the same identities.
let profileID = null;
let registry = new TokenRegistry();
let focusTimes = new Map(); // window id -> seconds since 1970
let retry = { delayMs: RETRY.firstMs, notBefore: 0 };

let port = null;
let connectedAt = 0;
let retryTimer = null;
// Restores in progress, by their cancellation id.
const restores = new Map();

const ready = load();

async function load() {
  const stored = await chrome.storage.local.get("profileID");
  if (isUuid(stored.profileID)) {
    profileID = stored.profileID.toUpperCase();
  } else {
    profileID = newToken();
    await chrome.storage.local.set({ profileID });
  }
  const session = await chrome.storage.session.get(["tokens", "focusTimes", "retry"]);
  registry = new TokenRegistry(session.tokens);
  focusTimes = new Map(Object.entries(session.focusTimes || {}).map(([id, time]) => [Number(id), time]));
  if (session.retry) retry = session.retry;
}

let saving = false;
function saveSession() {
  if (saving) return;
  saving = true;
  queueMicrotask(() => {
    saving = false;
    chrome.storage.session
      .set({ tokens: registry.toJSON(), focusTimes: Object.fromEntries(focusTimes), retry })
      .catch(() => {});
  });
}

function nowSeconds() {
  return Date.now() / 1000;
}

function reasonOf(error) {
  return error instanceof Error ? error.message : String(error);
}

// ---------------------------------------------------------------- events
// Listeners are registered synchronously at start-up so Chrome can wake the
// worker for them.

chrome.runtime.onStartup.addListener(() => connect());
chrome.runtime.onInstalled.addListener(() => connect());

chrome.alarms.onAlarm.addListener(async (alarm) => {
  if (alarm.name !== RECONNECT_ALARM) return;
  await ready;
  if (port === null && Date.now() >= retry.notBefore) connect();
});

chrome.windows.onFocusChanged.addListener(async (windowId) => {
  await ready;
  if (windowId === chrome.windows.WINDOW_ID_NONE) return;
  focusTimes.set(windowId, nowSeconds());
  saveSession();
});

chrome.windows.onRemoved.addListener(async (windowId) => {
  await ready;
  registry.forget("window", windowId);
  focusTimes.delete(windowId);
  saveSession();
});

chrome.tabs.onRemoved.addListener(async (tabId) => {
  await ready;
  registry.forget("tab", tabId);
  saveSession();
});

chrome.tabs.onReplaced.addListener(async (addedTabId, removedTabId) => {
  await ready;
  registry.move("tab", removedTabId, addedTabId);
  saveSession();
});

chrome.tabGroups.onRemoved.addListener(async (group) => {
  await ready;
  registry.forget("group", group.id);
  saveSession();
});

// ------------------------------------------------------------ connection

async function connect() {
  await ready;
  if (port !== null) return;
  clearTimeout(retryTimer);
  retryTimer = null;
  const current = chrome.runtime.connectNative(HOST_NAME);
  port = current;
  connectedAt = Date.now();
  current.onMessage.addListener((message) => answer(current, message));
  current.onDisconnect.addListener(() => {
    // Reading lastError marks it handled; the cause (no host, host ended)
    // changes nothing about what happens next.
    void chrome.runtime.lastError;
    if (port !== current) return;
    port = null;
    scheduleReconnect();
  });
  send(current, hello(profileID));
}

function scheduleReconnect() {
  const delayMs = Date.now() - connectedAt >= RETRY.healthyAfterMs ? RETRY.firstMs : retry.delayMs;
  retry = { delayMs: Math.min(delayMs * 2, RETRY.longestMs), notBefore: Date.now() + delayMs };
  saveSession();
  clearTimeout(retryTimer);
  // A stopped worker loses this timer; the alarm and the browser's events
  // wake it again, and start-up honours the stored wait.
  retryTimer = setTimeout(connect, delayMs);
}

function send(target, message) {
  try {
    target.postMessage(message);
  } catch {
    // The port closed meanwhile; onDisconnect takes over.
  }
}

async function start() {
  await ready;
  const alarm = await chrome.alarms.get(RECONNECT_ALARM);
  if (!alarm) await chrome.alarms.create(RECONNECT_ALARM, { periodInMinutes: 0.5 });
  const waitMs = retry.notBefore - Date.now();
  if (waitMs > 0) retryTimer = setTimeout(connect, waitMs);
  else connect();
}

start();

// -------------------------------------------------------------- requests

async function answer(target, message) {
  await ready;
  const checked = readRequest(message);
  if (checked.error) {
    // Without an id no response can be formed that the host would pass on.
    if (checked.id !== null) send(target, response(checked.id, profileID, { error: checked.error }));
    return;
  }
  const request = checked.request;
  let outcome;
  try {
    if (typeof request.profileID === "string" && request.profileID.toUpperCase() !== profileID) {
      outcome = { error: "The request is for another browser profile." };
    } else if (request.command !== "cancel" && deadlinePassed(request, nowSeconds())) {
      outcome = { error: "The request arrived after its deadline." };
    } else {
      outcome = await COMMAND_HANDLERS[request.command](request);
    }
  } catch (error) {
    outcome = { error: reasonOf(error) };
  }
  saveSession();
  send(target, response(request.id, profileID, outcome));
}

const COMMAND_HANDLERS = { capture, restore, focus, bind, cancel };

function focusTimeOf(window) {
  if (window.focused) focusTimes.set(window.id, nowSeconds());
  return focusTimes.get(window.id);
}

// Incognito windows belong to another profile and are never reported.
async function snapshotOf(windowId) {
  const [window, groups] = await Promise.all([
    chrome.windows.get(windowId, { populate: true }),
    chrome.tabGroups.query({ windowId }),
  ]);
  if (window.incognito) return null;
  return buildSnapshot({ profileID, window, tabs: window.tabs, groups, registry, focusTimestamp: focusTimeOf(window) })
    .snapshot;
}

async function capture() {
  const [windows, groups] = await Promise.all([
    chrome.windows.getAll({ populate: true, windowTypes: ["normal"] }),
    chrome.tabGroups.query({}),
  ]);
  const entries = windows
    .filter((window) => !window.incognito)
    .map((window) => ({ window, focusTimestamp: focusTimeOf(window) }))
    // Most recently focused first: if not all fit, the ones the user saw last stay.
    .sort((a, b) => (b.focusTimestamp ?? 0) - (a.focusTimestamp ?? 0));
  const snapshots = [];
  const notes = new Set();
  for (const { window, focusTimestamp } of entries) {
    const windowGroups = groups.filter((group) => group.windowId === window.id);
    const built = buildSnapshot({ profileID, window, tabs: window.tabs, groups: windowGroups, registry, focusTimestamp });
    if (built.snapshot) snapshots.push(built.snapshot);
    built.notes.forEach((note) => notes.add(note));
  }
  return { windows: snapshots, error: [...notes].join(" ") || undefined };
}

async function focus(request) {
  const token = request.focusToken;
  if (!isUuid(token)) return { error: "The request names no window to focus." };
  const windowId = registry.find("window", token);
  if (windowId === undefined) return { results: [{ token, ok: false, reason: "No open window has this token." }] };
  try {
    const window = await chrome.windows.get(windowId);
    await chrome.windows.update(windowId, window.state === "minimized" ? { focused: true, state: "normal" } : { focused: true });
    focusTimes.set(windowId, nowSeconds());
    return { results: [{ token, ok: true, snapshot: await snapshotOf(windowId) }] };
  } catch (error) {
    return { results: [{ token, ok: false, reason: reasonOf(error) }] };
  }
}

// "bind" gives a live window the token the application already knows it by
// (typically the token of a saved window it has paired with this one by
// title and frame), so that later captures report that token and "focus" and
// "restore" find the window by it. The window is named by "focusToken", or
// is the last focused window when the request names none.
async function bind(request) {
  const token = request.bindingToken;
  if (!isUuid(token)) return { error: "The request carries no binding token." };
  let windowId;
  try {
    if (request.focusToken !== undefined && request.focusToken !== null) {
      windowId = registry.find("window", request.focusToken);
      if (windowId === undefined) return { results: [{ token, ok: false, reason: "No open window has the token to bind." }] };
    } else {
      const window = await chrome.windows.getLastFocused({ windowTypes: ["normal"] });
      if (window.incognito) return { results: [{ token, ok: false, reason: "Private windows cannot be bound." }] };
      windowId = window.id;
    }
    if (!registry.assign("window", windowId, token)) {
      return { results: [{ token, ok: false, reason: "Another open window already has this token." }] };
    }
    return { results: [{ token, ok: true, snapshot: await snapshotOf(windowId) }] };
  } catch (error) {
    return { results: [{ token, ok: false, reason: reasonOf(error) }] };
  }
}

async function cancel(request) {
  const control = restores.get(request.cancellationID);
  if (control === undefined) return { error: "No restore in progress has this cancellation id." };
  control.cancelled = true;
  return {};
}

class Stop extends Error {}

function checkpoint(control) {
  if (control.cancelled) throw new Stop("The restore was cancelled.");
  if (deadlinePassed(control, nowSeconds())) throw new Stop("The deadline passed before the window was restored.");
}

// Recreates the windows of the request one after the other. A window whose
// token names an open window is not duplicated: it is moved to the saved
// frame and its tabs are left as the user has them now. Otherwise a new
// window is built and takes over the saved tokens, so the application keeps
// naming it as before.
async function restore(request) {
  const windows = request.windows;
  if (!Array.isArray(windows) || windows.length === 0) return { error: "The request carries no windows to restore." };
  if (windows.length > Limits.results) return { error: `A restore can hold at most ${Limits.results} windows.` };
  const control = { cancelled: false, deadline: request.deadline };
  const key = typeof request.cancellationID === "string" ? request.cancellationID : null;
  if (key !== null) restores.set(key, control);
  try {
    const results = [];
    const restored = [];
    let untokened = 0;
    let focusTarget = null;
    for (const saved of windows) {
      const plan = saved && typeof saved === "object" ? planRestore(saved) : null;
      try {
        checkpoint(control);
        if (plan === null) throw new Error("None of the window's tabs can be opened.");
        const outcome = await restoreWindow(plan, control);
        if (plan.preferredFocus) focusTarget = outcome.windowId;
        restored.push(outcome);
        results.push(outcome);
      } catch (error) {
        if (plan && plan.token) results.push({ token: plan.token, ok: false, reason: reasonOf(error) });
        else untokened += 1;
      }
    }
    if (focusTarget !== null) await chrome.windows.update(focusTarget, { focused: true }).catch(() => {});
    await selectedTabsLoaded(restored, control);
    for (const outcome of restored) {
      outcome.ok = true;
      outcome.snapshot = await snapshotOf(outcome.windowId).catch(() => null);
      delete outcome.windowId;
    }
    const error = untokened > 0 ? `${untokened} windows without a token could not be restored.` : undefined;
    return { results, error };
  } finally {
    if (key !== null && restores.get(key) === control) restores.delete(key);
  }
}

async function selectedTabsLoaded(restored, control) {
  const until = Date.now() + TITLE_WAIT_MS;
  while (Date.now() < until && !control.cancelled && !deadlinePassed(control, nowSeconds())) {
    const selected = await Promise.all(
      restored.map((outcome) => chrome.tabs.query({ windowId: outcome.windowId, active: true }).catch(() => [])),
    );
    if (selected.every((tabs) => tabs.every((tab) => tab.status !== "loading"))) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function restoreWindow(plan, control) {
  const existing = plan.token === null ? undefined : registry.find("window", plan.token);
  if (existing !== undefined) {
    const open = await chrome.windows.get(existing).catch(() => null);
    if (open !== null) {
      if (plan.bounds) await chrome.windows.update(existing, { state: "normal", ...plan.bounds });
      return { windowId: existing, token: plan.token, reason: "The window was open already; its tabs were left as they are." };
    }
    registry.forget("window", existing);
  }

  // The window starts with a blank tab that goes once the saved tabs exist:
  // a window cannot be created empty, and opening tab by tab lets one
  // address the browser refuses cost only that tab.
  const created = await chrome.windows.create({ url: "about:blank", focused: false, ...(plan.bounds || {}) });
  const windowId = created.id;
  try {
    const tabIds = [];
    let skipped = plan.skippedTabs;
    for (const tab of plan.tabs) {
      checkpoint(control);
      const opened = await chrome.tabs.create({ windowId, url: tab.url, pinned: tab.pinned, active: false }).catch(() => null);
      tabIds.push(opened ? opened.id : null);
      if (opened === null) skipped += 1;
      else if (tab.token !== null) registry.assign("tab", opened.id, tab.token);
    }
    const openedIds = tabIds.filter((id) => id !== null);
    if (openedIds.length === 0) throw new Error("None of the window's tabs could be opened.");
    await chrome.tabs.remove(created.tabs[0].id);

    const selected = tabIds[plan.selectedIndex] ?? openedIds[0];
    const collapse = [];
    for (const group of plan.groups) {
      checkpoint(control);
      const members = group.tabs.map((position) => tabIds[position]).filter((id) => id !== null);
      if (members.length === 0) continue;
      // Without the window id Chrome would move the tabs into the current window.
      const groupId = await chrome.tabs.group({ tabIds: members, createProperties: { windowId } });
      await chrome.tabGroups.update(groupId, { title: group.title, color: group.color });
      if (group.token !== null) registry.assign("group", groupId, group.token);
      // Collapsing the group of the selected tab would select another tab.
      if (group.collapsed && !members.includes(selected)) collapse.push(groupId);
    }
    await chrome.tabs.update(selected, { active: true });
    for (const groupId of collapse) await chrome.tabGroups.update(groupId, { collapsed: true });

    const token = plan.token !== null && registry.assign("window", windowId, plan.token) ? plan.token : registry.token("window", windowId);
    return { windowId, token, reason: skipped > 0 ? `${skipped} of the window's tabs could not be opened.` : undefined };
  } catch (error) {
    // A half-built window is of no use to anyone; it is ours to remove.
    await chrome.windows.remove(windowId).catch(() => {});
    throw error;
  }
}
