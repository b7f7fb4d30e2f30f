"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { planRestore } = require("../engine.js");

const T = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;

test("a saved window becomes tabs to open, groups over them, the tab to select and bounds", () => {
  const plan = planRestore({
    token: T(1).toLowerCase(),
    frame: { x: 10.4, y: -20.6, width: 800.5, height: 600 },
    tabs: [
      { token: T(10), url: "https://a.example/", pinned: true },
      { token: T(11), url: "chrome://settings/", pinned: false }, // not opened
      { token: T(12), url: "https://b.example/", pinned: false, group: T(20) },
      { token: T(13), url: "https://c.example/", pinned: false, group: T(20) },
      { token: T(14), url: "about:blank", pinned: false, group: T(99) }, // unknown group
    ],
    groups: [{ token: T(20), title: "Work", color: "Blue", collapsed: true }],
    selectedIndex: 3,
    preferredFocus: true,
  });
  assert.deepEqual(plan, {
    token: T(1),
    bounds: { left: 10, top: -21, width: 801, height: 600 },
    tabs: [
      { url: "https://a.example/", pinned: true, token: T(10) },
      { url: "https://b.example/", pinned: false, token: T(12) },
      { url: "https://c.example/", pinned: false, token: T(13) },
      { url: "about:blank", pinned: false, token: T(14) },
    ],
    groups: [{ token: T(20), title: "Work", color: "grey", collapsed: true, tabs: [1, 2] }],
    selectedIndex: 2,
    skippedTabs: 1,
    preferredFocus: true,
  });
});

test("nothing to open gives no plan; a bad frame or selection falls back to Chrome's choice", () => {
  assert.equal(planRestore({ token: T(1), tabs: [{ url: "javascript:alert(1)" }] }), null);
  assert.equal(planRestore({ token: T(1), tabs: [] }), null);
  assert.equal(planRestore({}), null);

  const plan = planRestore({
    token: "not-a-uuid",
    frame: { x: 0, y: 0, width: 0, height: 10 },
    tabs: [{ token: "x", url: "https://a.example/", pinned: false }],
    selectedIndex: 7,
  });
  assert.equal(plan.token, null);
  assert.equal(plan.bounds, null);
  assert.equal(plan.selectedIndex, 0);
  assert.equal(plan.tabs[0].token, null);
});
