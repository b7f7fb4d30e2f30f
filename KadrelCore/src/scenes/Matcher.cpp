#include "kadrel/Matcher.hpp"

#include <set>
#include <unordered_map>

#include "text/Text.hpp"

namespace kadrel {
namespace {

enum class Pass { strict, loose };

bool equalTexts(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return text::equal(*a, *b);
}

bool isCandidate(const SavedWindow& s, const LiveWindow& l, Pass pass) {
  if (!text::equal(l.bundleID, s.bundleID)) return false;
  const bool sameTitle = !s.title.empty() && text::equal(s.title, l.title);
  if (pass == Pass::strict) {
    return s.identifier && !s.identifier->empty() && l.identifier && equalTexts(s.identifier, l.identifier) &&
           sameTitle;
  }
  return sameTitle && (!s.identifier || !l.identifier || equalTexts(s.identifier, l.identifier));
}

}  // namespace

std::map<Uuid, std::string> Matcher::match(const std::vector<SavedWindow>& saved, const std::vector<LiveWindow>& live) {
  std::map<Uuid, std::string> result;
  // Keys are compared as texts, so canonically equivalent keys are one key.
  std::vector<std::string> liveKeys;
  liveKeys.reserve(live.size());
  for (const LiveWindow& window : live) liveKeys.push_back(text::nfc(window.key));
  std::set<std::string> used;

  for (const Pass pass : {Pass::strict, Pass::loose}) {
    // Candidates (indices into `live`) per saved id; a repeated id keeps the
    // list of its last window. Built in full before anything is paired.
    std::map<Uuid, std::vector<std::size_t>> candidates;
    for (const SavedWindow& s : saved) {
      if (result.contains(s.id)) continue;
      std::vector<std::size_t>& list = candidates[s.id];
      list.clear();
      for (std::size_t i = 0; i < live.size(); ++i) {
        if (!used.contains(liveKeys[i]) && isCandidate(s, live[i], pass)) list.push_back(i);
      }
    }
    // How many candidate lists hold each key.
    std::unordered_map<std::string, std::size_t> listsHolding;
    for (const auto& [id, list] : candidates) {
      std::set<std::string_view> keys;
      for (std::size_t i : list) keys.insert(liveKeys[i]);
      for (std::string_view key : keys) ++listsHolding[std::string(key)];
    }
    for (const SavedWindow& s : saved) {
      if (result.contains(s.id)) continue;
      const std::vector<std::size_t>& list = candidates.at(s.id);
      if (list.size() != 1) continue;
      const std::string& key = liveKeys[list.front()];
      if (listsHolding.at(key) != 1) continue;
      result.emplace(s.id, live[list.front()].key);
      used.insert(key);
    }
  }
  return result;
}

}  // namespace kadrel
