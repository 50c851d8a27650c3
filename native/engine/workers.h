// The persistent engine workers: starting them, the request line, one
// exchange, and the use of a worker slot by one request.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/states.h"
#include "platform/result.h"
#include "shell/app.h"

namespace tl::engine {

inline constexpr const char* kAutokernWorkerUnavailable = "The local Autokern worker is unavailable.";
inline constexpr const char* kAutokernWorkerCouldNotStart = "The local Autokern worker could not start.";
inline constexpr const char* kAutokernWorkerStopped = "The local Autokern worker stopped.";
inline constexpr const char* kAutokernWorkerStoppedUnexpectedly =
    "The local Autokern worker stopped unexpectedly.";
inline constexpr const char* kAutokernFailed = "Local Autokern failed.";

inline constexpr const char* kPreviewWorkerUnavailable = "The turbo preview worker is unavailable.";
inline constexpr const char* kPreviewWorkerCouldNotStart = "The turbo preview worker could not start.";
inline constexpr const char* kPreviewWorkerStopped = "The turbo preview worker stopped.";
inline constexpr const char* kPreviewWorkerStoppedUnexpectedly =
    "The turbo preview worker stopped unexpectedly.";
inline constexpr const char* kPreviewFailed = "The local preview could not be generated.";

inline constexpr const char* kPrewarmFailed = "[Tessolume Autokern] prewarm failed: ";

// A request as one line: compact JSON, members in ascending byte order of
// their names (invalid UTF-8 in texts replaced), then "\n".
std::string request_line(const nlohmann::json& request);

// Start the "autokern-server" / "preview-server" worker with its forwarder;
// the error is the engine command's sentence or the runner's text.
platform::Result<std::shared_ptr<PersistentAutokernProcess>> spawn_persistent_autokern(
    shell::App& app);
platform::Result<std::shared_ptr<PersistentPreviewProcess>> spawn_persistent_preview(
    shell::App& app);

// One exchange with the autokern worker (null when none runs): writes the
// line and waits for the answer carrying `id`. Gives the answer's `result`
// (null when it has none), or the exchange's error sentence.
platform::Result<nlohmann::json> autokern_exchange(PersistentAutokernProcess* worker,
                                                  const std::string& line, const std::string& id);

// One exchange with the preview worker: nothing on success, else the
// exchange's error sentence.
std::optional<std::string> preview_exchange(PersistentPreviewProcess* worker,
                                            const std::string& line, const std::string& id);

// One request's use of the autokern slot.
struct AutokernWorkerAnswer {
  bool started = false;                     // this request started the worker
  platform::Result<nlohmann::json> result;  // the exchange's outcome
};

// Locks the autokern slot, starts a worker when it is empty and runs one
// exchange while holding the lock; a failed exchange drops the worker (the
// caller then falls back to a one-shot run). Fails without an exchange when
// the lock is broken or the worker cannot start (no fallback then).
platform::Result<AutokernWorkerAnswer> ask_autokern_worker(shell::App& app, const std::string& line,
                                                           const std::string& id);

// The same for the preview slot: the inner value is the exchange's error.
platform::Result<std::optional<std::string>> ask_preview_worker(shell::App& app,
                                                                const std::string& line,
                                                                const std::string& id);

// The start-up prewarm: fills the autokern slot with a new worker, or writes
// "[Tessolume Autokern] prewarm failed: <error>" to standard error.
void prewarm_persistent_autokern(shell::App& app);

}  // namespace tl::engine
