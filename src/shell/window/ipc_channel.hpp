#pragma once
// The webview's end of the channel described in shell/page/ipc.hpp: the injected bridge script
// and the script message handler whose replies settle the page's promises.

#include <functional>
#include <memory>

#include <webkit2/webkit2.h>

#include "app.hpp"
#include "shell/page/ipc.hpp"
#include "shell/window/gobject.hpp"

namespace korvel::shell {

class IpcChannel {
 public:
  // Called on the main thread for every message; reply is answered exactly once, from any
  // thread.
  using Receiver = std::function<void(CallMessage message, std::shared_ptr<CallReply> reply)>;

  explicit IpcChannel(Receiver receiver);
  ~IpcChannel();
  IpcChannel(const IpcChannel&) = delete;
  IpcChannel& operator=(const IpcChannel&) = delete;

  // The content manager of the view(s) that talk through this channel.
  WebKitUserContentManager* content() const { return content_.get(); }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  Receiver receiver_;
  GRef<WebKitUserContentManager> content_;
};

}  // namespace korvel::shell
