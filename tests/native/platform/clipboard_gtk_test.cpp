// The GTK clipboard read by read_text_clipboard, on a display of its own
// (Xvfb started by the test).
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "export/register.h"
#include "platform/clipboard.h"
#include "shell/commands.h"

// Passed to posix_spawnp so that Xvfb inherits the environment of the test, including PATH.
extern char** environ;

namespace tl::platform {
namespace {

// Stays -1 until a spawn succeeds. The teardown tests for a positive value because kill(-1) would
// signal every process this user may signal.
pid_t xvfb_pid = -1;

class GtkClipboardTest : public ::testing::Test {
 protected:
  // The display must be running and named in DISPLAY before gtk_init_check, which connects to it.
  static void SetUpTestSuite() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string fd_text = std::to_string(fds[1]);
    // With -displayfd, Xvfb picks a free display number and writes it, followed by a newline, to
    // the inherited write end of the pipe.
    const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                          nullptr};
    ASSERT_EQ(::posix_spawnp(&xvfb_pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ::close(fds[1]);
    // The write end is closed on this side first, so the loop ends at end of file if Xvfb exits
    // without writing. A reply of "99" becomes DISPLAY ":99".
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    if (xvfb_pid > 0) {
      ::kill(xvfb_pid, SIGTERM);
      ::waitpid(xvfb_pid, nullptr, 0);
    }
  }

  platform::BridgeAnswer read() {
    // Built on the first call and kept for the later ones.
    static shell::CommandTable table = [] {
      shell::CommandTable t;
      exporting::register_commands(t);
      return t;
    }();
    return shell::run_command(*table.find("read_text_clipboard"), app_, nullptr, nlohmann::json::object());
  }
  static GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

  shell::App app_;  // no clipboard provided: the GTK one
};

// Offers `bytes` as UTF8_STRING, whatever they are.
void offer_raw(GtkClipboard*, GtkSelectionData* data, guint, gpointer bytes) {
  // GTK runs this callback when the content is requested, so the string behind the pointer must
  // still exist then.
  auto* text = static_cast<std::string*>(bytes);
  // The 8 is the number of bits in one unit, which makes the length a count of bytes.
  gtk_selection_data_set(data, gdk_atom_intern_static_string("UTF8_STRING"), 8,
                         reinterpret_cast<const guchar*>(text->data()), static_cast<gint>(text->size()));
}

TEST_F(GtkClipboardTest, TextComesBackExactlyAndNoTextIsEmpty) {
  auto empty = read();
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.value, "");

  // The second text mixes characters of two, three and four bytes with a newline, a tab and
  // trailing spaces, so trimming or re-encoding would show.
  const std::string texts[] = {
      "Tessolume kerning pairs\\n[{\"left\":\"A\",\"right\":\"V\",\"value\":-40,\"exception\":false}]",
      "\xD1\x82 \xC3\xBC \xE2\x80\x9C\xCE\xB1\xE2\x80\x9D \xF0\x9F\x98\x80\n\ttab  ",
  };
  for (const auto& text : texts) {
    gtk_clipboard_set_text(clipboard(), text.c_str(), static_cast<gint>(text.size()));
    auto answer = read();
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, text);
  }

  gtk_clipboard_clear(clipboard());
  auto cleared = read();
  ASSERT_TRUE(cleared.ok) << cleared.error;
  EXPECT_EQ(cleared.value, "");
}

TEST_F(GtkClipboardTest, BytesThatAreNotUtf8AreRefused) {
  // In UTF-8 the byte E9 opens a sequence of three bytes, and here nothing follows it. The string
  // is static because GTK keeps its address.
  static std::string latin1 = "caf\xE9";
  GtkTargetEntry target{const_cast<gchar*>("UTF8_STRING"), 0, 0};
  ASSERT_TRUE(gtk_clipboard_set_with_data(clipboard(), &target, 1, offer_raw, nullptr, &latin1));
  auto answer = read();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "The clipboard does not contain valid text.");
  // Withdraws the offer, so the callback and its string are no longer needed.
  gtk_clipboard_clear(clipboard());
}

}  // namespace
}  // namespace tl::platform
