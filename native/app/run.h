// Application start-up.
#pragma once

#include <functional>

#include "context/context.h"

namespace tl::app {

using ContextBuilder = std::function<context::AppContext()>;

// The start-up sequence; gives the main thread to the event loop and returns
// the process's exit status when the loop ends.
int run();
int run(const ContextBuilder& build_context);

}  // namespace tl::app
