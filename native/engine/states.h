// Shared states of the local engine: the pending opened font and the
// persistent workers.
#pragma once

#include <memory>
#include <optional>

#include "platform/guarded.h"

namespace tl::engine {

struct PendingFont;
struct PersistentAutokernProcess;
struct PersistentPreviewProcess;

struct PendingFontState : platform::Guarded<std::shared_ptr<PendingFont>> {};
struct PersistentAutokernState : platform::Guarded<std::shared_ptr<PersistentAutokernProcess>> {};
struct PersistentPreviewState : platform::Guarded<std::shared_ptr<PersistentPreviewProcess>> {};

}  // namespace tl::engine
