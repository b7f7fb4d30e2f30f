"use strict";
// The extension against the facts it shares with the native host
// (protocol/browser-messages.json, read by the host's tests as well): the
// same limits and names, and the same verdict on every example message.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const engine = require("../engine.js");

const contract = JSON.parse(
  fs.readFileSync(path.join(__dirname, "..", "..", "protocol", "browser-messages.json"), "utf8"),
);

// Expands the file's two shorthands: {"$text", "count", "prefix"} for a long
// text, {"$repeat", "count"} inside an array for repeated elements.
function expand(value) {
  if (Array.isArray(value)) {
    return value.flatMap((element) =>
      element !== null && typeof element === "object" && "$repeat" in element
        ? Array.from({ length: element.count }, () => expand(element.$repeat))
        : [expand(element)],
    );
  }
  if (value === null || typeof value !== "object") return value;
  if ("$text" in value) return (value.prefix ?? "") + value.$text.repeat(value.count);
  return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, expand(inner)]));
}

test("the extension keeps the host's limits, colours, special pages and commands", () => {
  for (const [name, limit] of Object.entries(contract.limits)) {
    assert.equal(engine.Limits[name], limit, `Limits.${name}`);
  }
  assert.deepEqual([...engine.GROUP_COLORS], contract.groupColors);
  assert.deepEqual([...engine.SPECIAL_PAGES], contract.specialPages);
  assert.deepEqual([...engine.COMMANDS], contract.commands);
  for (const scheme of contract.urlSchemes) {
    assert.ok(engine.allowedURL(`${scheme}://example.com/`), scheme);
    assert.ok(engine.allowedURL(`${scheme.toUpperCase()}://example.com/`), scheme.toUpperCase());
  }
});

test("the extension accepts exactly the example messages the host accepts", () => {
  for (const example of contract.examples) {
    const message = expand(example.message);
    assert.equal(engine.messageValid(message), example.valid, `${example.name}${example.valid ? "" : `: ${example.reason}`}`);
  }
});

test("the messages the extension builds are ones the host accepts", () => {
  const profile = contract.examples[0].message.profileID;
  assert.ok(engine.messageValid(engine.hello(profile)));
  for (const example of contract.examples.filter((entry) => entry.message.type === "response")) {
    const message = expand(example.message);
    if (typeof message.id !== "string" || typeof message.profileID !== "string") continue;
    const built = engine.response(message.id, message.profileID, {
      windows: Array.isArray(message.windows) ? message.windows : undefined,
      results: Array.isArray(message.results) ? message.results : undefined,
      error: typeof message.error === "string" ? message.error : undefined,
    });
    if (engine.isUuid(message.id) && engine.isUuid(message.profileID)) {
      assert.ok(engine.messageValid(built), example.name);
    }
  }
});
