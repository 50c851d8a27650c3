// Shared states of the adjusted pairs.
#pragma once

#include <string>

#include "platform/guarded.h"

namespace tl::pairs {

// The adjusted-pairs list as compact JSON.
struct PairAdjustmentState : platform::Guarded<std::string> {
  PairAdjustmentState() : Guarded(std::string("[]")) {}
};
// The last adjusted-pair trace as JSON.
struct PairAdjustmentTraceState : platform::Guarded<std::string> {
  PairAdjustmentTraceState() : Guarded(std::string("[]")) {}
};
// The project key for which the adjusted-pairs window was last opened.
struct PairAdjustmentProjectState : platform::Guarded<std::string> {};

}  // namespace tl::pairs
