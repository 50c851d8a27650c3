// The process runner: runs an executable with an argument vector (never
// through a shell), either to completion or as a long-lived worker whose
// output arrives as line events.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel.h"
#include "platform/result.h"

namespace tl::platform {

// The executable and its arguments, each one separate argument.
struct ProcessCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// How a process ended: an exit code, or the signal that ended it.
struct ProcessExit {
  std::optional<int> code;
  std::optional<int> signal;
  // Ended with exit code 0 (an end by a signal is never a success).
  bool success() const { return code && *code == 0; }
};

// A process run to completion.
struct ProcessOutput {
  ProcessExit exit;
  std::string standard_output;
  std::string standard_error;
  bool success() const { return exit.success(); }
};

// One event of a worker, in the order the runner saw them. Termination is
// the last event of a process.
struct ProcessEvent {
  enum class Kind { output_line, error_line, runner_error, terminated };
  Kind kind = Kind::output_line;
  // A line's bytes up to and including its line end (the last line of a
  // stream may have none), or the runner's error text.
  std::string text;
  ProcessExit exit;  // for `terminated`
};

// The standard input of a worker. Destroying it closes the input; the
// process is neither killed nor waited for.
class ProcessInput {
 public:
  virtual ~ProcessInput() = default;
  // Writes every byte; false when the process no longer reads its input.
  virtual bool write_all(std::string_view bytes) = 0;
};

// A started worker: its input, and the receiving end of an unbounded channel
// into which one detached forwarder thread moves the process's events as they
// arrive (the forwarder ends after termination, or at the first event after
// the receiving end is gone).
struct WorkerProcess {
  std::unique_ptr<ProcessInput> input;
  Receiver<ProcessEvent> events;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts the command with piped standard input, output and error, writes
  // `input` to it, reads both outputs concurrently until the process ends and
  // waits for it. No time-out. Fails with the runner's own error text when
  // the process cannot be started or collected.
  virtual Result<ProcessOutput> run(const ProcessCommand& command, std::string_view input) = 0;
  // Starts the command with piped standard input, output and error and a
  // forwarder thread for its events. Does not wait for the process.
  virtual Result<WorkerProcess> spawn_worker(const ProcessCommand& command) = 0;
};

// The runner built on GIO's subprocesses.
std::shared_ptr<ProcessRunner> gio_process_runner();

}  // namespace tl::platform
