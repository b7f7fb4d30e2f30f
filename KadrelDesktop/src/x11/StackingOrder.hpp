#pragma once
// The order in which the server stacks the managed windows, from the server's
// own window tree: each client's top-level window (the manager's frame, or
// the client itself when it is not reparented) and where that stands among
// the root's children. Managers should publish this order as
// _NET_CLIENT_LIST_STACKING, but fluxbox keeps that list in the order the
// windows were mapped, so a window it raised would not be seen on top.
//
// Kept from the root's substructure events: a frame restacked (a
// ConfigureNotify whose sibling is not the one below it here), created,
// destroyed or reparented makes the tree stale; a client reparented makes
// its ancestry stale. `order` reads only what is stale: one round trip for
// the tree, and one per level of nesting for new ancestries; a move alone
// costs nothing.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "x11/Connection.hpp"

namespace kadrel::desktop::x11 {

class StackingOrder {
 public:
  explicit StackingOrder(Connection& connection) : connection_(connection) {}

  // Takes in one event the root's substructure selection delivered.
  void note(const xcb_generic_event_t& event);
  // `client` is new or was reparented: its top-level window is read again.
  void reparented(xcb_window_t client) { unresolved_.insert(client); }
  void forget(xcb_window_t client);
  // Whether `order` has anything to read again.
  bool stale() const { return treeStale_ || !unresolved_.empty(); }

  // `clients` from bottom to top as the server stacks them; nothing when the
  // place of one of them is not known (it closed meanwhile, or lies outside
  // the root's tree), and the caller keeps the manager's order then.
  std::optional<std::vector<xcb_window_t>> order(const std::vector<xcb_window_t>& clients);

 private:
  void readTree();
  void resolve();

  Connection& connection_;
  bool treeStale_ = true;
  std::vector<xcb_window_t> tree_;                           // the root's children, bottom to top
  std::unordered_map<xcb_window_t, std::size_t> position_;   // index in tree_
  std::unordered_map<xcb_window_t, xcb_window_t> topLevel_;  // client -> its child of the root
  std::unordered_set<xcb_window_t> unresolved_;
};

}  // namespace kadrel::desktop::x11
