// The Linux updater against the stand-in service over HTTPS: the manifest,
// the download in chunks, the signature and the installation into a prefix.
#include <gtest/gtest.h>

#include "platform/random.h"
#include "platform/updater/updater.h"
#include "release_kit.h"
#include "session/stand_in.h"
#include "shell/service_client.h"

namespace tl::platform {
namespace {

using testing::ScratchFolder;
using testing::StandIn;
namespace fs = std::filesystem;
using Json = nlohmann::json;

class LinuxUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service object outlives a single test, so a manifest or script set by an earlier test
    // has to be cleared first.
    StandIn::shared().reset();
    fs::create_directories(scratch.path / "key");
    fs::create_directories(scratch.path / "tmp");
    key = std::make_unique<testing::SigningKey>(scratch.path / "key");
    prefix = scratch.path / "install" / "tessolume";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/tessolume");
    testing::write_file(prefix / "bin/tessolume", "old executable");
    // The settings callback reads key, prefix and quit_asked through this, so the updater must not
    // outlive the fixture. Members are destroyed in reverse order, which lets updater go before
    // key and scratch.
    updater = make_linux_updater([this]() -> Result<UpdaterSettings> {
      UpdaterSettings s;
      s.endpoint = StandIn::shared().root() + "assets/latest.json";
      s.pubkey = key->configured();
      s.current_version = "1.0.5";
      s.user_agent = "Tessolume Desktop/1.0.5";
      s.trusted_ca_files = {std::string(TL_BUILD_DIR) + "/service-ca/ca.pem"};
      s.temp_dir = scratch.path / "tmp";
      s.prefix = prefix;
      // Quitting only sets a flag here, so relaunch() can be tested without ending the test
      // process.
      s.quit = [this] { quit_asked = true; };
      return s;
    });
  }

  // A release archive of `size` bytes or more, offered as version 1.0.6.
  std::string offer(const Json& options = Json::object(), std::size_t filler = 300000,
                    const std::string& comment = "version:1.0.6") {
    archive = scratch.path / "release.zip";
    // Random bytes hardly compress, so the archive stays about as large as the filler. The default
    // of 300000 bytes therefore spans several download chunks.
    testing::write_zip(archive, {{"bin/tessolume", "#!/bin/sh\nexit 0\n", 0100755},
                                 {"share/tessolume/filler.bin", random_bytes(filler), 0100644}});
    Json spec = {{"name", "tessolume-1.0.6.zip"}, {"file", archive.string()}};
    // Options are merged over the defaults, so a test can add members such as noLength or replace
    // the name or file.
    spec.update(options);
    Json answer = StandIn::shared().control("POST", "updates/release", spec);
    // The manifest below names 1.0.6 whatever comment is signed. Passing "version:1.0.5" therefore
    // yields a genuine signature that disagrees with the offered version.
    const std::string signature = key->sign(archive, comment);
    StandIn::shared().control(
        "POST", "updates/manifest",
        {{"manifest",
          {{"version", "1.0.6"},
           {"notes", "Faster kerning."},
           {"publishedAt", "2026-03-01T23:30:00-05:00"},
           {"platforms", {{"linux-x86_64", {{"url", answer["url"]}, {"signature", signature}}}}}}}});
    return answer["url"];
  }

  std::vector<std::string> temp_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(scratch.path / "tmp")) names.push_back(e.path().string());
    return names;
  }

  ScratchFolder scratch;
  std::unique_ptr<testing::SigningKey> key;
  fs::path prefix, archive;
  std::shared_ptr<Updater> updater;
  bool quit_asked = false;
};

TEST_F(LinuxUpdaterTest, TheDefaultFeedOffersNothingNewer) {
  // The result has two levels: the outer one tells whether the check worked, the inner one whether
  // a newer release was found. Here the check succeeds and the inner value is empty.
  auto release = updater->check();
  ASSERT_TRUE(release) << release.error();
  EXPECT_FALSE(*release);
}

TEST_F(LinuxUpdaterTest, FeedFailuresHaveTheirOwnTexts) {
  struct Case {
    Json spec;
    const char* error;
  };
  // An error status counts as an unavailable feed, while a 200 answer with unusable content counts
  // as an invalid manifest. The second body is valid JSON, but its version has two parts and it
  // has no platforms.
  const Case cases[] = {
      {{{"status", 503}, {"body", "busy"}}, kUpdateFeedUnavailable},
      {{{"status", 200}, {"body", "{\"version\":\"1.0\"}"}}, kUpdateManifestInvalid},
      {{{"status", 200}, {"body", "<html>"}}, kUpdateManifestInvalid},
  };
  for (const auto& c : cases) {
    StandIn::shared().control("POST", "updates/manifest", c.spec);
    auto release = updater->check();
    ASSERT_FALSE(release) << c.spec;
    EXPECT_EQ(release.error(), c.error);
  }
}

TEST_F(LinuxUpdaterTest, DownloadsInChunksVerifiesAndInstalls) {
  offer();
  auto release = updater->check();
  ASSERT_TRUE(release && *release) << release.error();
  EXPECT_EQ((*release)->version, "1.0.6");
  EXPECT_EQ((*release)->notes, "Faster kerning.");

  std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
  // The callback receives the size of each chunk, not a running sum, together with the expected
  // total. That is why the first values must add up to the archive's size.
  auto file = updater->download(**release, [&](std::uint64_t c, std::uint64_t t) { chunks.push_back({c, t}); });
  ASSERT_TRUE(file) << file.error();
  const std::uint64_t size = fs::file_size(archive);
  std::uint64_t sum = 0;
  for (auto [c, t] : chunks) {
    sum += c;
    EXPECT_EQ(t, size);
  }
  EXPECT_EQ(sum, size);
  // With 300000 bytes of filler there are four full chunks of 65536 bytes, 262144 in all, and a
  // remainder.
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks.front().first, 65536u);
  EXPECT_EQ(testing::read_file(*file), testing::read_file(archive));
  EXPECT_EQ(file->parent_path(), scratch.path / "tmp");

  ASSERT_EQ(updater->verify(**release, *file), std::nullopt);
  ASSERT_EQ(updater->install(**release, *file), std::nullopt);
  EXPECT_EQ(testing::read_file(prefix / "bin/tessolume"), "#!/bin/sh\nexit 0\n");
  EXPECT_TRUE(fs::exists(prefix / "share/tessolume/filler.bin"));
  // Nothing is left beside the installation or in the temporary folder.
  std::vector<std::string> beside;
  // Staging or backup folders left next to the prefix would show up in this listing.
  for (const auto& e : fs::directory_iterator(prefix.parent_path())) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"tessolume"});
  EXPECT_TRUE(temp_files().empty());

  updater->relaunch();
  EXPECT_TRUE(quit_asked);
}

TEST_F(LinuxUpdaterTest, ADownloadWithoutLengthReportsTotalZero) {
  // Without a length the total is unknown and is reported as 0, but the chunk sizes must still add
  // up to the whole file.
  offer({{"noLength", true}, {"chunkSize", 10000}});
  auto release = updater->check();
  ASSERT_TRUE(release && *release);
  std::uint64_t sum = 0;
  bool all_zero = true;
  auto file = updater->download(**release, [&](std::uint64_t c, std::uint64_t t) {
    sum += c;
    all_zero = all_zero && t == 0;
  });
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(all_zero);
  EXPECT_EQ(sum, fs::file_size(archive));
}

TEST_F(LinuxUpdaterTest, DownloadFailuresLeaveNoFile) {
  const std::string url = offer();
  // The root ends in a slash, as SetUp() relies on when it appends the feed's path. The cut path
  // thus has no leading slash, and the redirect at the end of the test adds one.
  const std::string path = url.substr(StandIn::shared().root().size());
  auto release = updater->check();
  ASSERT_TRUE(release && *release);
  // An error status, a redirect that leaves https and a dropped connection must all give the same
  // error and leave no partial file.
  const Json scripts[] = {
      {{"path", path}, {"status", 404}},
      {{"path", path}, {"status", 302}, {"headers", {{"Location", "http://localhost:1/r.zip"}}}},
      {{"path", path}, {"drop", true}},
  };
  for (const auto& script : scripts) {
    StandIn::shared().script(script);
    auto file = updater->download(**release, nullptr);
    ASSERT_FALSE(file) << script;
    EXPECT_EQ(file.error(), kUpdateDownloadFailed);
    EXPECT_TRUE(temp_files().empty()) << script;
  }
  // A redirect to an https address is followed.
  StandIn::shared().script({{"path", path}, {"status", 302}, {"headers", {{"Location", "/" + path}}}});
  auto file = updater->download(**release, nullptr);
  ASSERT_TRUE(file) << file.error();
}

TEST_F(LinuxUpdaterTest, ABadSignatureOrABuildTreeInstallsNothing) {
  offer(Json::object(), 1000, "version:1.0.5");  // a signed older release offered as newer
  auto release = updater->check();
  ASSERT_TRUE(release && *release);
  auto file = updater->download(**release, nullptr);
  ASSERT_TRUE(file);
  // The signature matches the file and the key. It is refused because the signed comment says
  // 1.0.5 while the release says 1.0.6.
  EXPECT_EQ(updater->verify(**release, *file), std::optional<std::string>(kUpdateSignatureInvalid));
  EXPECT_EQ(testing::read_file(prefix / "bin/tessolume"), "old executable");

  // An empty CMakeCache.txt is enough to mark the prefix as a build tree. install() is called
  // directly here, despite the refused signature, to reach its own check.
  testing::write_file(prefix / "CMakeCache.txt", "");
  EXPECT_EQ(updater->install(**release, *file), std::optional<std::string>(kUpdateBuildTree));
  EXPECT_EQ(testing::read_file(prefix / "bin/tessolume"), "old executable");
}

}  // namespace
}  // namespace tl::platform
