"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { reportedURL, allowedURL, isUri, Limits } = require("../engine.js");

test("odd addresses are percent-encoded into RFC 3986 form without changing where they lead", () => {
  const cases = [
    ["https://example.com/a b", "https://example.com/a%20b"],
    ["https://example.com/{x}|^`\\", "https://example.com/%7Bx%7D%7C%5E%60%5C"],
    // As Chromium reports an address typed with these characters.
    ["http://127.0.0.1:8765/i.html?q={a|b}^c%20d`x%22y%3Cz%3E#frag%20{x}", "http://127.0.0.1:8765/i.html?q=%7Ba%7Cb%7D%5Ec%20d%60x%22y%3Cz%3E#frag%20%7Bx%7D"],
    ['https://example.com/?q="<a>"', "https://example.com/?q=%22%3Ca%3E%22"],
    ["https://example.com/p?q=1?2/3#frag#more", "https://example.com/p?q=1?2/3#frag%23more"],
    ["https://example.com/café/日本?ü=1#ß", "https://example.com/caf%C3%A9/%E6%97%A5%E6%9C%AC?%C3%BC=1#%C3%9F"],
    ["https://example.com/😀", "https://example.com/%F0%9F%98%80"],
    ["https://example.com/100%/%41%zz", "https://example.com/100%25/%41%25zz"],
    ["https://example.com/a[1]?b[]=2", "https://example.com/a%5B1%5D?b%5B%5D=2"],
    ["http://[::1]:8080/x y", "http://[::1]:8080/x%20y"],
    ["http://[2001:db8::192.0.2.1]/", "http://[2001:db8::192.0.2.1]/"],
    ["http://us er:p@ss@host:81/", "http://us%20er:p%40ss@host:81/"],
    ["http://ho^st/", "http://ho%5Est/"],
    ["file:///Users/me/My Notes/{draft}.txt", "file:///Users/me/My%20Notes/%7Bdraft%7D.txt"],
    ["HTTPS://EXAMPLE.COM/Path", "HTTPS://EXAMPLE.COM/Path"],
    ["https://example.com/ok-._~!$&'()*+,;=:@/?x=y", "https://example.com/ok-._~!$&'()*+,;=:@/?x=y"],
  ];
  for (const [input, expected] of cases) {
    const reported = reportedURL(input);
    assert.equal(reported, expected, input);
    assert.ok(isUri(reported) && allowedURL(reported), reported);
  }
});

test("special pages: the new-tab page and about:blank in their exact forms; everything else blank", () => {
  const cases = [
    ["chrome://newtab/", "chrome://newtab/"],
    ["chrome://newtab", "chrome://newtab/"],
    ["chrome://new-tab-page/", "chrome://newtab/"],
    ["chrome://new-tab-page-third-party/", "chrome://newtab/"],
    ["about:blank", "about:blank"],
    ["about:blank#blocked", "about:blank"],
    ["ABOUT:BLANK", "about:blank"],
    ["chrome://settings/", "about:blank"],
    ["edge://newtab/", "about:blank"],
    ["chrome-extension://abcdefghijklmnopabcdefghijklmnop/options.html", "about:blank"],
    ["javascript:void(0)", "about:blank"],
    ["data:text/plain,hello", "about:blank"],
    ["blob:https://example.com/0A1B", "about:blank"],
    ["view-source:https://example.com/", "about:blank"],
    ["example.com/no-scheme", "about:blank"],
    [`https://example.com/${"a".repeat(Limits.urlBytes)}`, "about:blank"],
  ];
  for (const [input, expected] of cases) assert.equal(reportedURL(input), expected, input.slice(0, 60));

  const atLimit = `https://example.com/${"a".repeat(Limits.urlBytes - "https://example.com/".length)}`;
  assert.equal(reportedURL(atLimit), atLimit, "an address of exactly 32,768 bytes is kept");
  // The limit counts the bytes after encoding: three per encoded byte.
  const grows = `https://example.com/${" ".repeat(11000)}`;
  assert.equal(reportedURL(grows), "about:blank");
});

test("the address rule matches the host's: scheme case, exact special pages, RFC 3986 grammar", () => {
  const cases = [
    ["HTTPS://example.com/", true],
    ["file:///tmp/a", true],
    ["chrome://newtab/", true],
    ["about:blank", true],
    ["chrome://newtab", false],
    ["ABOUT:BLANK", false],
    ["chrome://history/", false],
    ["javascript:alert(1)", false],
    ["//example.com/", false],
    ["https://example.com/a b", false],
    ["https://example.com/{}", false],
    ["https://example.com/%zz", false],
    ["https://[::1]/", true],
    ["https://[::g]/", false],
    ["https://[1:2:3:4:5:6:7:8:9]/", false],
    ["https://host:80x/", false],
    ["https://example.com/#a#b", false],
  ];
  for (const [url, allowed] of cases) assert.equal(allowedURL(url), allowed, url);
});
