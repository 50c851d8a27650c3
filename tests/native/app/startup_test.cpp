/*
 * Checks that an exception thrown while the application context is built turns into exit status
 * 101 with its message on standard error, and that the context built normally describes one main
 * window.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/run.h"
#include "context/context.h"

namespace {

TEST(StartupDeathTest, AFailedContextBuildEndsTheProcessWithStatus101) {
  auto failing = []() -> tl::context::AppContext {
    throw std::runtime_error("the configuration is missing");
  };
  // The statement runs in a child process, so std::exit ends that child and not the test run.
  EXPECT_EXIT(std::exit(tl::app::run(failing)), testing::ExitedWithCode(101),
              "application context failed during its creation: the configuration is missing");
}

TEST(StartupTest, TheCompiledContextNamesTheMainWindow) {
  tl::context::AppContext context = tl::context::build_app_context();
  ASSERT_EQ(context.windows.size(), 1u);
  const auto& main = context.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "tessolume://app/index.html");
  EXPECT_EQ(main.title, "Tessolume");
  EXPECT_EQ(main.width, 1440);
  EXPECT_EQ(main.height, 960);
  EXPECT_EQ(main.min_width.value_or(0), 1024);
  EXPECT_EQ(main.min_height.value_or(0), 700);
  EXPECT_TRUE(main.centered);
}

}  // namespace
