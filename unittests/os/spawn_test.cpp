// Handing targets to the desktop's opener: what it is handed, and what reaches the terminal
// when a target does not open.
#include "platform/os/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "unittests/os/temp_folder.h"
#include "unittests/support/fake_opener.h"

namespace {

// Runs ShellOpen with this process's standard error sent to a file; returns what came out.
std::string ErrorOutputOf(const std::string& target, os::ShellOpenResult* result,
                          const TempFolder& folder) {
    const std::string path = folder.File("stderr");
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    *result = os::ShellOpen(target);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return folder.Read("stderr");
}

// A path is handed over absolute and a URL as it is, so that a name starting with '-' is
// never taken for one of the opener's options.
TEST(ShellOpenTest, HandsAbsolutePathsAndUrls) {
    TempFolder folder;
    testsupport::FakeXdgOpen opener(folder.File("bin"));
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::string target;
        std::string handed;
    } cases[] = {
        {"--help", here + "/--help"},
        {"-x/page.htm", here + "/-x/page.htm"},
        {"docs/Ombrelay.htm", here + "/docs/Ombrelay.htm"},
        {"/opt/ombrelay/HELP/English/Ombrelay.htm", "/opt/ombrelay/HELP/English/Ombrelay.htm"},
        {"https://example.org/-latest", "https://example.org/-latest"},
        {"file:///tmp/-page.htm", "file:///tmp/-page.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(os::ShellOpen(c.target), os::ShellOpenResult::Opened);
        EXPECT_EQ(opener.Args(), c.handed + "\n");
    }
}

// The opener's own output never reaches the terminal; a target that did not open gets one
// line saying why.
TEST(ShellOpenTest, SaysInOneLineWhyATargetDidNotOpen) {
    TempFolder folder;
    testsupport::FakeXdgOpen opener(folder.File("bin"));
    const std::string page = "/opt/ombrelay/HELP/English/Ombrelay.htm";
    const struct {
        int exit;  // -1: no opener installed
        os::ShellOpenResult result;
        std::string line;
    } cases[] = {
        {0, os::ShellOpenResult::Opened, ""},
        {2, os::ShellOpenResult::Failed, "the file does not exist"},
        {3, os::ShellOpenResult::NothingAssociated,
         "no program to open it was found (is a browser installed?)"},
        {4, os::ShellOpenResult::Failed, "the program that opens it failed (exit 4)"},
        {-1, os::ShellOpenResult::NothingAssociated,
         "xdg-open cannot be started: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        if (c.exit < 0)
            opener.Remove();
        else
            opener.ExitWith(c.exit);
        os::ShellOpenResult result{};
        const std::string output = ErrorOutputOf(page, &result, folder);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(output, c.line.empty() ? "" : "xdg-open \"" + page + "\": " + c.line + "\n");
    }
}

}  // namespace
