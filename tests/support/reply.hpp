#pragma once
// A call's reply that a test waits for: how the call was answered ("ok" when resolved, "err"
// when rejected) and the JSON text it was answered with.
//
//   auto reply = std::make_shared<AwaitedReply>();
//   dispatcher.invoke_handler("korvel_trust_paths", R"({"paths":[]})", reply);
//   EXPECT_EQ(reply->answer(), (CallAnswer{"ok", "null"}));

#include <chrono>
#include <future>
#include <string>
#include <utility>

#include "app.hpp"

namespace korvel::test {

using CallAnswer = std::pair<std::string, std::string>;

class AwaitedReply : public CallReply {
 public:
  void resolve(std::string json_text) override { settle("ok", std::move(json_text)); }
  void reject(std::string json_text) override { settle("err", std::move(json_text)); }

  // True when the call has been answered by now.
  bool answered() const { return answered_within(std::chrono::milliseconds(0)); }
  bool answered_within(std::chrono::milliseconds wait) const {
    return answer_.wait_for(wait) == std::future_status::ready;
  }
  // Waits for the answer.
  CallAnswer answer() const { return answer_.get(); }

 protected:
  // Called as the answer comes, before a waiting test sees it.
  virtual void on_answer() {}

 private:
  void settle(std::string key, std::string text) {
    on_answer();
    promise_.set_value({std::move(key), std::move(text)});
  }

  std::promise<CallAnswer> promise_;
  std::shared_future<CallAnswer> answer_ = promise_.get_future().share();
};

}  // namespace korvel::test
