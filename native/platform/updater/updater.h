// The application updater: reads the release manifest of the update feed,
// downloads a newer release, checks its minisign signature against the
// configured key, installs it over the running installation and starts it.
//
//   auto updater = app.service<platform::Updater>();
//   auto release = updater->check();                 // Result<optional<UpdateRelease>>
//   auto file = updater->download(**release, [](std::uint64_t chunk, std::uint64_t total) {});
//   if (auto error = updater->verify(**release, *file)) ...
//   if (auto error = updater->install(**release, *file)) ...
//   updater->relaunch();                             // starts the new copy and quits
//
// Every failure answers one of the sentences below. Calls block: use the
// asynchronous runtime, never the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tl::platform {

inline constexpr const char* kUpdateFeedUnavailable =
    "The update service could not be reached.";
inline constexpr const char* kUpdateManifestInvalid =
    "The update service answered with invalid release information.";
inline constexpr const char* kUpdateDownloadFailed = "The update could not be downloaded.";
inline constexpr const char* kUpdateSignatureInvalid =
    "The update's signature could not be verified.";
inline constexpr const char* kUpdateInstallFailed = "The update could not be installed.";
inline constexpr const char* kUpdateBuildTree =
    "This copy of Tessolume runs from a build folder and cannot replace itself.";

// The platform name of this build in the manifest's "platforms".
inline constexpr const char* kUpdatePlatform = "linux-x86_64";

// A release newer than the running version, as the manifest gives it.
struct UpdateRelease {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> published_at;
  std::string url;        // https
  std::string signature;  // the text of a minisign signature file
};

// Called after every received chunk: its length and the announced total
// length of the download (0 when none was announced).
using DownloadChunkHook = std::function<void(std::uint64_t chunk, std::uint64_t total)>;

class Updater {
 public:
  virtual ~Updater() = default;
  // A release newer than the running version, or nothing.
  virtual Result<std::optional<UpdateRelease>> check() = 0;
  // The release's bytes in a file of the private temporary folder.
  virtual Result<std::filesystem::path> download(const UpdateRelease& release,
                                                 const DownloadChunkHook& on_chunk) = 0;
  // Nothing when the file carries the release's valid signature.
  virtual std::optional<std::string> verify(const UpdateRelease& release,
                                            const std::filesystem::path& file) = 0;
  // Replaces the installation with the verified release.
  virtual std::optional<std::string> install(const UpdateRelease& release,
                                             const std::filesystem::path& file) = 0;
  // Starts the installed copy detached and ends this process's event loop.
  virtual void relaunch() = 0;
};

// What the Linux updater needs, asked for at each call (the configuration
// is read after the updater is registered).
struct UpdaterSettings {
  std::string endpoint;         // the manifest address
  std::string pubkey;           // Base64 of a minisign public-key file (152 characters)
  std::string current_version;  // "1.0.5"
  std::string user_agent;
  std::vector<std::string> trusted_ca_files;
  std::filesystem::path temp_dir;  // the private temporary folder, made already
  std::filesystem::path prefix;    // the installation: the folder holding bin/ and share/
  std::function<void()> quit;      // ends the event loop
};
using UpdaterSettingsSource = std::function<Result<UpdaterSettings>()>;

// The updater on libsoup, libsodium and libzip.
std::shared_ptr<Updater> make_linux_updater(UpdaterSettingsSource settings);

// The installation prefix of the running executable: the parent of its bin/.
std::filesystem::path running_prefix();

// A double for command tests: answers what it is told and records the calls.
class ScriptedUpdater : public Updater {
 public:
  Result<std::optional<UpdateRelease>> check_answer = std::optional<UpdateRelease>{};
  // The chunks download reports, in order, with this total.
  std::vector<std::uint64_t> chunks;
  std::uint64_t total = 0;
  std::optional<std::string> download_error, verify_error, install_error;
  std::vector<std::string> calls;  // "check", "download", "verify", "install", "relaunch"

  Result<std::optional<UpdateRelease>> check() override;
  Result<std::filesystem::path> download(const UpdateRelease& release,
                                         const DownloadChunkHook& on_chunk) override;
  std::optional<std::string> verify(const UpdateRelease& release,
                                    const std::filesystem::path& file) override;
  std::optional<std::string> install(const UpdateRelease& release,
                                     const std::filesystem::path& file) override;
  void relaunch() override;
};

// ---- the pieces, each testable on its own ----------------------------------------------

// A semantic version (major.minor.patch, optional pre-release and build).
struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
};
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
// Negative, zero or positive as a precedes, equals or follows b (build
// metadata is ignored, as precedence rules say).
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// The manifest's release for `platform` when it is newer than `current`;
// nothing when it is not newer or has no entry for the platform. Fails with
// kUpdateManifestInvalid for anything but a well-formed manifest:
// {"version", "notes"?, "publishedAt"?, "platforms": {name: {"url", "signature"}}}.
Result<std::optional<UpdateRelease>> read_update_manifest(std::string_view text,
                                                          const std::string& current,
                                                          const std::string& platform);

// Checks a minisign signature (the signature file's text) of `file` against
// the public key (Base64 of a public-key file, as configured). The trusted
// comment must name "version:" followed by `version`. Nothing when valid, else
// kUpdateSignatureInvalid.
std::optional<std::string> verify_minisign_file(const std::filesystem::path& file,
                                                const std::string& signature_text,
                                                const std::string& pubkey,
                                                const std::string& version);

// Unpacks a ZIP archive into the folder `into` (made; must not exist).
// Refuses absolute names, "..", links and special files; keeps exec bits.
// On failure nothing is left behind.
std::optional<std::string> unpack_release(const std::filesystem::path& zip,
                                          const std::filesystem::path& into);

// Replaces the installation `prefix` by the unpacked tree `fresh` (a sibling
// of it) by renaming, putting the old one back when the swap fails. A prefix
// holding CMakeCache.txt is a build tree and is never replaced.
std::optional<std::string> replace_installation(const std::filesystem::path& prefix,
                                                const std::filesystem::path& fresh);

// True when `prefix` is a build tree.
bool is_build_tree(const std::filesystem::path& prefix);

}  // namespace tl::platform
