"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const engine = require("../engine.js");

const PROFILE = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
const REQUEST_ID = "5d41402a-bc4b-4a76-b971-9d911017c592";

function snapshot(tabCount, url = "https://example.com/") {
  return {
    profileID: PROFILE,
    token: engine.newToken(),
    title: "Title",
    frame: { x: 0, y: 0, width: 100, height: 100 },
    tabs: Array.from({ length: tabCount }, () => ({ token: engine.newToken(), url, pinned: false })),
    groups: [],
    selectedIndex: 0,
    preferredFocus: false,
  };
}

// Keys whose value is null anywhere in a message.
function nullKeys(value, path = "") {
  if (value === null) return [path];
  if (typeof value !== "object") return [];
  return Object.entries(value).flatMap(([key, inner]) => nullKeys(inner, `${path}.${key}`));
}

test("hello and response carry exactly their keys, never null and never a command", () => {
  assert.deepEqual(engine.hello(PROFILE), { version: 1, type: "hello", profileID: PROFILE });

  const bare = engine.response(REQUEST_ID, PROFILE, { windows: undefined, results: undefined, error: undefined });
  assert.deepEqual(bare, { version: 1, type: "response", id: REQUEST_ID, profileID: PROFILE });

  const full = engine.response(REQUEST_ID, PROFILE, {
    windows: [snapshot(1)],
    results: [
      { token: REQUEST_ID, ok: true, reason: null, snapshot: null },
      { token: REQUEST_ID, ok: false, reason: "No open window has this token." },
    ],
    error: null,
  });
  assert.deepEqual(Object.keys(full), ["version", "type", "id", "profileID", "windows", "results"]);
  assert.deepEqual(full.results, [
    { token: REQUEST_ID, ok: true },
    { token: REQUEST_ID, ok: false, reason: "No open window has this token." },
  ]);
  assert.deepEqual(nullKeys(full), []);
  assert.ok(!("command" in full));
});

test("a response never holds what the host would refuse", () => {
  const foreign = { ...snapshot(1), profileID: PROFILE.toLowerCase() };
  const broken = { ...snapshot(1), selectedIndex: 1 };
  const message = engine.response(REQUEST_ID, PROFILE, {
    windows: [...Array.from({ length: 101 }, () => snapshot(1)), foreign, broken],
    results: [
      ...Array.from({ length: 100 }, () => ({ token: engine.newToken(), ok: true, snapshot: foreign })),
      { token: "not-a-token", ok: false },
    ],
    error: "e".repeat(2000),
  });
  assert.equal(message.windows.length, 100);
  assert.ok(message.windows.every((window) => window.profileID === PROFILE && engine.snapshotValid(window)));
  assert.equal(message.results.length, 100);
  assert.ok(message.results.every((entry) => engine.isUuid(entry.token) && !("snapshot" in entry)));
  assert.equal(engine.characterCount(message.error), 1024);

  const emoji = engine.response(REQUEST_ID, PROFILE, { results: [{ token: REQUEST_ID, ok: false, reason: "👩🏽‍💻".repeat(1100) }] });
  assert.equal(emoji.results[0].reason, "👩🏽‍💻".repeat(1024));
});

test("a response too large for one frame sheds whole windows, then addresses, and says so", () => {
  const longURL = `https://example.com/${"a".repeat(30000)}`;
  // Each of these windows is about 1.6 MB on its own: far above one frame.
  const huge = engine.response(REQUEST_ID, PROFILE, { windows: [snapshot(50, longURL), snapshot(50, longURL)] });
  assert.ok(engine.messageBytes(huge) <= engine.Limits.messageBytes);
  assert.equal(huge.windows.length, 1);
  assert.equal(huge.windows[0].tabs.length, 50, "tabs are kept; only their addresses go");
  assert.ok(huge.windows[0].tabs.some((tab) => tab.url === "about:blank"));
  assert.ok(huge.windows[0].tabs.some((tab) => tab.url === longURL));
  assert.match(huge.error, /Only 1 of 2 windows fit in one message\. Some tab addresses were too long to report\./);

  const many = engine.response(REQUEST_ID, PROFILE, { windows: Array.from({ length: 100 }, () => snapshot(500, "https://example.com/" + "b".repeat(100))) });
  assert.ok(engine.messageBytes(many) <= engine.Limits.messageBytes);
  assert.ok(many.windows.length >= 10 && many.windows.length < 100);
  assert.ok(many.windows.every((window) => window.tabs.every((tab) => tab.url.length > 100)));

  // Chrome's JSON writer escapes "<" in six bytes: the count includes it.
  assert.equal(engine.messageBytes({ t: "<" }) - engine.messageBytes({ t: "a" }), 5);
});

test("requests: version 1, type request, a known command and an id a response can carry", () => {
  const request = { version: 1, type: "request", id: REQUEST_ID, command: "capture", deadline: 1000 };
  assert.deepEqual(engine.readRequest(request), { request });
  for (const command of engine.COMMANDS) assert.ok(engine.readRequest({ ...request, command }).request);

  const refused = [
    [{ ...request, version: 2 }, REQUEST_ID],
    [{ ...request, type: "response" }, REQUEST_ID],
    [{ ...request, command: "list" }, REQUEST_ID],
    [{ ...request, command: undefined }, REQUEST_ID],
    [{ ...request, id: undefined }, null],
    [{ ...request, id: "1234" }, null],
    [null, null],
    [[request], null],
  ];
  for (const [message, id] of refused) {
    const checked = engine.readRequest(message);
    assert.equal(checked.request, undefined, JSON.stringify(message));
    assert.equal(checked.id, id);
    assert.equal(typeof checked.error, "string");
  }

  assert.equal(engine.deadlinePassed(request, 1000), false);
  assert.equal(engine.deadlinePassed(request, 1000.5), true);
  assert.equal(engine.deadlinePassed({ ...request, deadline: undefined }, 1e12), false);
});
