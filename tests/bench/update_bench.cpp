// Download-and-verify benchmark of the Linux updater: a release of the given
// size (MB, default 100) served by the stand-in service over HTTPS, signed
// with a key made now, fetched in chunks into the private temporary folder
// and checked. Prints the time and the process's peak memory.
//
//   build/bin/bench_update [MB]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "platform/random.h"
#include "platform/updater/updater.h"
#include "release_kit.h"
#include "service_process.h"

using namespace tl;
namespace fs = std::filesystem;

namespace {

// Linux reports ru_maxrss in KiB as a high-water mark: it never falls, so a later reading covers
// all that came before it.
long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

nlohmann::json control(int port, const std::string& name, const nlohmann::json& body) {
  platform::HttpClientOptions options;
  options.trusted_ca_files = {testing::service_certificates() + "/ca.pem"};
  auto client = platform::make_http_client(options);
  auto result = client->send(platform::HttpRequest::post(
      "https://localhost:" + std::to_string(port) + "/__control/" + name).json(body));
  if (!result || !result.response->success()) {
    std::fprintf(stderr, "control %s failed\n", name.c_str());
    std::exit(1);
  }
  return nlohmann::json::parse(result.response->body);
}

}  // namespace

int main(int argc, char** argv) {
  // strtoul gives 0 for text that holds no number, and the release is then an empty file.
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  testing::ScratchFolder scratch;
  fs::create_directories(scratch.path / "service");
  fs::create_directories(scratch.path / "tmp");
  int pid = -1;
  // The process id comes back through pid, which stop_service_process needs at the end.
  const int port = testing::start_service_process((scratch.path / "service").string(), {}, pid);

  // The release: random bytes written a megabyte at a time.
  const fs::path release = scratch.path / "release.zip";
  {
    // The inner block closes the stream, so the whole file is on disk before it is signed and
    // served. Each round holds 1 << 20 = 1048576 bytes, which keeps this step from raising the
    // memory peak with the release size.
    std::ofstream out(release, std::ios::binary);
    for (std::size_t i = 0; i < megabytes; ++i) out << platform::random_bytes(1 << 20);
  }
  testing::SigningKey key(scratch.path);
  // The signer's text and the manifest both name 1.0.6, above the current_version 1.0.5 set below,
  // so that check has a release to offer.
  const std::string signature = key.sign(release, "version:1.0.6");
  // The listener may answer a moment after it wrote its port.
  nlohmann::json answer;
  for (int attempt = 0;; ++attempt) {
    try {
      answer = control(port, "updates/release", {{"name", "big.zip"}, {"file", release.string()}});
      break;
    } catch (...) {
      if (attempt > 50) throw;
    }
  }
  // The manifest has to follow the upload, because it carries the url from the upload's answer.
  control(port, "updates/manifest",
          {{"manifest", {{"version", "1.0.6"},
                         {"platforms", {{"linux-x86_64", {{"url", answer["url"]}, {"signature", signature}}}}}}}});

  // The callback captures by reference; port, key and scratch are declared before the updater and
  // so outlive it.
  auto updater = platform::make_linux_updater([&]() -> platform::Result<platform::UpdaterSettings> {
    platform::UpdaterSettings s;
    s.endpoint = "https://localhost:" + std::to_string(port) + "/assets/latest.json";
    s.pubkey = key.configured();
    s.current_version = "1.0.5";
    s.user_agent = "Tessolume Desktop/1.0.5";
    s.trusted_ca_files = {testing::service_certificates() + "/ca.pem"};
    s.temp_dir = scratch.path / "tmp";
    s.prefix = scratch.path / "unused";
    return s;
  });

  // The peak cannot fall, so this reading is the floor for the last one: equal figures mean that
  // the download needed no more than the preparation did.
  const long before = peak_kib();
  // The clock starts before check, so the download figure includes the time check takes.
  const auto start = std::chrono::steady_clock::now();
  auto offered = updater->check();
  if (!offered || !*offered) {
    std::fprintf(stderr, "no release offered: %s\n", offered.error().c_str());
    return 1;
  }
  std::size_t chunks = 0;
  auto file = updater->download(**offered, [&](std::uint64_t, std::uint64_t) { ++chunks; });
  if (!file) {
    std::fprintf(stderr, "download failed: %s\n", file.error().c_str());
    return 1;
  }
  const auto downloaded = std::chrono::steady_clock::now();
  auto error = updater->verify(**offered, *file);
  const auto verified = std::chrono::steady_clock::now();
  // The service is stopped before the result is looked at, so a failed verification stops it too.
  testing::stop_service_process(pid);
  if (error) {
    std::fprintf(stderr, "verification failed: %s\n", error->c_str());
    return 1;
  }
  auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
  std::printf("update download and verify, %zu MB release from the stand-in over HTTPS:\n", megabytes);
  std::printf("  download %.2f s (%zu chunks), verify %.2f s, total %.2f s (target 3 s)\n",
              seconds(start, downloaded), chunks, seconds(downloaded, verified),
              seconds(start, verified));
  std::printf("  peak memory %.1f MB (%.1f MB before the download)\n", peak_kib() / 1024.0,
              before / 1024.0);
  return 0;
}
