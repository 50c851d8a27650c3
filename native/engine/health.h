// The engine's health record and the start-up engine probe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace tl::engine {

inline constexpr const char* kEngineUnavailable = "Unavailable";

struct EngineHealth {
  bool ok = false;
  std::string engine;
  std::string python;
};

// The record in the whole standard output of "health": one JSON object with
// the boolean `ok` and the texts `engine` and `python` (other members are
// ignored). Nothing when any of them is missing or of another type, when a
// member is given twice, or when other text surrounds the object.
std::optional<EngineHealth> read_engine_health(std::string_view output);

// "<engine> · Python <python>".
std::string engine_label(const EngineHealth& health);

// The start-up engine probe: runs "health" once and writes the verdict into
// the two engine fields of the account status (false and "Unavailable" on
// any failure; nothing when the application state is poisoned).
void detect_local_engine(shell::App& app);

}  // namespace tl::engine
