// The stand-in web service as a child process of a test executable, for the
// test folders' own service fixtures: started on a free loopback port over
// HTTPS with the build's test certificates, its data and log in a folder of
// the fixture's, and ended with the test process however that ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tl::testing {

inline std::string service_certificates() { return std::string(TL_BUILD_DIR) + "/service-ca"; }

// Starts the service with `extra` arguments, its data in `folder`/data and
// its output in `folder`/service.log, and waits until it has written its
// port (the listener may answer a moment later). The child's id goes to
// `pid` before the wait; the answer is the port.
inline int start_service_process(const std::string& folder, const std::vector<std::string>& extra,
                                 int& pid) {
  const std::string certificates = service_certificates();
  const std::string port_file = folder + "/port";
  const std::string log = folder + "/service.log";
  std::vector<std::string> args = {"/usr/bin/python3",
                                   std::string(TL_SOURCE_DIR) + "/outside/service/tessolume-service",
                                   "--port", "0", "--port-file", port_file,
                                   "--data", folder + "/data",
                                   "--cert", certificates + "/server.pem",
                                   "--key", certificates + "/server.key"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid = fork();
  if (pid < 0) throw std::runtime_error("the stand-in service could not be started");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(port_file);
    int port = 0;
    if (in >> port && port > 0) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the stand-in service did not start; see " + log);
}

// Ends the service started as `pid` and waits for it; `pid` is -1 after.
inline void stop_service_process(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace tl::testing
