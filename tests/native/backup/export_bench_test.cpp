// Benchmark, not a test: run with
//   build/bin/test_backup --gtest_also_run_disabled_tests --gtest_filter='*Benchmark*'
// It prints the seconds and the peak resident memory of exporting 256 MiB
// of projects (four projects of 64 MiB of random source font each), then of
// importing that backup into an empty projects folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "backup/register.h"
#include "platform/dialogs.h"
#include "platform/random.h"
#include "projects/project_fixture.h"

namespace tl::backup {
namespace {

using projects::testing::ProjectSandbox;

long peak_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(BackupBenchmark, DISABLED_ExportAndImportOf256MiBOfProjects) {
  ProjectSandbox box;
  auto dialogs = std::make_shared<platform::ScriptedFileDialogs>();
  box.app.provide<platform::FileDialogs>(dialogs);
  for (int i = 0; i < 4; ++i) {
    auto p = projects::testing::summary(platform::new_uuid_v4(), "Big.glyphs", 10 + i);
    box.put_project(p, "");
    std::ofstream font(box.project(p.id) / "source.font", std::ios::binary);
    for (int mib = 0; mib < 64; ++mib) font << platform::random_bytes(1048576);
  }
  const auto target = box.root / "bench.tlbackup";
  dialogs->answer(target);
  const long before = peak_kib();
  const auto start = std::chrono::steady_clock::now();
  auto result = export_project_backup(box.app, box.main);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(result) << result.error();
  std::printf("export of 256 MiB in 4 projects: %.2f s (%.0f MiB/s), backup %.1f MiB, "
              "peak RSS %.1f MiB (%.1f MiB above the peak before the export)\n",
              seconds, 256 / seconds, std::filesystem::file_size(target) / 1048576.0, peak_kib() / 1024.0,
              (peak_kib() - before) / 1024.0);

  auto listed = projects::list_local_projects(box.app);
  ASSERT_TRUE(listed);
  const std::vector<projects::LocalProjectSummary> exported = *listed;
  for (const auto& project : exported) std::filesystem::remove_all(box.project(project.id));
  // The registry refuses, so the reconciliation after the import is quick.
  box.service.script({{"path", "desktop-app/project-registry.php"}, {"status", 500}, {"times", 5}});
  dialogs->answer(target);
  const long before_import = peak_kib();
  const auto import_start = std::chrono::steady_clock::now();
  auto imported = import_project_backup(box.app, box.main);
  const double import_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - import_start).count();
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->project_count, 4u);
  std::printf("import of the 256 MiB backup: %.2f s (%.0f MiB/s), peak RSS %.1f MiB "
              "(%.1f MiB above the peak before the import)\n",
              import_seconds, 256 / import_seconds, peak_kib() / 1024.0,
              (peak_kib() - before_import) / 1024.0);
}

}  // namespace
}  // namespace tl::backup
