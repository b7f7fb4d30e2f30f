// The pure logic of the Kadrel extension: browser window snapshots, page
// addresses, the limits the native host enforces, and the shapes of the
// messages exchanged with it. Nothing here calls chrome.*, so the same file
// runs in the service worker (importScripts) and under Node's test runner.
//
// The host ends the whole connection on the first message it refuses, so
// every rule it checks is applied here before a message leaves: one odd tab
// or a very long title must cost that tab or that title, never the capture.
(function (root, factory) {
  const engine = factory();
  if (typeof module === "object" && module.exports) module.exports = engine;
  else root.KadrelEngine = engine;
})(globalThis, function () {
  "use strict";

  const Limits = Object.freeze({
    windows: 100,
    results: 100,
    tabs: 500,
    groups: 500,
    errorCharacters: 1024,
    reasonCharacters: 1024,
    groupTitleCharacters: 512,
    urlBytes: 32768,
    // The host reads frames of at most 1 MiB. The margin covers a browser
    // whose JSON writer formats numbers or escapes text differently from
    // JSON.stringify.
    messageBytes: 1048576 - 4096,
  });

  const VERSION = 1;
  const COMMANDS = Object.freeze(["capture", "restore", "focus", "bind", "cancel"]);
  const GROUP_COLORS = Object.freeze([
    "grey", "blue", "red", "yellow", "green", "pink", "purple", "cyan", "orange",
  ]);
  const NEW_TAB = "chrome://newtab/";
  const BLANK = "about:blank";
  // The only addresses of other schemes the host accepts, as whole texts.
  const SPECIAL_PAGES = Object.freeze([NEW_TAB, BLANK]);
  const REPORTED_SCHEMES = new Set(["http", "https", "file"]);

  // ---------------------------------------------------------------- texts

  const UUID_PATTERN = /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$/;

  function isUuid(text) {
    return typeof text === "string" && UUID_PATTERN.test(text);
  }

  // Chrome and Node 20 have the Web Crypto global; Node 18 only the module.
  const randomUUID =
    globalThis.crypto && globalThis.crypto.randomUUID
      ? () => globalThis.crypto.randomUUID()
      : require("node:crypto").randomUUID;

  function newToken() {
    return randomUUID().toUpperCase();
  }

  // Lone surrogates cannot travel as UTF-8; Chrome would turn them into
  // U+FFFD on the way out, so do it here and count what is really sent.
  function wellFormed(text) {
    return String(text).replace(
      /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
      "\uFFFD",
    );
  }

  const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

  // User-perceived characters, as the host counts them.
  function characterCount(text) {
    let count = 0;
    for (const _ of graphemes.segment(text)) count += 1;
    return count;
  }

  function truncateCharacters(text, maximum) {
    text = wellFormed(text);
    // Every character is at least one code unit: short texts need no walk.
    if (text.length <= maximum) return text;
    let count = 0;
    for (const { index } of graphemes.segment(text)) {
      if (count === maximum) return text.slice(0, index);
      count += 1;
    }
    return text;
  }

  const utf8 = new TextEncoder();

  function utf8Length(text) {
    return utf8.encode(text).length;
  }

  // ------------------------------------------------------------ addresses

  const UNRESERVED = "A-Za-z0-9\\-._~";
  const SUB_DELIMS = "!$&'()*+,;=";
  const PCT = "%[0-9A-Fa-f]{2}";
  const PCHAR = `(?:[${UNRESERVED}${SUB_DELIMS}:@]|${PCT})`;
  const URI_PATTERN = new RegExp(
    "^[A-Za-z][A-Za-z0-9+.\\-]*:" +
      "(?:" +
      `//(?:(?:[${UNRESERVED}${SUB_DELIMS}:]|${PCT})*@)?` +
      `(\\[[^\\]/?#@]*\\]|(?:[${UNRESERVED}${SUB_DELIMS}]|${PCT})*)` +
      "(?::[0-9]*)?" +
      `(?:/${PCHAR}*)*` +
      `|/(?:${PCHAR}+(?:/${PCHAR}*)*)?` +
      `|${PCHAR}+(?:/${PCHAR}*)*` +
      "|)" +
      `(?:\\?(?:${PCHAR}|[/?])*)?` +
      `(?:#(?:${PCHAR}|[/?])*)?$`,
  );

  function isIPv6(text) {
    const embedsIPv4 = /^(.*:)((?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(?:\.(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3})$/.exec(text);
    let words = 8;
    if (embedsIPv4) {
      text = embedsIPv4[1].endsWith("::") ? embedsIPv4[1] : embedsIPv4[1].slice(0, -1);
      words = 6;
    }
    const halves = text.split("::");
    if (halves.length > 2) return false;
    const groups = halves.map((half) => (half === "" ? [] : half.split(":")));
    if (!groups.every((list) => list.every((group) => /^[0-9A-Fa-f]{1,4}$/.test(group)))) return false;
    const count = groups.reduce((sum, list) => sum + list.length, 0);
    return halves.length === 2 ? count < words : count === words;
  }

  function isIPLiteral(bracketed) {
    const inner = bracketed.slice(1, -1);
    return isIPv6(inner) || new RegExp(`^v[0-9A-Fa-f]+\\.[${UNRESERVED}${SUB_DELIMS}:]+$`).test(inner);
  }

  // An absolute URI by the RFC 3986 grammar: the form the host's URL parser
  // accepts.
  function isUri(text) {
    const match = URI_PATTERN.exec(text);
    return match !== null && (match[1] === undefined || !match[1].startsWith("[") || isIPLiteral(match[1]));
  }

  function allowedURL(text) {
    if (typeof text !== "string" || utf8Length(text) > Limits.urlBytes || !isUri(text)) return false;
    const scheme = text.slice(0, text.indexOf(":")).toLowerCase();
    return REPORTED_SCHEMES.has(scheme) || text === NEW_TAB || text === BLANK;
  }

  // Percent-encodes every character of `text` outside `allowed` (a regex
  // character class body), and every "%" that does not start an escape.
  function encodeComponent(text, allowed) {
    const keep = new RegExp(`[${allowed}]`);
    let out = "";
    for (let i = 0; i < text.length; ) {
      if (text[i] === "%" && /^%[0-9A-Fa-f]{2}/.test(text.slice(i, i + 3))) {
        out += text.slice(i, i + 3);
        i += 3;
        continue;
      }
      const code = text.codePointAt(i);
      const character = String.fromCodePoint(code);
      i += character.length;
      if (keep.test(character)) {
        out += character;
      } else {
        for (const byte of utf8.encode(wellFormed(character))) {
          out += "%" + byte.toString(16).toUpperCase().padStart(2, "0");
        }
      }
    }
    return out;
  }

  const PATH_CHARS = `${UNRESERVED}${SUB_DELIMS}:@/`;
  const QUERY_CHARS = `${PATH_CHARS}?`;

  function encodeAuthority(authority) {
    const at = authority.lastIndexOf("@");
    const userinfo = at < 0 ? null : authority.slice(0, at);
    let hostPort = authority.slice(at + 1);
    let port = "";
    const portMatch = /:[0-9]*$/.exec(hostPort);
    if (portMatch && !(hostPort.startsWith("[") && !hostPort.slice(0, portMatch.index).endsWith("]"))) {
      port = portMatch[0];
      hostPort = hostPort.slice(0, portMatch.index);
    }
    const host =
      hostPort.startsWith("[") && hostPort.endsWith("]") && isIPLiteral(hostPort)
        ? hostPort
        : encodeComponent(hostPort, `${UNRESERVED}${SUB_DELIMS}`);
    const user = userinfo === null ? "" : encodeComponent(userinfo, `${UNRESERVED}${SUB_DELIMS}:`) + "@";
    return user + host + port;
  }

  // Rewrites an address into RFC 3986 form without changing where it leads:
  // browsers let through characters such as { | } ^ space and non-ASCII text
  // that a strict parser refuses. Returns null for a text without a scheme.
  function sanitizeURL(text) {
    text = wellFormed(text);
    const scheme = /^[A-Za-z][A-Za-z0-9+.-]*:/.exec(text);
    if (!scheme) return null;
    let rest = text.slice(scheme[0].length);
    let fragment = null;
    const hash = rest.indexOf("#");
    if (hash >= 0) {
      fragment = rest.slice(hash + 1);
      rest = rest.slice(0, hash);
    }
    let query = null;
    const question = rest.indexOf("?");
    if (question >= 0) {
      query = rest.slice(question + 1);
      rest = rest.slice(0, question);
    }
    let out = scheme[0];
    if (rest.startsWith("//")) {
      const slash = rest.indexOf("/", 2);
      const end = slash < 0 ? rest.length : slash;
      out += "//" + encodeAuthority(rest.slice(2, end));
      rest = rest.slice(end);
    }
    out += encodeComponent(rest, PATH_CHARS);
    if (query !== null) out += "?" + encodeComponent(query, QUERY_CHARS);
    if (fragment !== null) out += "#" + encodeComponent(fragment, QUERY_CHARS);
    return out;
  }

  // The address a tab is reported with. Pages the host may not receive
  // (browser settings, extension pages, javascript:, data:, view-source:, an
  // address too long to send) become "about:blank" rather than vanishing, so
  // the window keeps its shape: tab count, pinned run, group runs and the
  // selected index all stay as the user sees them.
  function reportedURL(url) {
    if (typeof url !== "string" || url === "") return BLANK;
    const lower = url.toLowerCase();
    // Chromium without a Google search provider shows its own new-tab page.
    if (/^chrome:\/\/(newtab|new-tab-page|new-tab-page-third-party)\/?([?#].*)?$/.test(lower)) return NEW_TAB;
    const scheme = lower.slice(0, Math.max(0, lower.indexOf(":")));
    if (!REPORTED_SCHEMES.has(scheme)) return BLANK;
    const sanitized = sanitizeURL(url);
    return sanitized !== null && allowedURL(sanitized) ? sanitized : BLANK;
  }

  // ------------------------------------------------------------- snapshots

  // Session identities: one UUID per browser window, tab and group id. The
  // worker keeps the state in session storage so a restarted worker reports
  // the same tokens; "bind" and "restore" may give an id a chosen token.
  class TokenRegistry {
    constructor(state = {}, makeToken = newToken) {
      this.makeToken = makeToken;
      this.maps = {};
      for (const kind of ["window", "tab", "group"]) {
        this.maps[kind] = new Map(Object.entries((state && state[kind]) || {}).map(([id, t]) => [Number(id), t]));
      }
    }

    token(kind, id) {
      const map = this.maps[kind];
      let token = map.get(id);
      if (token === undefined) {
        token = this.makeToken();
        map.set(id, token);
      }
      return token;
    }

    find(kind, token) {
      if (!isUuid(token)) return undefined;
      const wanted = token.toUpperCase();
      for (const [id, known] of this.maps[kind]) if (known === wanted) return id;
      return undefined;
    }

    // Gives `id` the token `token`; refused (false) when another id holds it
    // or it is not a UUID.
    assign(kind, id, token) {
      if (!isUuid(token)) return false;
      const holder = this.find(kind, token);
      if (holder !== undefined && holder !== id) return false;
      this.maps[kind].set(id, token.toUpperCase());
      return true;
    }

    // Hands a token over when the browser replaces one id by another (a
    // prerendered or discarded tab swapped in).
    move(kind, from, to) {
      const token = this.maps[kind].get(from);
      if (token === undefined) return;
      this.maps[kind].delete(from);
      this.maps[kind].set(to, token);
    }

    forget(kind, id) {
      this.maps[kind].delete(id);
    }

    toJSON() {
      const state = {};
      for (const [kind, map] of Object.entries(this.maps)) state[kind] = Object.fromEntries(map);
      return state;
    }
  }

  function frameOf(window) {
    const frame = { x: window.left, y: window.top, width: window.width, height: window.height };
    const valid =
      [frame.x, frame.y, frame.width, frame.height].every(Number.isFinite) && frame.width > 0 && frame.height > 0;
    return valid ? frame : null;
  }

  // Picks at most `maximum` tabs, keeping the active one when it lies beyond
  // the cut.
  function keptTabs(tabs, maximum) {
    if (tabs.length <= maximum) return tabs;
    const kept = tabs.slice(0, maximum);
    const active = tabs.findIndex((tab) => tab.active);
    if (active >= maximum) kept[maximum - 1] = tabs[active];
    return kept;
  }

  // Builds the snapshot of one browser window from chrome.windows, chrome.tabs
  // and chrome.tabGroups data. Returns { snapshot, notes }: snapshot is null
  // when the window cannot be described validly (no frame, no tabs); notes
  // name what had to be left out.
  function buildSnapshot({ profileID, window, tabs, groups = [], registry, focusTimestamp }) {
    const notes = [];
    const frame = frameOf(window);
    const ordered = [...(tabs || [])].sort((a, b) => a.index - b.index);
    if (frame === null || ordered.length === 0) {
      notes.push(frame === null ? "A window without a frame was left out." : "A window without tabs was left out.");
      return { snapshot: null, notes };
    }
    let chosen = keptTabs(ordered, Limits.tabs);
    if (chosen.length < ordered.length) notes.push(`Kept ${chosen.length} of ${ordered.length} tabs of a window.`);
    // Chrome keeps pinned tabs first; a stable partition makes sure of it.
    chosen = [...chosen.filter((tab) => tab.pinned), ...chosen.filter((tab) => !tab.pinned)];

    const groupsById = new Map();
    for (const group of groups) if (group.windowId === undefined || group.windowId === window.id) groupsById.set(group.id, group);

    // A group keeps only its first run of unpinned tabs; Chrome never breaks
    // that rule, a race between reads could.
    const finishedGroups = new Set();
    let previous = null;
    const membership = chosen.map((tab) => {
      const id = typeof tab.groupId === "number" && tab.groupId >= 0 && !tab.pinned ? tab.groupId : null;
      if (previous !== null && id !== previous) finishedGroups.add(previous);
      previous = id;
      return id !== null && groupsById.has(id) && !finishedGroups.has(id) ? id : null;
    });

    const used = [...new Set(membership.filter((id) => id !== null))].slice(0, Limits.groups);
    const reportedGroups = used.map((id) => {
      const group = groupsById.get(id);
      return {
        token: registry.token("group", id),
        title: truncateCharacters(group.title || "", Limits.groupTitleCharacters),
        color: GROUP_COLORS.includes(group.color) ? group.color : "grey",
        collapsed: group.collapsed === true,
      };
    });
    const usedSet = new Set(used);

    const reportedTabs = chosen.map((tab, position) => {
      const reported = { token: registry.token("tab", tab.id), url: reportedURL(tab.url || tab.pendingUrl), pinned: tab.pinned === true };
      const group = membership[position];
      if (group !== null && usedSet.has(group)) reported.group = registry.token("group", group);
      return reported;
    });

    const selected = chosen.findIndex((tab) => tab.active);
    const active = selected >= 0 ? chosen[selected] : chosen[0];
    const snapshot = {
      profileID,
      token: registry.token("window", window.id),
      title: wellFormed(active.title || ""),
      frame,
      tabs: reportedTabs,
      groups: reportedGroups,
      selectedIndex: Math.max(0, selected),
      preferredFocus: false,
    };
    if (Number.isFinite(focusTimestamp)) snapshot.focusTimestamp = focusTimestamp;
    return { snapshot, notes };
  }

  // --------------------------------------------------------------- restore

  // Turns a snapshot sent by the desktop application into the steps that
  // recreate it: tabs to open (pinned first), the groups over them, the tab
  // to select and the window bounds. Addresses the host would not accept are
  // not opened. Returns null when no tab is left to open.
  function planRestore(snapshot) {
    const source = Array.isArray(snapshot && snapshot.tabs) ? snapshot.tabs.slice(0, Limits.tabs) : [];
    const groupsByToken = new Map();
    for (const group of Array.isArray(snapshot && snapshot.groups) ? snapshot.groups : []) {
      if (group && typeof group.token === "string" && !groupsByToken.has(group.token)) groupsByToken.set(group.token, group);
    }
    const selectedSource = Number.isInteger(snapshot && snapshot.selectedIndex) ? snapshot.selectedIndex : 0;
    const opened = [];
    source.forEach((tab, index) => {
      if (tab && allowedURL(tab.url)) opened.push({ tab, selected: index === selectedSource });
    });
    if (opened.length === 0) return null;
    const ordered = [...opened.filter((entry) => entry.tab.pinned === true), ...opened.filter((entry) => entry.tab.pinned !== true)];

    const tabs = ordered.map(({ tab }) => ({
      url: tab.url,
      pinned: tab.pinned === true,
      token: isUuid(tab.token) ? tab.token.toUpperCase() : null,
    }));
    const groups = [];
    const groupIndex = new Map();
    ordered.forEach(({ tab }, position) => {
      if (tab.pinned === true || !groupsByToken.has(tab.group)) return;
      if (!groupIndex.has(tab.group)) {
        const group = groupsByToken.get(tab.group);
        groupIndex.set(tab.group, groups.length);
        groups.push({
          token: isUuid(group.token) ? group.token.toUpperCase() : null,
          title: typeof group.title === "string" ? truncateCharacters(group.title, Limits.groupTitleCharacters) : "",
          color: GROUP_COLORS.includes(group.color) ? group.color : "grey",
          collapsed: group.collapsed === true,
          tabs: [],
        });
      }
      groups[groupIndex.get(tab.group)].tabs.push(position);
    });

    const frame = snapshot.frame || {};
    const bounds = frameOf({ left: frame.x, top: frame.y, width: frame.width, height: frame.height });
    return {
      token: isUuid(snapshot.token) ? snapshot.token.toUpperCase() : null,
      bounds: bounds && {
        left: Math.round(bounds.x),
        top: Math.round(bounds.y),
        width: Math.max(1, Math.round(bounds.width)),
        height: Math.max(1, Math.round(bounds.height)),
      },
      tabs,
      groups,
      selectedIndex: Math.max(0, ordered.findIndex((entry) => entry.selected)),
      skippedTabs: source.length - opened.length,
      preferredFocus: snapshot.preferredFocus === true,
    };
  }

  // -------------------------------------------------------------- messages

  // Checks a message from the desktop application. Returns
  // { request } when it is a request this extension carries out, or
  // { error, id } when it is not; id is null when the message names no id a
  // response could carry (such a message cannot be answered at all).
  function readRequest(message) {
    const id = message && isUuid(message.id) ? message.id : null;
    if (message === null || typeof message !== "object" || Array.isArray(message)) {
      return { error: "The message is not a JSON object.", id: null };
    }
    if (message.version !== VERSION) return { error: `Protocol version ${message.version} is not supported.`, id };
    if (message.type !== "request") return { error: "Only requests are accepted.", id };
    if (!COMMANDS.includes(message.command)) return { error: "The request's command is unknown.", id };
    if (id === null) return { error: "The request has no id.", id };
    return { request: message };
  }

  // True when the request's deadline (seconds since 1970) has passed.
  function deadlinePassed(request, nowSeconds) {
    return typeof request.deadline === "number" && Number.isFinite(request.deadline) && nowSeconds > request.deadline;
  }

  function hello(profileID) {
    return { version: VERSION, type: "hello", profileID };
  }

  function result({ token, ok, reason, snapshot }) {
    const out = { token, ok: ok === true };
    if (reason !== undefined && reason !== null) out.reason = truncateCharacters(reason, Limits.reasonCharacters);
    if (snapshot !== undefined && snapshot !== null) out.snapshot = snapshot;
    return out;
  }

  // A response to `requestID`. Absent parts are left out, never null; the
  // counts are cut to the host's limits and the error text to its length.
  function response(requestID, profileID, { windows, results, error } = {}) {
    const out = { version: VERSION, type: "response", id: requestID, profileID };
    const notes = [];
    const ours = (snapshot) => snapshotReads(snapshot) && snapshot.profileID === profileID && snapshotValid(snapshot);
    if (Array.isArray(windows)) {
      const sound = windows.filter(ours);
      if (sound.length < windows.length) notes.push(`${windows.length - sound.length} window states were not valid.`);
      if (sound.length > Limits.windows) notes.push(`Reported ${Limits.windows} of ${sound.length} windows.`);
      out.windows = sound.slice(0, Limits.windows);
    }
    if (Array.isArray(results)) {
      const sound = results.filter((entry) => isUuid(entry.token)).map(result);
      if (sound.length < results.length) notes.push(`${results.length - sound.length} results named no window.`);
      for (const entry of sound) if (entry.snapshot && !ours(entry.snapshot)) delete entry.snapshot;
      if (sound.length > Limits.results) notes.push(`Reported ${Limits.results} of ${sound.length} results.`);
      out.results = sound.slice(0, Limits.results);
    }
    const text = [error, ...notes].filter((part) => typeof part === "string" && part !== "").join(" ");
    if (text !== "") out.error = truncateCharacters(text, Limits.errorCharacters);
    return fitMessage(out);
  }

  // Bytes of the frame the browser writes for `message`, counted on the safe
  // side: a JSON writer may escape "<" and the two line separators as
  // six-byte \u sequences (Chromium today writes them as they are).
  function messageBytes(message) {
    const json = JSON.stringify(message);
    let extra = 0;
    for (const character of json) {
      if (character === "<") extra += 5;
      else if (character === "\u2028" || character === "\u2029") extra += 3;
    }
    return utf8Length(json) + extra;
  }

  // Keeps a response within one frame: drops result snapshots from the last
  // one back, then windows from the last one back (the worker lists them most
  // recently focused first), then blanks the longest addresses of a window
  // that is too large on its own.
  function fitMessage(message) {
    let excess = messageBytes(message) - Limits.messageBytes;
    if (excess <= 0) return message;
    const notes = [];
    for (let i = (message.results || []).length - 1; i >= 0 && excess > 0; i -= 1) {
      const entry = message.results[i];
      if (!entry.snapshot) continue;
      excess -= messageBytes(entry.snapshot) + ',"snapshot":'.length;
      delete entry.snapshot;
      if (notes.length === 0) notes.push("Some window states were too large to report.");
    }
    const windows = message.windows || [];
    const total = windows.length;
    while (windows.length > 1 && excess > 0) excess -= messageBytes(windows.pop()) + 1;
    if (windows.length < total) notes.push(`Only ${windows.length} of ${total} windows fit in one message.`);
    if (excess > 0 && windows.length === 1) {
      // Reported addresses are ASCII after sanitising: length is bytes.
      const longestFirst = [...windows[0].tabs].sort((a, b) => b.url.length - a.url.length);
      for (const tab of longestFirst) {
        if (excess <= 0) break;
        excess -= tab.url.length - BLANK.length;
        tab.url = BLANK;
      }
      notes.push("Some tab addresses were too long to report.");
    }
    // The notes are short ASCII texts, well inside the frame's margin.
    if (notes.length > 0) {
      const text = [message.error, ...notes].filter(Boolean).join(" ");
      message.error = truncateCharacters(text, Limits.errorCharacters);
    }
    return message;
  }

  // The structural rules the host applies to every reported window; the
  // final guard before a snapshot leaves the extension.
  function snapshotValid(snapshot) {
    const { tabs, groups } = snapshot;
    if (!Array.isArray(tabs) || !Array.isArray(groups)) return false;
    if (tabs.some((tab, i) => i > 0 && tab.pinned && !tabs[i - 1].pinned)) return false;
    for (const group of groups) {
      const positions = tabs.flatMap((tab, i) => (tab.group === group.token ? [i] : []));
      if (positions.length === 0 || positions[positions.length - 1] - positions[0] + 1 !== positions.length) return false;
    }
    const frame = frameOf({ left: snapshot.frame?.x, top: snapshot.frame?.y, width: snapshot.frame?.width, height: snapshot.frame?.height });
    if (!isUuid(snapshot.profileID) || !isUuid(snapshot.token) || frame === null) return false;
    if (tabs.length < 1 || tabs.length > Limits.tabs || groups.length > Limits.groups) return false;
    if (!Number.isInteger(snapshot.selectedIndex) || snapshot.selectedIndex < 0 || snapshot.selectedIndex >= tabs.length) return false;
    if (new Set(tabs.map((tab) => tab.token)).size !== tabs.length) return false;
    if (new Set(groups.map((group) => group.token)).size !== groups.length) return false;
    const groupTokens = new Set(groups.map((group) => group.token));
    return (
      groups.every(
        (group) =>
          isUuid(group.token) &&
          GROUP_COLORS.includes(group.color) &&
          typeof group.title === "string" &&
          characterCount(group.title) <= Limits.groupTitleCharacters,
      ) &&
      tabs.every(
        (tab) =>
          isUuid(tab.token) &&
          allowedURL(tab.url) &&
          // A null group is no group, as the host reads it.
          (tab.group === undefined || tab.group === null || (groupTokens.has(tab.group) && !tab.pinned)),
      )
    );
  }

  // ---------------------------------------------- what the host accepts

  const isRecord = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
  const isText = (value) => typeof value === "string";
  const isFlag = (value) => typeof value === "boolean";
  const isNumber = (value) => typeof value === "number";
  // Missing and null both read as absent.
  const optional = (value, check) => value === undefined || value === null || check(value);

  // Whether a JSON value reads as the host's records at all: every required
  // key present with its JSON type, optional ones absent, null or typed.
  // Keys the host does not define are ignored, as it ignores them.
  function tabReads(tab) {
    return isRecord(tab) && isText(tab.token) && isText(tab.url) && isFlag(tab.pinned) && optional(tab.group, isText);
  }

  function groupReads(group) {
    return (
      isRecord(group) && isText(group.token) && isText(group.title) && isText(group.color) && isFlag(group.collapsed)
    );
  }

  function snapshotReads(snapshot) {
    return (
      isRecord(snapshot) &&
      isText(snapshot.profileID) &&
      isText(snapshot.token) &&
      isText(snapshot.title) &&
      isRecord(snapshot.frame) &&
      ["x", "y", "width", "height"].every((key) => isNumber(snapshot.frame[key])) &&
      Array.isArray(snapshot.tabs) &&
      snapshot.tabs.every(tabReads) &&
      Array.isArray(snapshot.groups) &&
      snapshot.groups.every(groupReads) &&
      Number.isInteger(snapshot.selectedIndex) &&
      isFlag(snapshot.preferredFocus) &&
      optional(snapshot.focusTimestamp, isNumber)
    );
  }

  function resultReads(entry) {
    return (
      isRecord(entry) &&
      isText(entry.token) &&
      isFlag(entry.ok) &&
      optional(entry.reason, isText) &&
      optional(entry.snapshot, snapshotReads)
    );
  }

  function messageReads(message) {
    return (
      isRecord(message) &&
      Number.isInteger(message.version) &&
      isText(message.type) &&
      ["id", "profileID", "command", "error", "focusToken", "bindingToken", "cancellationID"].every((key) =>
        optional(message[key], isText),
      ) &&
      optional(message.windows, (windows) => Array.isArray(windows) && windows.every(snapshotReads)) &&
      optional(message.results, (results) => Array.isArray(results) && results.every(resultReads)) &&
      optional(message.deadline, isNumber) &&
      optional(message.animate, isFlag)
    );
  }

  // Whether the host lets `message` (a parsed JSON value) through from the
  // browser. It ends the whole connection on the first message that fails,
  // so nothing should leave here without passing this. A hello carries its
  // profile and none of a response's parts; a response answers an id, keeps
  // to the limits and carries only valid windows of its own profile.
  function messageValid(message) {
    if (!messageReads(message) || message.version !== VERSION || !isUuid(message.profileID)) return false;
    const present = (key) => message[key] !== undefined && message[key] !== null;
    if (message.type === "hello") return !["id", "windows", "results", "command"].some(present);
    if (message.type !== "response" || !isUuid(message.id) || present("command")) return false;
    if (present("error") && characterCount(message.error) > Limits.errorCharacters) return false;
    const ours = (snapshot) => snapshot.profileID === message.profileID && snapshotValid(snapshot);
    if (present("windows") && (message.windows.length > Limits.windows || !message.windows.every(ours))) return false;
    return (
      !present("results") ||
      (message.results.length <= Limits.results &&
        message.results.every(
          (entry) =>
            isUuid(entry.token) &&
            optional(entry.reason, (reason) => characterCount(reason) <= Limits.reasonCharacters) &&
            optional(entry.snapshot, ours),
        ))
    );
  }

  return Object.freeze({
    Limits,
    COMMANDS,
    GROUP_COLORS,
    SPECIAL_PAGES,
    isUuid,
    newToken,
    characterCount,
    truncateCharacters,
    isUri,
    allowedURL,
    sanitizeURL,
    reportedURL,
    TokenRegistry,
    buildSnapshot,
    planRestore,
    readRequest,
    deadlinePassed,
    hello,
    response,
    messageBytes,
    snapshotValid,
    messageValid,
  });
});
