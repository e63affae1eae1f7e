#pragma once
// The order in which the user's keys and pointer buttons reach the page. The web view hands key
// presses to the page one at a time, each once the page has handled the one before, and pointer
// events by a queue of their own: while the page is busy, a click sent right after the last key
// of a word could reach it before that key, and act on the text without its last letters. So a
// button that arrives while keys sent to the page have not all been handled there waits, and
// with it everything that comes after it, until the page has caught up (or has been waited for
// long enough, so that a key the page never reports cannot keep a click back for good).
//
// This is the rule alone; the window's part holds the real events and hands them on.

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace korvel::shell {

enum class InputKind {
  kKey,          // a key pressed or released
  kPress,        // a pointer button pressed
  kRepeatPress,  // the double or triple press that follows a kPress of the same click
  kRelease,      // a pointer button released
  kPointer,      // the pointer moved, scrolled, came in or left: kept in order, never waits itself
};

template <typename Event>
class InputOrder {
 public:
  // A key press has gone to the page / the page has begun handling one. A report beyond the
  // keys sent (a key the page had from elsewhere) is ignored.
  void key_sent() { ++sent_; }
  void key_handled() {
    if (handled_ < sent_) ++handled_;
  }
  // The page is not waited for any longer: every key sent counts as handled.
  void give_up() { handled_ = sent_; }
  bool keys_pending() const { return handled_ < sent_; }

  // Whether an event of this kind must wait: a button while keys are pending, and anything
  // behind an event that waits.
  bool must_wait(InputKind kind) const {
    if (!held_.empty()) return true;
    return is_button(kind) && keys_pending();
  }
  void hold(InputKind kind, Event event) { held_.emplace_back(kind, std::move(event)); }
  bool holding() const { return !held_.empty(); }

  // The next held event that may go on now, in the order they came; nothing while the first
  // one still waits. A key handed on is counted by key_sent() as it reaches the page, before
  // the next call. A press directly followed by its repeat press is left out: the view takes
  // the repeat press alone as the press of that click (it drops the plain one only when it
  // finds the repeat press still queued behind it, which a held one is not).
  std::optional<Event> next() {
    while (!held_.empty()) {
      if (is_button(held_.front().first) && keys_pending()) return std::nullopt;
      auto [kind, event] = std::move(held_.front());
      held_.pop_front();
      if (kind == InputKind::kPress && !held_.empty() &&
          held_.front().first == InputKind::kRepeatPress) {
        continue;
      }
      return std::move(event);
    }
    return std::nullopt;
  }

 private:
  static bool is_button(InputKind kind) {
    return kind == InputKind::kPress || kind == InputKind::kRepeatPress ||
           kind == InputKind::kRelease;
  }

  std::uint64_t sent_ = 0;
  std::uint64_t handled_ = 0;
  std::deque<std::pair<InputKind, Event>> held_;
};

}  // namespace korvel::shell
