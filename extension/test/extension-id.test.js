"use strict";
// The identifier Chrome derives from the manifest's public key must be the one
// the host and the installer are built with.
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const folder = path.join(__dirname, "..");

function derivedIdentifier(base64Key) {
  const digest = crypto.createHash("sha256").update(Buffer.from(base64Key, "base64")).digest();
  return [...digest.subarray(0, 16)]
    .flatMap((byte) => [byte >> 4, byte & 0x0f])
    .map((nibble) => String.fromCharCode(97 + nibble))
    .join("");
}

test("extension-id.txt names the identifier derived from the manifest key", () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(folder, "manifest.json"), "utf8"));
  const identifier = fs.readFileSync(path.join(folder, "extension-id.txt"), "utf8").trim();
  assert.match(manifest.key, /^[A-Za-z0-9+/]+={0,2}$/, "the key is strict Base64");
  assert.equal(derivedIdentifier(manifest.key), identifier);
  assert.equal(manifest.manifest_version, 3);
  assert.deepEqual(manifest.background, { service_worker: "worker.js" });
});

test("the derivation writes each nibble as a letter a to p", () => {
  // SHA-256 of nothing starts e3 b0 c4 42: o d l a m e e c.
  assert.equal(derivedIdentifier("").slice(0, 8), "odlameec");
});
