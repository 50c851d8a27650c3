/*
 * Runs the long-lived engine processes that answer autokern and preview requests. A request locks
 * its worker's slot, starts a process when the slot is empty, writes one JSON line and reads
 * events until the answer with its identifier arrives. The lock is held for the whole exchange, so
 * requests to one worker run one after another and share its event channel without mixing. A
 * failed exchange empties the slot, and the next request then starts a new worker.
 */
#include "engine/workers.h"

#include <cstdio>
#include <utility>

#include "engine/command.h"
#include "shell/keychain.h"
#include "shell/strict_json.h"

namespace tl::engine {
namespace {

using Json = nlohmann::json;

// The texts that differ between the two workers, so that matching_answer can serve both: no worker
// given, request line not written, and event stream ended.
struct WorkerSentences {
  const char* could_not_start;
  const char* stopped;
  const char* stopped_unexpectedly;
};

constexpr WorkerSentences kAutokernSentences{kAutokernWorkerCouldNotStart, kAutokernWorkerStopped,
                                             kAutokernWorkerStoppedUnexpectedly};
constexpr WorkerSentences kPreviewSentences{kPreviewWorkerCouldNotStart, kPreviewWorkerStopped,
                                            kPreviewWorkerStoppedUnexpectedly};

// Record is the worker type of the slot; the operation is the engine's only argument and decides
// which server it runs as.
template <typename Record>
platform::Result<std::shared_ptr<Record>> spawn_worker(shell::App& app, const char* operation) {
  auto command = local_engine_command(app);
  if (!command) return platform::Failure{command.error()};
  command->arguments = {operation};
  auto started = process_runner(app)->spawn_worker(*command);
  if (!started) return platform::Failure{started.error()};
  auto record = std::make_shared<Record>();
  record->input = std::move(started->input);
  record->events = std::move(started->events);
  return record;
}

// Writes the request line and waits for the answer that carries `id`,
// skipping standard-error lines, lines that are not one JSON value and
// answers to other requests.
platform::Result<Json> matching_answer(PersistentWorker* worker, const std::string& line,
                                       const std::string& id, const WorkerSentences& sentences) {
  // The checks run in order: a null worker, then a missing or closed input. Nothing is awaited
  // unless the whole line was written.
  if (!worker) return platform::Failure{sentences.could_not_start};
  if (!worker->input || !worker->input->write_all(line))
    return platform::Failure{sentences.stopped};
  // The loop has no time limit; it ends with the matching answer, a runner error, the worker's
  // termination or a closed channel.
  for (;;) {
    auto event = worker->events.receive();
    if (!event || event->kind == platform::ProcessEvent::Kind::terminated)
      return platform::Failure{sentences.stopped_unexpectedly};
    if (event->kind == platform::ProcessEvent::Kind::runner_error)
      return platform::Failure{event->text};
    if (event->kind != platform::ProcessEvent::Kind::output_line) continue;
    // Read within the shared nesting limit: a line nested deeper is no answer.
    auto answer = shell::parse_json_value(event->text);
    if (!answer || !answer->is_object()) continue;
    auto answer_id = answer->find("id");
    // The identifier must be a text equal to the request's; a numeric one is skipped even when its
    // digits agree.
    if (answer_id == answer->end() || !answer_id->is_string() || *answer_id != id) continue;
    return std::move(*answer);
  }
}

// Only a boolean true counts: an answer without "ok", or with 1 or "true" in it, is a failure.
bool answered_ok(const Json& answer) {
  auto ok = answer.find("ok");
  return ok != answer.end() && ok->is_boolean() && ok->get<bool>();
}

// Locks the slot, starts a worker when it is empty and runs `exchange` on it
// while holding the lock; drops the worker when `exchange` reports failure.
// Gives whether this request started the worker.
template <typename State, typename Spawn, typename Exchange>
platform::Result<bool> use_worker_slot(State& state, const char* unavailable, Spawn spawn,
                                       Exchange exchange) {
  // The guard lives until the function returns, so it covers the start of the worker as well as
  // the exchange.
  auto slot = state.lock();
  if (!slot) return platform::Failure{unavailable};
  bool started = false;
  // The first dereference reaches the guarded slot and the second its shared pointer, which is
  // null while no worker runs. A failed start leaves it null, so the next request tries again.
  if (!**slot) {
    auto worker = spawn();
    if (!worker) return platform::Failure{worker.error()};
    **slot = std::move(*worker);
    started = true;
  }
  if (!exchange((**slot).get())) (**slot).reset();
  return started;
}

}  // namespace

std::string request_line(const Json& request) {
  // With the indent of -1 the dump has no line breaks, and those inside texts are escaped, so the
  // final "\n" is the only one and ends the request. The replace handler puts U+FFFD for invalid
  // UTF-8, where the default one would throw.
  return request.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

platform::Result<std::shared_ptr<PersistentAutokernProcess>> spawn_persistent_autokern(
    shell::App& app) {
  return spawn_worker<PersistentAutokernProcess>(app, "autokern-server");
}

platform::Result<std::shared_ptr<PersistentPreviewProcess>> spawn_persistent_preview(
    shell::App& app) {
  return spawn_worker<PersistentPreviewProcess>(app, "preview-server");
}

platform::Result<Json> autokern_exchange(PersistentAutokernProcess* worker, const std::string& line,
                                         const std::string& id) {
  auto answer = matching_answer(worker, line, id, kAutokernSentences);
  if (!answer) return answer;
  if (answered_ok(*answer)) {
    auto result = answer->find("result");
    // A successful answer without a result is still a success and gives JSON null.
    return result == answer->end() ? Json(nullptr) : std::move(*result);
  }
  auto error = answer->find("error");
  // The worker's own sentence is passed on when it is a text; otherwise the general one stands in.
  if (error != answer->end() && error->is_string()) return platform::Failure{error->get<std::string>()};
  return platform::Failure{kAutokernFailed};
}

std::optional<std::string> preview_exchange(PersistentPreviewProcess* worker,
                                            const std::string& line, const std::string& id) {
  auto answer = matching_answer(worker, line, id, kPreviewSentences);
  if (!answer) return answer.error();
  if (answered_ok(*answer)) return std::nullopt;
  auto error = answer->find("error");
  // An error that is missing, not a text or only white space ends up empty here and is replaced by
  // kPreviewFailed, so the caller gets a sentence to show.
  std::string text = error != answer->end() && error->is_string()
                         ? shell::trim_unicode_white_space(error->get<std::string>())
                         : "";
  return text.empty() ? std::string(kPreviewFailed) : text;
}

platform::Result<AutokernWorkerAnswer> ask_autokern_worker(shell::App& app, const std::string& line,
                                                           const std::string& id) {
  // The lambda below overwrites this starting value, which is needed because a result must hold
  // either a value or a failure.
  platform::Result<Json> result = platform::Failure{kAutokernWorkerCouldNotStart};
  auto started = use_worker_slot(
      app.state<PersistentAutokernState>(), kAutokernWorkerUnavailable,
      [&] { return spawn_persistent_autokern(app); },
      [&](PersistentAutokernProcess* worker) {
        result = autokern_exchange(worker, line, id);
        // A refusal by the worker counts as a failed exchange as well, so an answer with "ok"
        // false also drops the worker.
        return result.ok();
      });
  // Fails only when no exchange took place; an exchange's own failure travels inside the answer,
  // next to the flag that tells whether the worker was new.
  if (!started) return platform::Failure{started.error()};
  return AutokernWorkerAnswer{*started, std::move(result)};
}

platform::Result<std::optional<std::string>> ask_preview_worker(shell::App& app,
                                                                const std::string& line,
                                                                const std::string& id) {
  std::optional<std::string> error;
  auto started = use_worker_slot(
      app.state<PersistentPreviewState>(), kPreviewWorkerUnavailable,
      [&] { return spawn_persistent_preview(app); },
      [&](PersistentPreviewProcess* worker) {
        error = preview_exchange(worker, line, id);
        // Here a text means failure, so the sense is turned round for use_worker_slot, which keeps
        // the worker on true.
        return !error;
      });
  if (!started) return platform::Failure{started.error()};
  return error;
}

void prewarm_persistent_autokern(shell::App& app) {
  // The lock is taken before the start, so a request that comes in meanwhile waits and then finds
  // the new worker. A broken lock ends the prewarm silently, while a failed start is logged and
  // leaves the slot as it was.
  auto slot = app.state<PersistentAutokernState>().lock();
  if (!slot) return;
  auto worker = spawn_persistent_autokern(app);
  if (!worker) {
    std::fprintf(stderr, "%s%s\n", kPrewarmFailed, worker.error().c_str());
    std::fflush(stderr);
    return;
  }
  **slot = std::move(*worker);
}

}  // namespace tl::engine
