// The order of keys and pointer buttons on their way to the page: a button waits while keys sent
// to the page are not handled there yet, and everything behind a waiting event waits with it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/window/input_order.hpp"

namespace korvel::shell {
namespace {

// A held event: its kind and its name. A key whose name starts with "key" is a press, which the
// page counts; "up" is a key's release.
struct Held {
  InputKind kind;
  std::string name;
};
using Order = InputOrder<Held>;

// What arrives, in order: an event, or the page's report of a key ("handled"), or the window
// giving up on the page.
struct Step {
  enum { kEvent, kHandled, kGiveUp } what;
  Held event{InputKind::kKey, ""};
};

Step event(InputKind kind, std::string name) {
  return {Step::kEvent, {kind, std::move(name)}};
}
const Step kHandled{Step::kHandled};
const Step kGiveUp{Step::kGiveUp};

// Plays the steps as the window does: an event either goes on at once or is held; after each
// step the held events that may go on now go on, a key press reaching the page at once. The
// names of the events in the order they went on.
std::vector<std::string> play(const std::vector<Step>& steps) {
  Order order;
  std::vector<std::string> out;
  auto pass = [&](const Held& held) {
    out.push_back(held.name);
    if (held.kind == InputKind::kKey && held.name.starts_with("key")) order.key_sent();
  };
  for (const Step& step : steps) {
    switch (step.what) {
      case Step::kEvent:
        if (order.must_wait(step.event.kind)) {
          order.hold(step.event.kind, step.event);
        } else {
          pass(step.event);
        }
        break;
      case Step::kHandled:
        order.key_handled();
        break;
      case Step::kGiveUp:
        order.give_up();
        break;
    }
    while (auto next = order.next()) pass(*next);
  }
  return out;
}

using V = std::vector<std::string>;
constexpr InputKind kKey = InputKind::kKey;
constexpr InputKind kPress = InputKind::kPress;
constexpr InputKind kRepeat = InputKind::kRepeatPress;
constexpr InputKind kRelease = InputKind::kRelease;
constexpr InputKind kPointer = InputKind::kPointer;

TEST(InputOrder, AClickWaitsUntilThePageHasHandledEveryKeySentBeforeIt) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    V out;
  };
  const Case cases[] = {
      {"keys handled before the click: nothing waits",
       {event(kKey, "key a"), kHandled, event(kPress, "press"), event(kRelease, "release")},
       {"key a", "press", "release"}},
      {"the click waits for the last key, then goes on press before release",
       {event(kKey, "key a"), event(kKey, "key b"), kHandled, event(kPress, "press"),
        event(kRelease, "release"), kHandled},
       {"key a", "key b", "press", "release"}},
      {"a release waits as a press does (a click acts when the button comes up)",
       {event(kKey, "key a"), event(kRelease, "release"), kHandled},
       {"key a", "release"}},
      {"pointer moves go on while no button waits",
       {event(kKey, "key a"), event(kPointer, "move"), kHandled},
       {"key a", "move"}},
      {"pointer moves behind a waiting press wait with it, in order",
       {event(kKey, "key a"), event(kPress, "press"), event(kPointer, "move"),
        event(kRelease, "release"), kHandled},
       {"key a", "press", "move", "release"}},
      {"keys typed after a waiting click go after it: into what the click chose",
       {event(kKey, "key a"), event(kPress, "press"), event(kRelease, "release"),
        event(kKey, "key b"), kHandled},
       {"key a", "press", "release", "key b"}},
      {"a second click behind a key that went on after the first waits for that key",
       {event(kKey, "key a"), event(kPress, "press 1"), event(kKey, "key b"),
        event(kPress, "press 2"), kHandled, kHandled},
       {"key a", "press 1", "key b", "press 2"}},
      {"key releases never make anything wait",
       {event(kKey, "key a"), kHandled, event(kKey, "up a"), event(kPress, "press")},
       {"key a", "up a", "press"}},
      {"giving up on the page lets the click go",
       {event(kKey, "key a"), event(kKey, "key b"), event(kPress, "press"), kGiveUp},
       {"key a", "key b", "press"}},
      {"a report beyond the keys sent does not let a later click overtake a key",
       {kHandled, kHandled, event(kKey, "key a"), event(kPress, "press"), kHandled},
       {"key a", "press"}},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c.steps), c.out) << c.what;
}

TEST(InputOrder, AHeldPressFollowedByItsRepeatPressGoesOnAsTheRepeatPressAlone) {
  EXPECT_EQ(play({event(kKey, "key a"), event(kPress, "press 1"), event(kRelease, "release 1"),
                  event(kPress, "press 2"), event(kRepeat, "double"), event(kRelease, "release 2"),
                  kHandled}),
            (V{"key a", "press 1", "release 1", "double", "release 2"}));
  // Not held, the press and its repeat both go on: the view sorts them out itself.
  EXPECT_EQ(play({event(kPress, "press 2"), event(kRepeat, "double")}), (V{"press 2", "double"}));
}

TEST(InputOrder, KeysThatReachThePageFromElsewhereAreNotWaitedFor) {
  Order order;
  order.key_sent();
  order.key_handled();
  order.key_handled();  // one the window did not count
  EXPECT_FALSE(order.keys_pending());
  EXPECT_FALSE(order.must_wait(InputKind::kPress));
  order.key_sent();
  EXPECT_TRUE(order.must_wait(InputKind::kPress));
  EXPECT_FALSE(order.must_wait(InputKind::kKey));
  EXPECT_FALSE(order.must_wait(InputKind::kPointer));
}

}  // namespace
}  // namespace korvel::shell
