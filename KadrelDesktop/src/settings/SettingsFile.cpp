/*
 * Reads the settings file into a `Settings` value. `read` loads the text through
 * `files::readFile`, capped at `maximumBytes`, and returns the defaults when no file exists;
 * otherwise `parse` runs the TOML parser and walks the top-level keys. Each key's value is checked
 * for type and range and written over the default, with `readBoolean` and `readShortcuts` handling
 * the boolean and shortcut keys. Every problem goes through `fail`, which throws `SettingsError`
 * naming the file and the node's line, so the first problem stops the read and no partly read
 * `Settings` is returned.
 */
#include "settings/SettingsFile.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.hpp"

namespace kadrel::desktop::SettingsFile {
namespace {

// A sentence of another part, as a clause of this line: the line goes on
// (a reload adds what it kept), so no capital and no full stop.
std::string clause(std::string sentence) {
  // Only one trailing full stop goes, and only an ASCII capital is lowered: "The shortcut \"X\"
  // names Alt twice; name each modifier once." becomes "the shortcut \"X\" names Alt twice; name
  // each modifier once".
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z')
    sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
  return sentence;
}

using std::filesystem::path;

[[noreturn]] void fail(const path& file, const toml::source_region& where, const std::string& problem) {
  // `where.begin.line` is the line where the offending node starts, giving for example
  // "config.toml:7: workspaces must be \"saved\" or \"current\"".
  throw SettingsError(file.string() + ":" + std::to_string(where.begin.line) + ": " + problem);
}

// Text for the unknown-key message only; a key added to `parse` does not appear here by itself.
std::string keyList() { return "restore-wait, workspaces, auto-save, pair-identical-windows and [shortcuts]"; }

std::string actionList() {
  std::string names;
  for (const std::string& action : Settings::shortcutActions()) names += (names.empty() ? "" : ", ") + action;
  return names;
}

bool readBoolean(const path& file, const toml::key& key, const toml::node& node) {
  // `value_exact<bool>` takes only a TOML boolean, so 1 or "true" falls through to `fail`, which
  // never returns.
  if (const std::optional<bool> value = node.value_exact<bool>()) return *value;
  fail(file, node.source(), std::string(key.str()) + " must be true or false");
}

void readShortcuts(const path& file, const toml::key& key, const toml::node& node, Settings& settings) {
  const toml::table* table = node.as_table();
  // A non-table here means `shortcuts` was written as a plain key, such as shortcuts = "undo".
  if (table == nullptr) fail(file, node.source(), std::string(key.str()) + " must be a table: write [shortcuts]");
  const std::vector<std::string>& actions = Settings::shortcutActions();
  for (const auto& [action, value] : *table) {
    const std::string name(action.str());
    // An unknown action is reported at the line of its own key, before its value is looked at.
    if (std::find(actions.begin(), actions.end(), name) == actions.end()) {
      fail(file, action.source(), "unknown shortcut \"" + name + "\"; the shortcuts are " + actionList());
    }
    const std::optional<std::string> text = value.value_exact<std::string>();
    if (!text) fail(file, value.source(), "the shortcut " + name + " must be a text such as \"Super+Alt+Z\"");
    KeyCombination keys;
    try {
      keys = KeyCombination::parse(*text);
    } catch (const std::invalid_argument& error) {
      // The parser's sentence becomes a clause after the action name, as in "the shortcut undo:
      // the shortcut ... names Alt twice; ...".
      fail(file, value.source(), "the shortcut " + name + ": " + clause(error.what()));
    }
    // A shortcut of the whole desktop must not take a key from typing.
    if (keys.modifiers == 0) {
      fail(file, value.source(), "the shortcut " + name + " needs a modifier (Super, Alt, Ctrl or Shift)");
    }
    // Replaces the entry for this action only; actions the file does not mention keep whatever
    // `settings.shortcuts` already held.
    settings.shortcuts[name] = keys;
  }
  // Checked once every shortcut is known, so a moved default is no clash.
  for (auto first = settings.shortcuts.begin(); first != settings.shortcuts.end(); ++first) {
    for (auto second = std::next(first); second != settings.shortcuts.end(); ++second) {
      if (first->second != second->second) continue;
      // The error names the entry written in the file, `second` when it was, else `first`. If undo
      // keeps an unwritten entry and select-1 is written with the same keys, select-1 is named at
      // its own line, whichever comes first in the map. When neither was written, the line is that
      // of the [shortcuts] table.
      const toml::node* written = table->get(second->first);
      const std::string& shown = written != nullptr ? second->first : first->first;
      const std::string& other = written != nullptr ? first->first : second->first;
      const toml::node* at = written != nullptr ? written : table->get(first->first);
      fail(file, at != nullptr ? at->source() : table->source(),
           "the shortcut " + shown + " is " + settings.shortcuts[shown].text() + ", which " + other +
               " has already; give each action its own keys");
    }
  }
}

Settings parse(const path& file, std::string_view text) {
  toml::table table;
  try {
    // The file name is passed as the source path, and the parse error's description and position
    // are passed on to `fail`.
    table = toml::parse(text, file.string());
  } catch (const toml::parse_error& error) {
    fail(file, error.source(), std::string(error.description()));
  }
  // Starts from the defaults; each key found overwrites its field, and keys the file leaves out
  // keep them.
  Settings settings;
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    if (name == "restore-wait") {
      // `is_number` accepts integers and floats, so 20 reads as 20.0. A string such as "20" gives
      // nothing, and `isfinite` rejects the inf and nan that TOML allows.
      const std::optional<double> seconds = node.is_number() ? node.value<double>() : std::nullopt;
      if (!seconds || !std::isfinite(*seconds) || *seconds < Settings::minimumRestoreWait ||
          *seconds > Settings::maximumRestoreWait) {
        fail(file, node.source(), "restore-wait must be a number of seconds from 1 to 600");
      }
      settings.restoreWait = *seconds;
    } else if (name == "workspaces") {
      // A non-string gives nullopt, which equals neither name, so it reaches `fail`; the
      // comparison is case-sensitive, so "Saved" fails too.
      const std::optional<std::string> value = node.value_exact<std::string>();
      if (value == "saved") {
        settings.workspaces = WorkspaceBehaviour::saved;
      } else if (value == "current") {
        settings.workspaces = WorkspaceBehaviour::current;
      } else {
        fail(file, node.source(), "workspaces must be \"saved\" or \"current\"");
      }
    } else if (name == "auto-save") {
      settings.autoSave = readBoolean(file, key, node);
    } else if (name == "pair-identical-windows") {
      settings.pairIdenticalWindows = readBoolean(file, key, node);
    } else if (name == "shortcuts") {
      readShortcuts(file, key, node, settings);
    } else {
      // Reported at the key's own line; only exact, case-sensitive key names match.
      fail(file, key.source(), "unknown key \"" + name + "\"; the keys are " + keyList());
    }
  }
  return settings;
}

}  // namespace

Settings read(const path& file) {
  std::string text;
  try {
    text = files::readFile(file, maximumBytes);
  } catch (const std::filesystem::filesystem_error& error) {
    // Only a missing file gives the defaults. Any other read failure, such as a permission error,
    // is an error without a line number.
    if (error.code() == std::errc::no_such_file_or_directory) return Settings{};
    throw SettingsError(file.string() + ": cannot be read (" + error.code().message() + ")");
  }
  return parse(file, text);
}

}  // namespace kadrel::desktop::SettingsFile
