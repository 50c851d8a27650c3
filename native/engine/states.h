// Shared states of the local engine: the pending opened font and the
// persistent workers.
#pragma once

#include <memory>
#include <optional>

#include "platform/guarded.h"
#include "platform/process.h"

namespace tl::engine {

struct PendingFont;

// A running engine worker: its standard input, through which request lines
// are written, and the receiving end of the channel that its forwarder
// thread fills with the worker's events. Dropping it closes both; the
// process is not killed.
struct PersistentWorker {
  std::unique_ptr<platform::ProcessInput> input;
  platform::Receiver<platform::ProcessEvent> events;
};

// The "autokern-server" worker.
struct PersistentAutokernProcess : PersistentWorker {};
// The "preview-server" worker.
struct PersistentPreviewProcess : PersistentWorker {};

// Each slot is empty (null) or holds its running worker.
struct PendingFontState : platform::Guarded<std::shared_ptr<PendingFont>> {};
struct PersistentAutokernState : platform::Guarded<std::shared_ptr<PersistentAutokernProcess>> {};
struct PersistentPreviewState : platform::Guarded<std::shared_ptr<PersistentPreviewProcess>> {};

}  // namespace tl::engine
