#include "shell/window/ipc_channel.hpp"

#include <atomic>
#include <string>

#include "shell/window/main_thread.hpp"
#include "shell/window/scheme.hpp"

namespace korvel::shell {

namespace {

// The page's pending promise. Only the main thread touches WebKit's reply and the script
// context it came from: an answer from a worker travels there first, and so does the last
// reference to them, whichever thread answers. A reply dropped without an answer settles the
// promise too.
class ScriptReply final : public CallReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : pending_(new Pending{webkit_script_message_reply_ref(reply),
                             GRef<JSCContext>::retain(context)}) {}
  ~ScriptReply() override {
    if (!answered_.exchange(true))
      send(err_envelope(json_string("the call ended without an answer")));
  }

  void resolve(std::string json_text) override { answer(ok_envelope(json_text)); }
  void reject(std::string json_text) override { answer(err_envelope(json_text)); }

 private:
  struct Pending {
    WebKitScriptMessageReply* reply;
    GRef<JSCContext> context;
    ~Pending() { webkit_script_message_reply_unref(reply); }
  };

  void answer(std::string envelope) {
    if (answered_.exchange(true)) return;
    send(std::move(envelope));
  }

  void send(std::string envelope) {
    // The task owns the only reference: it is dropped on the main thread with the task, never
    // here, where a worker would otherwise release the script context when it wins the race
    // against the main loop.
    dispatch([pending = std::shared_ptr<Pending>(pending_.release()), text = std::move(envelope)] {
      GRef<JSCValue> value =
          GRef<JSCValue>::adopt(jsc_value_new_string(pending->context.get(), text.c_str()));
      webkit_script_message_reply_return_value(pending->reply, value.get());
    });
  }

  std::unique_ptr<Pending> pending_;
  std::atomic<bool> answered_{false};
};

}  // namespace

IpcChannel::IpcChannel(Receiver receiver)
    : receiver_(std::move(receiver)),
      content_(GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())) {
  const std::string handler(kMessageHandler);
  const std::string pattern = app_uri("*");
  const char* const allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      std::string(bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_script_unref(script);

  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                         handler.c_str(), nullptr);
}

IpcChannel::~IpcChannel() {
  g_signal_handlers_disconnect_by_data(content_.get(), this);
}

gboolean IpcChannel::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<IpcChannel*>(data);
  auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));
  std::optional<CallMessage> message;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    message = parse_call_message(text.get());
  }
  if (!message) {
    answer->reject(json_string("the message is not a call of the bridge"));
    return TRUE;
  }
  self->receiver_(std::move(*message), std::move(answer));
  return TRUE;
}

}  // namespace korvel::shell
