/*
 * Groups the leftover saved and open windows by bundle id and title, and pairs a group only when
 * its two counts match. Inside a group, roles whose counts match are paired among themselves and
 * the rest are pooled. Each set goes to assign, which builds the two frame lists and asks
 * leastMovement for the cheapest one-to-one assignment. All pairs land in one map, with one
 * sentence per paired group added to the details.
 */
#include "app/IdenticalWindows.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "app/LiveDesktop.hpp"

namespace kadrel::desktop::IdenticalWindows {
namespace {

// The cost of a pair is the sum of the absolute differences of x, y, width and height. For
// example, a window moved 10 to the right and made 5 taller costs 15.
double movement(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.width - b.width) + std::abs(a.height - b.height);
}

// One application's leftovers, kept in the callers' order.
struct Group {
  std::vector<const SavedWindow*> saved;
  std::vector<const WindowInfo*> open;
};

// Expects as many open windows as saved ones, because leastMovement is square and chosen[i]
// indexes `open`. emplace keeps an entry already present for a saved id rather than replacing it.
void assign(const std::vector<const SavedWindow*>& saved, const std::vector<const WindowInfo*>& open,
            std::map<Uuid, std::string>& pairs) {
  std::vector<Rect> from;
  std::vector<Rect> to;
  for (const SavedWindow* window : saved) from.push_back(window->frame);
  for (const WindowInfo* window : open) to.push_back(window->frame);
  const std::vector<std::size_t> chosen = leastMovement(from, to);
  for (std::size_t i = 0; i < saved.size(); ++i) pairs.emplace(saved[i]->id, windowKey(open[chosen[i]]->id));
}

}  // namespace

// For example, with frames differing only in x, from = {0, 100} and to = {100, 0} give costs
// [[100,0],[0,100]]. That yields chosen = {1, 0} with a total movement of 0.
std::vector<std::size_t> leastMovement(const std::vector<Rect>& from, const std::vector<Rect>& to) {
  // The potentials form of the Hungarian method, rows and columns counted
  // from 1 with column 0 as the free start of each augmenting path.
  const std::size_t n = from.size();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  std::vector<double> u(n + 1, 0);
  std::vector<double> v(n + 1, 0);
  // u and v are the row and column potentials. way holds the column each column was reached from.
  // least is the cheapest reduced cost found to each column in this search. used marks the columns
  // already in the search tree.
  std::vector<std::size_t> rowOf(n + 1, 0);  // the row holding each column
  std::vector<std::size_t> way(n + 1, 0);
  std::vector<double> least(n + 1);
  std::vector<bool> used(n + 1);
  // Rows are added one at a time. Column 0 holds the new row while a shortest augmenting path over
  // reduced costs grows until it reaches a column with no row.
  for (std::size_t row = 1; row <= n; ++row) {
    rowOf[0] = row;
    std::size_t column = 0;
    std::fill(least.begin(), least.end(), kInfinity);
    std::fill(used.begin(), used.end(), false);
    do {
      used[column] = true;
      const std::size_t current = rowOf[column];
      double delta = kInfinity;
      std::size_t next = 0;
      for (std::size_t j = 1; j <= n; ++j) {
        if (used[j]) continue;
        // least[j] keeps the cheapest reduced cost yet seen to column j, and way[j] keeps the
        // column that path came through.
        const double reduced = movement(from[current - 1], to[j - 1]) - u[current] - v[j];
        if (reduced < least[j]) {
          least[j] = reduced;
          way[j] = column;
        }
        if (least[j] < delta) {
          delta = least[j];
          next = j;
        }
      }
      // Shifting the potentials by delta keeps the tree's edges at reduced cost zero and brings
      // the chosen column to zero as well. Unvisited columns' least values drop by the same
      // amount.
      for (std::size_t j = 0; j <= n; ++j) {
        if (used[j]) {
          u[rowOf[j]] += delta;
          v[j] -= delta;
        } else {
          least[j] -= delta;
        }
      }
      column = next;
    } while (rowOf[column] != 0);
    // Walks back along way, moving each column's row one step along the path; this seats the new
    // row and reseats the rows it displaced.
    do {
      const std::size_t previous = way[column];
      rowOf[column] = rowOf[previous];
      column = previous;
    } while (column != 0);
  }
  std::vector<std::size_t> chosen(n);
  // Inverts rowOf from column-to-row into row-to-column, counted from 0. With n = 0 no loop runs
  // and the result is empty.
  for (std::size_t j = 1; j <= n; ++j) chosen[rowOf[j] - 1] = j - 1;
  return chosen;
}

Result pair(const std::vector<const SavedWindow*>& saved, const std::vector<const WindowInfo*>& open) {
  Result result;
  // Identical means one application and one title: windows of different
  // titles are different windows, and pairing them would be a guess (a
  // browser's empty window taken for a saved one with tabs).
  std::map<std::pair<std::string, std::string>, Group> groups;
  // The std::map orders groups by bundle id, then title, so details come out in that order rather
  // than the callers' order.
  for (const SavedWindow* window : saved) groups[{window->bundleID, window->title}].saved.push_back(window);
  for (const WindowInfo* window : open) groups[{window->bundleID, window->title}].open.push_back(window);

  for (const auto& [application, group] : groups) {
    if (group.saved.empty()) continue;
    const std::string& name = group.saved.front()->appName;
    // For example, 3 saved and 2 open windows leave the whole group unpaired with a detail. With
    // no open windows at all, the group is skipped without one.
    if (group.saved.size() != group.open.size()) {
      if (!group.open.empty()) {
        result.details.push_back("Left " + std::to_string(group.saved.size()) + " saved windows of " + name +
                                 " unpaired: " + std::to_string(group.open.size()) +
                                 " are open, so Kadrel would have to guess which belong to the scene.");
      }
      continue;
    }
    // Windows that state a role go with windows of the same role when those
    // are as many; the others are pooled.
    std::map<std::optional<std::string>, Group> roles;
    for (const SavedWindow* window : group.saved) roles[window->identifier].saved.push_back(window);
    for (const WindowInfo* window : group.open) roles[window->identifier].open.push_back(window);
    Group pooled;
    std::size_t byRole = 0;
    for (const auto& [role, members] : roles) {
      // A role whose counts differ, say 2 saved and 1 open, is pooled whole rather than partly
      // paired.
      if (role && members.saved.size() == members.open.size()) {
        assign(members.saved, members.open, result.pairs);
        byRole += members.saved.size();
        continue;
      }
      pooled.saved.insert(pooled.saved.end(), members.saved.begin(), members.saved.end());
      pooled.open.insert(pooled.open.end(), members.open.begin(), members.open.end());
    }
    // The pool's counts are equal here: the group's counts matched, and every role taken out
    // removed as many saved windows as open ones. An empty pool adds no pairs.
    assign(pooled.saved, pooled.open, result.pairs);
    std::string detail = "Paired " + std::to_string(group.saved.size()) + " windows of " + name +
                         " that Kadrel could not tell apart by title";
    if (byRole > 0) detail += ", " + std::to_string(byRole) + " by their role";
    // With 4 windows, 2 paired by role and 2 pooled, the sentence ends ", 2 by their role, 2 by
    // the least movement."
    if (!pooled.saved.empty()) detail += ", " + std::to_string(pooled.saved.size()) + " by the least movement";
    result.details.push_back(detail + ".");
  }
  return result;
}

}  // namespace kadrel::desktop::IdenticalWindows
