#pragma once
// Small text helpers for what the command line prints. No state, no I/O.

#include <string>
#include <string_view>
#include <vector>

#include <kadrel/Date.hpp>
#include <kadrel/Geometry.hpp>

namespace kadrel::cli {

// `text` with every line break and tab turned into a space, so an error
// always prints as one line.
std::string oneLine(std::string_view text);

// `text` fit to reach a terminal: every control character (C0, DEL, and C1
// U+0080 to U+009F) is written as a visible escape ("\n", "\r", "\t",
// "\x1B", "\u009B"), and every byte that is not part of well-formed UTF-8 as
// "\xHH", so that outside text (titles, names, paths) can never move the
// cursor or rewrite the screen. Backslashes are left as they are: the result
// holds no control character, and escaping it again changes nothing.
std::string printable(std::string_view text);

// "2026-12-14 11:33:18 UTC"; "unknown date" for an instant that is not finite
// or lies outside what the calendar functions can represent.
std::string formatDate(Date date);

// "(x, y) w×h" with at most one decimal.
std::string formatFrame(const Rect& frame);

// "1 window", "3 windows".
std::string counted(std::size_t count, std::string_view singular, std::string_view plural);

// The items joined by `separator`; `empty` when there are none.
std::string joined(const std::vector<std::string>& items, std::string_view separator, std::string_view empty = "");

}  // namespace kadrel::cli
