/*
 * Orders clients by the server's stacking from two caches: the root's children with their indices,
 * and each client's child of the root. `note` marks either cache stale from root substructure
 * events. `order` first resolves the queued ancestries, then rereads the tree if it is stale, and
 * sorts the clients by their top-level window's index.
 */
#include "x11/StackingOrder.hpp"

#include <algorithm>

namespace kadrel::desktop::x11 {
namespace {

// Deeper than any manager nests its frames; a chain longer than this is not
// followed.
constexpr int kMaximumDepth = 8;

}  // namespace

void StackingOrder::note(const xcb_generic_event_t& event) {
  const xcb_window_t root = connection_.root();
  // Masking 0x7F clears the sent-event bit, so synthetic events are handled like real ones.
  switch (event.response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      // Events not selected on the root are ignored, and so are all events once the tree is
      // already stale, since it will be reread anyway.
      if (e.event != root || treeStale_) return;
      // A move keeps the window above the same sibling; only a restack
      // changes which one is below it.
      const auto found = position_.find(e.window);
      if (found == position_.end()) {
        treeStale_ = true;
        return;
      }
      // Index 0 is the bottom-most child, with nothing below it. A window at index 3 is unmoved in
      // the stack only if tree_[2] equals `above_sibling`.
      const xcb_window_t below = found->second == 0 ? XCB_NONE : tree_[found->second - 1];
      if (below != e.above_sibling) treeStale_ = true;
      return;
    }
    case XCB_CIRCULATE_NOTIFY:
    case XCB_CREATE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
      // Each carries the parent (or the selecting window) second: the root
      // for the root's own children.
      if (reinterpret_cast<const xcb_circulate_notify_event_t&>(event).event == root) treeStale_ = true;
      return;
    case XCB_REPARENT_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
      if (e.event == root || e.parent == root) treeStale_ = true;
      // A known client's ancestry may have changed, so its top-level window is looked up again.
      if (topLevel_.contains(e.window)) unresolved_.insert(e.window);
      return;
    }
    default: return;
  }
}

void StackingOrder::forget(xcb_window_t client) {
  topLevel_.erase(client);
  unresolved_.erase(client);
}

void StackingOrder::readTree() {
  treeStale_ = false;
  tree_.clear();
  position_.clear();
  Reply<xcb_query_tree_reply_t> reply(
      xcb_query_tree_reply(connection_.get(), xcb_query_tree(connection_.get(), connection_.root()), nullptr));
  // On a failed query the tree stays empty, so `order` gives nothing until the next reread.
  if (!reply) return;
  const xcb_window_t* children = xcb_query_tree_children(reply.get());
  tree_.assign(children, children + xcb_query_tree_children_length(reply.get()));
  for (std::size_t i = 0; i < tree_.size(); ++i) position_[tree_[i]] = i;
}

void StackingOrder::resolve() {
  // Each round asks every unresolved chain for its next parent at once.
  struct Chain {
    xcb_window_t client;
    xcb_window_t at;
  };
  std::vector<Chain> chains;
  for (xcb_window_t client : unresolved_) chains.push_back({client, client});
  unresolved_.clear();
  for (int depth = 0; depth < kMaximumDepth && !chains.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(chains.size());
    // All of a level's queries are sent before any reply is awaited, which makes a level one round
    // trip.
    for (const Chain& chain : chains) cookies.push_back(xcb_query_tree(connection_.get(), chain.at));
    std::vector<Chain> next;
    for (std::size_t i = 0; i < chains.size(); ++i) {
      Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection_.get(), cookies[i], nullptr));
      if (!reply) {
        // Dropping the client makes `order` return nothing while it stays listed.
        topLevel_.erase(chains[i].client);  // gone
      } else if (reply->parent == connection_.root()) {
        // `at` is the ancestor whose parent is the root, which is the window `position_` indexes.
        topLevel_[chains[i].client] = chains[i].at;
      } else {
        next.push_back({chains[i].client, reply->parent});
      }
    }
    chains = std::move(next);
  }
  // Chains still unresolved after `kMaximumDepth` levels are dropped like closed windows.
  for (const Chain& chain : chains) topLevel_.erase(chain.client);
}

std::optional<std::vector<xcb_window_t>> StackingOrder::order(const std::vector<xcb_window_t>& clients) {
  for (xcb_window_t client : clients) {
    if (!topLevel_.contains(client)) unresolved_.insert(client);
  }
  // Ancestries are resolved before the tree is reread, since both must be current for the lookup
  // below.
  if (!unresolved_.empty()) resolve();
  if (treeStale_) readTree();
  std::vector<std::pair<std::size_t, xcb_window_t>> placed;
  placed.reserve(clients.size());
  for (xcb_window_t client : clients) {
    const auto top = topLevel_.find(client);
    if (top == topLevel_.end()) return std::nullopt;
    const auto found = position_.find(top->second);
    if (found == position_.end()) return std::nullopt;
    placed.emplace_back(found->second, client);
  }
  // Clients sharing a frame (none do today) keep the manager's order.
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<xcb_window_t> ordered;
  ordered.reserve(placed.size());
  for (const auto& entry : placed) ordered.push_back(entry.second);
  return ordered;
}

}  // namespace kadrel::desktop::x11
