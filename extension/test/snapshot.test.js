"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const engine = require("../engine.js");

const PROFILE = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Chrome's window and tab objects, reduced to the fields the builder reads.
function chromeWindow(id, tabs, bounds = { left: 10, top: 20, width: 800, height: 600 }) {
  return { id, ...bounds, focused: false, tabs };
}

function chromeTab(id, index, extra = {}) {
  return { id, index, url: `https://example.com/${id}`, title: `Tab ${id}`, pinned: false, active: false, groupId: -1, ...extra };
}

function build(window, groups = [], registry = new engine.TokenRegistry(), extra = {}) {
  return engine.buildSnapshot({ profileID: PROFILE, window, tabs: window.tabs, groups, registry, ...extra });
}

test("tokens are upper-case UUIDs, stable per window, tab and group for the session", () => {
  const registry = new engine.TokenRegistry();
  const groups = [{ id: 7, windowId: 1, title: "Work", color: "blue", collapsed: false }];
  const window = chromeWindow(1, [chromeTab(11, 0, { active: true }), chromeTab(12, 1, { groupId: 7 })]);
  const first = build(window, groups, registry).snapshot;
  const second = build(window, groups, registry).snapshot;
  assert.deepEqual(second, first);

  const tokens = [first.token, ...first.tabs.map((tab) => tab.token), first.groups[0].token];
  for (const token of tokens) assert.match(token, /^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/);
  assert.equal(new Set(tokens).size, tokens.length);

  // A worker restarted by Chrome reloads the registry from session storage.
  const restored = new engine.TokenRegistry(JSON.parse(JSON.stringify(registry)));
  assert.deepEqual(build(window, groups, restored).snapshot, first);

  // A tab the browser swaps for another id keeps its identity.
  restored.move("tab", 12, 99);
  const swapped = chromeWindow(1, [chromeTab(11, 0, { active: true }), chromeTab(99, 1, { groupId: 7 })]);
  assert.equal(build(swapped, groups, restored).snapshot.tabs[1].token, first.tabs[1].token);
});

test("a window's frame, title, selection, pinned run and groups are reported as Chrome keeps them", () => {
  const groups = [
    { id: 5, windowId: 3, title: "Reading", color: "purple", collapsed: true },
    { id: 6, windowId: 3, title: "", color: "orange", collapsed: false },
  ];
  const window = chromeWindow(3, [
    // Given out of order: the builder orders by index.
    chromeTab(34, 3, { groupId: 5, active: true, title: "Selected page" }),
    chromeTab(31, 0, { pinned: true }),
    chromeTab(33, 2, { groupId: 5 }),
    chromeTab(32, 1, {}),
    chromeTab(35, 4, { groupId: 6 }),
  ]);
  const { snapshot, notes } = build(window, groups, undefined, { focusTimestamp: 1734160000.5 });
  assert.deepEqual(notes, []);
  assert.equal(snapshot.profileID, PROFILE);
  assert.equal(snapshot.title, "Selected page");
  assert.deepEqual(snapshot.frame, { x: 10, y: 20, width: 800, height: 600 });
  assert.deepEqual(snapshot.tabs.map((tab) => tab.url.slice(-2)), ["31", "32", "33", "34", "35"]);
  assert.deepEqual(snapshot.tabs.map((tab) => tab.pinned), [true, false, false, false, false]);
  assert.equal(snapshot.selectedIndex, 3);
  assert.equal(snapshot.preferredFocus, false);
  assert.equal(snapshot.focusTimestamp, 1734160000.5);
  assert.deepEqual(
    snapshot.groups.map(({ title, color, collapsed }) => ({ title, color, collapsed })),
    [
      { title: "Reading", color: "purple", collapsed: true },
      { title: "", color: "orange", collapsed: false },
    ],
  );
  const [reading, other] = snapshot.groups.map((group) => group.token);
  assert.deepEqual(snapshot.tabs.map((tab) => tab.group), [undefined, undefined, reading, reading, other]);
  assert.ok(!("group" in snapshot.tabs[0]), "an ungrouped tab has no group key");
  assert.ok(engine.snapshotValid(snapshot));

  const unfocused = build(window, groups).snapshot;
  assert.ok(!("focusTimestamp" in unfocused));
});

test("data a racing read could produce still gives a valid snapshot", () => {
  const groups = [
    { id: 8, windowId: 4, title: "Split", color: "not-a-colour", collapsed: false },
    { id: 9, windowId: 4, title: "Empty", color: "red", collapsed: false },
  ];
  const window = chromeWindow(4, [
    chromeTab(41, 0, { groupId: 8 }),
    chromeTab(42, 1, { pinned: true, groupId: 8 }), // pinned after unpinned, and grouped
    chromeTab(43, 2, { groupId: 8 }),
    chromeTab(44, 3, {}),
    chromeTab(45, 4, { groupId: 8 }), // a second run of the same group
    chromeTab(46, 5, { groupId: 77 }), // a group the group list does not know
  ]);
  const { snapshot } = build(window, groups);
  assert.ok(engine.snapshotValid(snapshot));
  assert.deepEqual(snapshot.tabs.map((tab) => tab.url.slice(-2)), ["42", "41", "43", "44", "45", "46"]);
  const split = snapshot.groups[0].token;
  assert.deepEqual(snapshot.tabs.map((tab) => tab.group), [undefined, split, split, undefined, undefined, undefined]);
  assert.deepEqual(snapshot.groups.map((group) => group.color), ["grey"], "unknown colour becomes grey, empty group left out");
  assert.equal(snapshot.selectedIndex, 0, "no active tab selects the first");
});

test("a window without a usable frame or without tabs is left out with a note", () => {
  for (const window of [
    chromeWindow(5, [chromeTab(51, 0)], { left: 0, top: 0, width: 0, height: 600 }),
    chromeWindow(5, [chromeTab(51, 0)], { left: undefined, top: 0, width: 800, height: 600 }),
    chromeWindow(5, []),
  ]) {
    const { snapshot, notes } = build(window);
    assert.equal(snapshot, null);
    assert.equal(notes.length, 1);
  }
});

test("limits: 600 tabs keep the first 500 and the selected one; long group titles are cut by characters", () => {
  const tabs = Array.from({ length: 600 }, (_, i) => chromeTab(1000 + i, i, { active: i === 550, groupId: i >= 450 ? 1 : -1 }));
  const title = "x".repeat(2000);
  const { snapshot, notes } = build(chromeWindow(6, tabs), [{ id: 1, windowId: 6, title, color: "green", collapsed: false }]);
  assert.equal(snapshot.tabs.length, 500);
  assert.equal(snapshot.selectedIndex, 499);
  assert.equal(snapshot.tabs[499].url, "https://example.com/1550");
  assert.equal(snapshot.groups[0].title, "x".repeat(512));
  assert.deepEqual(notes, ["Kept 500 of 600 tabs of a window."]);
  assert.ok(engine.snapshotValid(snapshot));

  // Characters are grapheme clusters: a family emoji, a flag and an accented
  // letter written with a combining mark each count once.
  for (const character of ["👨‍👩‍👧‍👦", "🇫🇷", "e\u0301", "👍🏽"]) {
    const cut = engine.truncateCharacters(character.repeat(600), 512);
    assert.equal(cut, character.repeat(512));
    assert.equal(engine.characterCount(cut), 512);
  }
  assert.equal(engine.truncateCharacters("ab\uD800c", 10), "ab\uFFFDc", "a lone surrogate cannot travel as UTF-8");
});

test("pages the host may not receive are reported as about:blank and keep the window's shape", () => {
  const urls = ["chrome://settings/", "chrome-extension://abc/page.html", "javascript:alert(1)", "data:text/html,hi", "view-source:https://a.example/", "", undefined];
  const tabs = urls.map((url, i) => chromeTab(70 + i, i, { url, groupId: 2, active: i === 3 }));
  const { snapshot } = build(chromeWindow(7, tabs), [{ id: 2, windowId: 7, title: "G", color: "cyan", collapsed: false }]);
  assert.deepEqual(snapshot.tabs.map((tab) => tab.url), urls.map(() => "about:blank"));
  assert.equal(snapshot.selectedIndex, 3);
  assert.ok(snapshot.tabs.every((tab) => tab.group === snapshot.groups[0].token));

  // A tab still loading reports its pending address.
  const loading = build(chromeWindow(8, [chromeTab(80, 0, { url: "", pendingUrl: "https://example.org/next" })])).snapshot;
  assert.equal(loading.tabs[0].url, "https://example.org/next");
});
