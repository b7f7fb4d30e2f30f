"use strict";
// The extension's scripts run as classic scripts in Chrome's service worker
// (sharing globals through importScripts); the tests are CommonJS on Node.
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
  { ignores: ["node_modules/"] },
  js.configs.recommended,
  { rules: { "no-unused-vars": ["error", { varsIgnorePattern: "^_", argsIgnorePattern: "^_" }] } },
  {
    files: ["*.js"],
    ignores: ["eslint.config.js"],
    languageOptions: {
      sourceType: "script",
      globals: { ...globals.serviceworker, chrome: "readonly", importScripts: "readonly" },
    },
  },
  {
    // engine.js also loads as a CommonJS module in the tests.
    files: ["engine.js"],
    languageOptions: { globals: { module: "readonly", require: "readonly" } },
  },
  {
    files: ["test/**/*.js", "eslint.config.js"],
    languageOptions: { sourceType: "commonjs", globals: { ...globals.node } },
  },
];
