// The Linux updater: the manifest and the download over libsoup, the
// signature on libsodium, the archive on libzip, the swap by rename.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "platform/http.h"
#include "platform/random.h"
#include "platform/updater/updater.h"

namespace tl::platform {
namespace {

namespace fs = std::filesystem;

// Redirects after the first request, so fetch sends at most six requests.
constexpr int kMaxRedirects = 5;

// `location` resolved against `base`; nothing unless it is an https address.
std::optional<std::string> https_target(const std::string& base, const std::string& location) {
  GError* error = nullptr;
  // An absolute location replaces the base, while "b.zip" against the path /a/x becomes /a/b.zip.
  // The scheme is checked on the result, since a relative location takes its scheme from the base.
  char* resolved = g_uri_resolve_relative(base.c_str(), location.c_str(), G_URI_FLAGS_NONE, &error);
  if (error) g_error_free(error);
  if (!resolved) return std::nullopt;
  std::string out = resolved;
  g_free(resolved);
  auto url = parse_absolute_url(out);
  if (!url || url->scheme != "https" || url->host.empty()) return std::nullopt;
  return out;
}

// Gives 0 for an unknown length, the value the chunk hook expects then. Content-Length is ignored
// beside a Transfer-Encoding, which takes precedence over it.
std::uint64_t announced_length(const HttpResponse& head) {
  auto text = head.header("Content-Length");
  if (!text || head.header("Transfer-Encoding")) return 0;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be one number that fits: "12x", an empty text and an overflowing value all
  // give 0.
  return error == std::errc() && end == text->data() + text->size() ? value : 0;
}

// Keeps nothing between calls but the settings source, which each operation asks anew. The caller
// carries the release and the file from step to step and must run verify before install, which
// takes the file as given.
class LinuxUpdater : public Updater {
 public:
  explicit LinuxUpdater(UpdaterSettingsSource settings) : settings_(std::move(settings)) {}

  Result<std::optional<UpdateRelease>> check() override {
    auto settings = settings_();
    if (!settings) return Failure{settings.error()};
    auto client = client_for(*settings);
    if (!client) return Failure{kUpdateFeedUnavailable};
    auto result = client->send(HttpRequest::get(settings->endpoint));
    if (!result) return Failure{kUpdateFeedUnavailable};
    const HttpResponse& reply = *result.response;
    // A reply cut short counts as an unreachable service, so the parser sees only whole manifests.
    if (!reply.success() || !reply.body_complete) return Failure{kUpdateFeedUnavailable};
    return read_update_manifest(reply.body, settings->current_version, kUpdatePlatform);
  }

  Result<fs::path> download(const UpdateRelease& release, const DownloadChunkHook& on_chunk) override {
    auto settings = settings_();
    if (!settings) return Failure{settings.error()};
    auto client = client_for(*settings);
    if (!client) return Failure{kUpdateDownloadFailed};
    const fs::path target = settings->temp_dir / ("tessolume-update-" + new_uuid_v4() + ".zip");
    // The fresh name and O_EXCL ensure that the download starts in a new file, readable by this
    // user only.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Failure{kUpdateDownloadFailed};
    bool ok = fetch(*client, release.url, fd, on_chunk);
    if (::close(fd) != 0) ok = false;
    // A partial file is removed here; a complete one passes to the caller, and install deletes it
    // later.
    if (!ok) {
      std::error_code ec;
      fs::remove(target, ec);
      return Failure{kUpdateDownloadFailed};
    }
    return target;
  }

  std::optional<std::string> verify(const UpdateRelease& release, const fs::path& file) override {
    auto settings = settings_();
    if (!settings) return settings.error();
    return verify_minisign_file(file, release.signature, settings->pubkey, release.version);
  }

  std::optional<std::string> install(const UpdateRelease&, const fs::path& file) override {
    auto settings = settings_();
    if (!settings) return settings.error();
    const fs::path prefix = settings->prefix;
    // The filename is empty for "/" and for a path with a trailing slash, and then no sibling name
    // can be built from it.
    if (prefix.empty() || prefix.filename().empty()) return std::string(kUpdateInstallFailed);
    if (is_build_tree(prefix)) return std::string(kUpdateBuildTree);
    // For /opt/app this is /opt/.app.update- and a UUID. Staying in the same parent folder lets
    // replace_installation work by renaming.
    const fs::path fresh =
        prefix.parent_path() / ("." + prefix.filename().string() + ".update-" + new_uuid_v4());
    std::error_code ec;
    auto unpacked = unpack_release(file, fresh);
    // The archive goes whether or not it could be unpacked, so another attempt needs a new
    // download. A failed removal does not fail the installation.
    fs::remove(file, ec);
    // A value here is the error sentence; unpack_release has then removed the folder itself.
    if (unpacked) return unpacked;
    // The release must bring the executable it will be started as.
    struct stat st {};
    const fs::path executable = fresh / "bin" / "tessolume";
    // lstat does not follow links, so a symbolic link in the executable's place is refused, as is
    // a file without the owner's exec bit.
    if (::lstat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) {
      fs::remove_all(fresh, ec);
      return std::string(kUpdateInstallFailed);
    }
    return replace_installation(prefix, fresh);
  }

  void relaunch() override {
    auto settings = settings_();
    // Without settings there is nothing to start, so the running copy is not ended either.
    if (!settings) return;
    const std::string executable = (settings->prefix / "bin" / "tessolume").string();
    const std::string folder = settings->prefix.string();
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    GError* error = nullptr;
    // Its own session, so that it outlives this process; nothing inherited
    // but the standard streams.
    g_spawn_async(folder.c_str(), argv, nullptr,
                  static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL),
                  [](gpointer) { setsid(); }, nullptr, nullptr, &error);
    if (error) g_error_free(error);
    if (settings->quit) settings->quit();
  }

 private:
  static std::unique_ptr<HttpClient> client_for(const UpdaterSettings& settings) {
    HttpClientOptions options;
    options.user_agent = settings.user_agent;
    // fetch follows redirects itself, so that it can check each address before asking for it.
    options.follow_redirects = false;
    options.trusted_ca_files = settings.trusted_ca_files;
    return make_http_client(options);
  }

  // Follows redirects only to https addresses and writes the body to `fd`.
  static bool fetch(HttpClient& client, std::string url, int fd, const DownloadChunkHook& on_chunk) {
    // Resolving the address against itself tests that it is an absolute https address before the
    // first request.
    if (!https_target(url, url)) return false;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
      std::optional<std::string> location;
      std::uint64_t total = 0;
      bool wrote = true;
      HttpBodySink sink;
      // Turns away redirects and errors at the head: the file is not rewound between hops, so only
      // the body of the final, successful reply may go into it.
      sink.head = [&](const HttpResponse& head) {
        if (head.status >= 300 && head.status <= 399) {
          location = head.header("Location");
          return false;
        }
        if (!head.success()) return false;
        total = announced_length(head);
        return true;
      };
      sink.piece = [&](std::string_view piece) {
        for (std::size_t done = 0; done < piece.size();) {
          ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
          // Stores the failure for the final check and returns false to the client in one step.
          if (n <= 0) return wrote = false;
          done += static_cast<std::size_t>(n);
        }
        if (on_chunk) on_chunk(piece.size(), total);
        return true;
      };
      auto result = client.send_streaming(HttpRequest::get(url), sink);
      if (!result) return false;
      // A redirect without a Location header leaves this empty and goes on to the final check.
      if (location) {
        auto next = https_target(url, *location);
        if (!next) return false;
        // The next relative Location is resolved against this address, not the first one.
        url = *next;
        continue;
      }
      return wrote && result.response->success() && result.response->body_complete;
    }
    // Reached when the sixth reply is still a redirect.
    return false;
  }

  UpdaterSettingsSource settings_;
};

}  // namespace

std::shared_ptr<Updater> make_linux_updater(UpdaterSettingsSource settings) {
  return std::make_shared<LinuxUpdater>(std::move(settings));
}

}  // namespace tl::platform
