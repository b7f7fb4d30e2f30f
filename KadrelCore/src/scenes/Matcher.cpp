#include "kadrel/Matcher.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "text/TextClasses.hpp"

namespace kadrel {
namespace {

// Comparing every saved window with every live one is quadratic, and each
// comparison of texts up to canonical equivalence normalises them. Instead,
// every text is numbered once (TextClasses) and windows are filed under
// (application, title, identifier): a window's candidates are then the
// contents of at most two slots, and how many candidate lists hold a live
// window is a sum of at most two slot counts.

enum class Pass { strict, loose };

// Identifier numbers of slots that hold no single identifier.
constexpr std::size_t kNoIdentifier = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kAnyIdentifier = kNoIdentifier - 1;

struct Slot {
  std::size_t bundle;
  std::size_t title;
  std::size_t identifier;

  friend bool operator==(const Slot&, const Slot&) = default;
};

struct SlotHash {
  std::size_t operator()(const Slot& slot) const {
    std::size_t hash = std::hash<std::size_t>{}(slot.bundle);
    for (const std::size_t part : {slot.title, slot.identifier}) {
      hash ^= std::hash<std::size_t>{}(part) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
  }
};

// The texts of a saved or live window that matching compares, numbered.
struct Texts {
  std::size_t bundle = 0;
  std::size_t title = 0;
  std::size_t identifier = kNoIdentifier;
  bool hasTitle = false;             // not empty
  bool hasStrictIdentifier = false;  // present, and not empty on the saved side
};

// The slots a window is filed under in `pass`: candidates on the other side
// are found under the window's slots (lookupSlots), and vice versa.
std::array<std::optional<Slot>, 2> filingSlots(const Texts& t, Pass pass) {
  if (!t.hasTitle) return {};
  if (pass == Pass::strict) {
    if (!t.hasStrictIdentifier) return {};
    return {Slot{t.bundle, t.title, t.identifier}, std::nullopt};
  }
  return {Slot{t.bundle, t.title, t.identifier}, Slot{t.bundle, t.title, kAnyIdentifier}};
}

// The slots whose windows on the other side are this window's candidates:
// strictly, the same identifier; loosely, any window when this one has no
// identifier, else those with the same identifier or none.
std::array<std::optional<Slot>, 2> lookupSlots(const Texts& t, Pass pass) {
  if (!t.hasTitle) return {};
  if (pass == Pass::strict) {
    if (!t.hasStrictIdentifier) return {};
    return {Slot{t.bundle, t.title, t.identifier}, std::nullopt};
  }
  if (t.identifier == kNoIdentifier) return {Slot{t.bundle, t.title, kAnyIdentifier}, std::nullopt};
  return {Slot{t.bundle, t.title, t.identifier}, Slot{t.bundle, t.title, kNoIdentifier}};
}

}  // namespace

std::map<Uuid, std::string> Matcher::match(const std::vector<SavedWindow>& saved, const std::vector<LiveWindow>& live) {
  text::TextClasses classes;
  const auto identifierOf = [&](const std::optional<std::string>& identifier) {
    return identifier ? classes.of(*identifier) : kNoIdentifier;
  };
  std::vector<Texts> savedTexts;
  savedTexts.reserve(saved.size());
  for (const SavedWindow& s : saved) {
    savedTexts.push_back(Texts{classes.of(s.bundleID), classes.of(s.title), identifierOf(s.identifier),
                               !s.title.empty(), s.identifier && !s.identifier->empty()});
  }
  std::vector<Texts> liveTexts;
  liveTexts.reserve(live.size());
  // Keys are compared as texts, so canonically equivalent keys are one key;
  // `sharingKey` lists the live windows of each key.
  std::vector<std::size_t> liveKeys;
  liveKeys.reserve(live.size());
  std::unordered_map<std::size_t, std::vector<std::size_t>> sharingKey;
  for (std::size_t i = 0; i < live.size(); ++i) {
    const LiveWindow& l = live[i];
    liveTexts.push_back(Texts{classes.of(l.bundleID), classes.of(l.title), identifierOf(l.identifier), !l.title.empty(),
                              l.identifier.has_value()});
    liveKeys.push_back(classes.of(l.key));
    sharingKey[liveKeys.back()].push_back(i);
  }

  std::map<Uuid, std::string> result;
  std::unordered_set<std::size_t> used;  // paired live keys
  for (const Pass pass : {Pass::strict, Pass::loose}) {
    // The saved windows that take part: those not yet paired, and of a
    // repeated id only the last, whose candidates the id's list holds.
    std::unordered_map<Uuid, std::size_t> lastWithId;
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (!result.contains(saved[i].id)) lastWithId[saved[i].id] = i;
    }
    // Live windows by slot, in `live` order, and how many taking part saved
    // windows each slot holds. Both are fixed for the whole pass.
    std::unordered_map<Slot, std::vector<std::size_t>, SlotHash> liveIn;
    for (std::size_t i = 0; i < live.size(); ++i) {
      if (used.contains(liveKeys[i])) continue;
      for (const auto& slot : filingSlots(liveTexts[i], pass)) {
        if (slot) liveIn[*slot].push_back(i);
      }
    }
    std::unordered_map<Slot, std::size_t, SlotHash> savedIn;
    for (const auto& [id, i] : lastWithId) {
      for (const auto& slot : filingSlots(savedTexts[i], pass)) {
        if (slot) ++savedIn[*slot];
      }
    }
    // The lookup slots of a window are disjoint, so these are plain sums.
    const auto candidateCount = [&](const Texts& t) {
      std::size_t count = 0;
      for (const auto& slot : lookupSlots(t, pass)) {
        if (!slot) continue;
        if (const auto found = liveIn.find(*slot); found != liveIn.end()) count += found->second.size();
      }
      return count;
    };
    const auto onlyCandidate = [&](const Texts& t) {
      for (const auto& slot : lookupSlots(t, pass)) {
        if (!slot) continue;
        if (const auto found = liveIn.find(*slot); found != liveIn.end() && !found->second.empty()) {
          return found->second.front();
        }
      }
      return std::size_t{0};  // unreachable when candidateCount(t) == 1
    };
    const auto listsHolding = [&](std::size_t liveIndex) {
      std::size_t count = 0;
      for (const auto& slot : lookupSlots(liveTexts[liveIndex], pass)) {
        if (!slot) continue;
        if (const auto found = savedIn.find(*slot); found != savedIn.end()) count += found->second;
      }
      return count;
    };

    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // saved index, live index
    for (std::size_t i = 0; i < saved.size(); ++i) {
      const auto last = lastWithId.find(saved[i].id);
      if (last == lastWithId.end() || last->second != i) continue;
      if (candidateCount(savedTexts[i]) != 1) continue;
      const std::size_t chosen = onlyCandidate(savedTexts[i]);
      // The key must be in this list only: no other list may hold the window
      // or another live window with the same key (this list holds just one).
      if (listsHolding(chosen) != 1) continue;
      bool shared = false;
      for (const std::size_t twin : sharingKey.at(liveKeys[chosen])) {
        if (twin != chosen && listsHolding(twin) != 0) shared = true;
      }
      if (!shared) pairs.emplace_back(i, chosen);
    }
    // Pairs made in a pass exclude their live windows from later passes only.
    for (const auto& [savedIndex, liveIndex] : pairs) {
      result.emplace(saved[savedIndex].id, live[liveIndex].key);
      used.insert(liveKeys[liveIndex]);
    }
  }
  return result;
}

}  // namespace kadrel
