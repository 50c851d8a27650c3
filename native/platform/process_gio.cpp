// The process runner on GIO's GSubprocess.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <system_error>
#include <thread>

#include "platform/process.h"

namespace tl::platform {
namespace {

// Blocks SIGPIPE on the calling thread while it writes to a pipe whose
// reader may be gone, so that the write fails with EPIPE instead of ending
// the application; a SIGPIPE raised meanwhile is taken off before the old
// mask comes back.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeBlock() {
    if (!sigismember(&previous_, SIGPIPE)) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
};

std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

ProcessExit exit_of(GSubprocess* process) {
  ProcessExit exit;
  if (g_subprocess_get_if_exited(process)) {
    exit.code = g_subprocess_get_exit_status(process);
  } else if (g_subprocess_get_if_signaled(process)) {
    exit.signal = g_subprocess_get_term_sig(process);
  }
  return exit;
}

// The sentence of a process that could not be started. GLib's own message
// names the program by its full path and is not a sentence; only the reason
// is kept.
std::string start_failure(GError* error) {
  const char* reason = nullptr;
  if (error && error->domain == G_SPAWN_ERROR) {
    switch (error->code) {
      case G_SPAWN_ERROR_ACCES: case G_SPAWN_ERROR_PERM: reason = "Permission denied"; break;
      case G_SPAWN_ERROR_TOO_BIG: reason = "Argument list too long"; break;
      case G_SPAWN_ERROR_NOENT: reason = "No such file or directory"; break;
      case G_SPAWN_ERROR_NOEXEC: reason = "Not an executable"; break;
      case G_SPAWN_ERROR_NOMEM: reason = "Out of memory"; break;
      case G_SPAWN_ERROR_NFILE: case G_SPAWN_ERROR_MFILE: reason = "Too many open files"; break;
      default: break;
    }
  }
  if (error) g_error_free(error);
  return reason ? std::string("The process could not be started: ") + reason + "."
                : std::string("The process could not be started.");
}

// Starts the command with the three standard streams piped.
Result<GSubprocess*> start(const ProcessCommand& command) {
  std::vector<const char*> argv;
  argv.reserve(command.arguments.size() + 2);
  argv.push_back(command.program.c_str());
  for (const auto& argument : command.arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error);
  if (!process) return Failure{start_failure(error)};
  return process;
}

class PipeInput : public ProcessInput {
 public:
  explicit PipeInput(GSubprocess* process)
      : process_(G_SUBPROCESS(g_object_ref(process))), stream_(g_subprocess_get_stdin_pipe(process)) {}
  ~PipeInput() override {
    if (stream_) g_output_stream_close(stream_, nullptr, nullptr);
    g_object_unref(process_);
  }
  PipeInput(const PipeInput&) = delete;
  PipeInput& operator=(const PipeInput&) = delete;

  bool write_all(std::string_view bytes) override {
    if (!stream_ || g_output_stream_is_closed(stream_)) return false;
    int fd = g_unix_output_stream_get_fd(G_UNIX_OUTPUT_STREAM(stream_));
    SigpipeBlock block;
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return false;
    }
    return true;
  }

 private:
  GSubprocess* process_;
  GOutputStream* stream_;
};

int fd_of(GInputStream* stream) {
  return stream ? g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(stream)) : -1;
}

int fd_of(GOutputStream* stream) {
  return stream ? g_unix_output_stream_get_fd(G_UNIX_OUTPUT_STREAM(stream)) : -1;
}

// One output pipe being read: its bytes go to `sink` as they arrive (an
// empty chunk with `at_end` once the pipe has ended). A sink answers false
// to stop reading altogether.
struct PipeReader {
  int fd = -1;
  std::function<bool(std::string_view chunk, bool at_end)> sink;
  bool open = true;
};

enum class Pumped { ended, stopped, failed };

// Reads every pipe of `readers` until all have ended, and meanwhile writes
// `input` to `input_stream` (then closes it). A process that stops reading
// its input early only loses the rest of it. `error` holds the text of a
// failed poll.
Pumped pump_pipes(std::vector<PipeReader>& readers, GOutputStream* input_stream,
                  std::string_view input, std::string& error) {
  int in_fd = -1;
  if (input_stream) {
    if (input.empty()) {
      g_output_stream_close(input_stream, nullptr, nullptr);
    } else {
      in_fd = fd_of(input_stream);
      ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    }
  }
  auto close_input = [&] {
    if (in_fd < 0) return;
    g_output_stream_close(input_stream, nullptr, nullptr);
    in_fd = -1;
  };
  SigpipeBlock block;
  std::string buffer(1 << 16, '\0');
  for (auto& r : readers) r.open = r.fd >= 0;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<PipeReader*> which;
    for (auto& r : readers) {
      if (!r.open) continue;
      fds.push_back(pollfd{r.fd, POLLIN, 0});
      which.push_back(&r);
    }
    const bool writing = in_fd >= 0;
    if (writing) fds.push_back(pollfd{in_fd, POLLOUT, 0});
    if (fds.empty()) return Pumped::ended;
    if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), -1) < 0) {
      if (errno == EINTR) continue;
      error = std::string("The process output could not be read: ") + std::strerror(errno);
      close_input();
      return Pumped::failed;
    }
    if (writing && fds.back().revents) {
      ssize_t n = ::write(in_fd, input.data(), std::min<std::size_t>(input.size(), 1 << 16));
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      if (input.empty() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        close_input();
    }
    for (std::size_t i = 0; i < which.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
      PipeReader& r = *which[i];
      ssize_t n = ::read(r.fd, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      bool more;
      if (n <= 0) {
        r.open = false;
        more = r.sink({}, true);
      } else {
        more = r.sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)), false);
      }
      if (!more) {
        close_input();
        return Pumped::stopped;
      }
    }
  }
}

// Moves a worker's two output pipes into line events until both end, then
// waits for the process and sends its termination; ends early once the
// receiving end is gone.
class Forwarder {
 public:
  Forwarder(GSubprocess* process, Sender<ProcessEvent> sender)
      : process_(G_SUBPROCESS(g_object_ref(process))), sender_(std::move(sender)) {}
  ~Forwarder() { g_object_unref(process_); }
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;

  void operator()() {
    std::string pending[2];
    auto lines_of = [this, &pending](int index, ProcessEvent::Kind kind) {
      return [this, &pending, index, kind](std::string_view chunk, bool at_end) {
        std::string& rest = pending[index];
        rest.append(chunk);
        std::size_t start = 0;
        for (std::size_t end; (end = rest.find('\n', start)) != std::string::npos; start = end + 1) {
          if (!send(kind, rest.substr(start, end + 1 - start))) return false;
        }
        rest.erase(0, start);
        if (at_end && !rest.empty() && !send(kind, std::exchange(rest, {}))) return false;
        return true;
      };
    };
    std::vector<PipeReader> readers{
        {fd_of(g_subprocess_get_stdout_pipe(process_)), lines_of(0, ProcessEvent::Kind::output_line)},
        {fd_of(g_subprocess_get_stderr_pipe(process_)), lines_of(1, ProcessEvent::Kind::error_line)}};
    std::string error;
    switch (pump_pipes(readers, nullptr, {}, error)) {
      case Pumped::stopped: return;
      case Pumped::failed:
        if (!send(ProcessEvent::Kind::runner_error, error)) return;
        break;
      case Pumped::ended: break;
    }
    GError* wait_error = nullptr;
    if (!g_subprocess_wait(process_, nullptr, &wait_error) &&
        !send(ProcessEvent::Kind::runner_error,
              take_error(wait_error, "The process could not be waited for.")))
      return;
    ProcessEvent end;
    end.kind = ProcessEvent::Kind::terminated;
    end.exit = exit_of(process_);
    sender_.send(std::move(end));
  }

 private:
  bool send(ProcessEvent::Kind kind, std::string text) {
    ProcessEvent event;
    event.kind = kind;
    event.text = std::move(text);
    return sender_.send(std::move(event));
  }

  GSubprocess* process_;
  Sender<ProcessEvent> sender_;
};

class GioProcessRunner : public ProcessRunner {
 public:
  Result<ProcessOutput> run(const ProcessCommand& command, std::string_view input) override {
    auto started = start(command);
    if (!started) return Failure{started.error()};
    GSubprocess* process = *started;
    ProcessOutput output;
    auto collect = [](std::string& into) {
      return [&into](std::string_view chunk, bool) {
        into.append(chunk);
        return true;
      };
    };
    std::vector<PipeReader> readers{
        {fd_of(g_subprocess_get_stdout_pipe(process)), collect(output.standard_output)},
        {fd_of(g_subprocess_get_stderr_pipe(process)), collect(output.standard_error)}};
    std::string error;
    const bool read = pump_pipes(readers, g_subprocess_get_stdin_pipe(process), input, error) ==
                      Pumped::ended;
    // Collect the process whatever became of its output, so it does not linger.
    GError* wait_error = nullptr;
    const bool waited = g_subprocess_wait(process, nullptr, &wait_error);
    if (!waited && read) error = take_error(wait_error, "The process could not be waited for.");
    else if (wait_error) g_error_free(wait_error);
    if (read && waited) output.exit = exit_of(process);
    g_object_unref(process);
    if (!read || !waited) return Failure{error};
    return output;
  }

  Result<WorkerProcess> spawn_worker(const ProcessCommand& command) override {
    auto started = start(command);
    if (!started) return Failure{started.error()};
    GSubprocess* process = *started;
    auto [sender, receiver] = make_channel<ProcessEvent>();
    WorkerProcess worker{std::make_unique<PipeInput>(process), std::move(receiver)};
    try {
      auto forwarder = std::make_shared<Forwarder>(process, std::move(sender));
      std::thread([forwarder] { (*forwarder)(); }).detach();
    } catch (const std::system_error&) {
      g_object_unref(process);
      // The worker's input closes with `worker`, so the process ends by itself.
      return Failure{"The worker's output reader could not be started."};
    }
    g_object_unref(process);
    return worker;
  }
};

}  // namespace

std::shared_ptr<ProcessRunner> gio_process_runner() {
  static auto runner = std::make_shared<GioProcessRunner>();
  return runner;
}

}  // namespace tl::platform
