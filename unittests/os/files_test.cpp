/*
 * Checks the platform's OS helpers through their public calls: printf-style formatting, turning
 * line ends into CR LF, writing and appending text files, finding the standard folders from
 * environment variables, creating a private folder, and reading bytes through the shared file
 * interface of disk and memory files. Each test works inside its own TempFolder, and environment
 * variables are set through ScopedEnv.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/format.h"
#include "platform/os/text_file.h"
#include "unittests/os/temp_folder.h"

namespace {

TEST(FormatTest, FormatsShortAndLongTexts) {
    // %04d pads 7 to "0007" and %0.1f gives "24.8"; the second check shows a 1002-character result
    // comes back whole, not cut short.
    EXPECT_EQ(os::Format("%s %04d %0.1f", "SH", 7, 24.8), "SH 0007 24.8");
    std::string longText(1000, 'x');
    EXPECT_EQ(os::Format("[%s]", longText.c_str()), "[" + longText + "]");
}

TEST(TextFileTest, LineEndsBecomeCrLf) {
    // A lone LF gains a CR, an existing CR LF is not doubled, and text without a line end stays as
    // it is.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"no end", "no end"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::ToCrLf(c.text), c.expected);
    }
    // The second argument is the last character of the previous piece. Because it was CR, the
    // leading LF already completes a pair and gets no CR of its own.
    EXPECT_EQ(os::ToCrLf("\nx", '\r'), "\nx");  // CR written in the previous piece
}

TEST(TextFileTest, OverwriteReplacesAppendAdds) {
    TempFolder folder;
    std::string path = folder.File("ScannerErr.log");
    ASSERT_TRUE(os::WriteTextFile(path, "first\n"));
    ASSERT_EQ(os::AppendTextFile(path, "second\n"), os::AppendResult::Written);
    EXPECT_EQ(folder.Read("ScannerErr.log"), "first\r\nsecond\r\n");
    // Opening a writer on an existing path replaces the old content, as the next read shows.
    os::TextFileWriter writer(path);
    // The CR ending this piece and the LF starting the next Printf become one CR LF across the two
    // calls, not CR CR LF.
    writer.Write("third\r");
    writer.Printf("\n%d\n", 4);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(folder.Read("ScannerErr.log"), "third\r\n4\r\n");
    ASSERT_EQ(os::AppendTextFile(path, "new\n"), os::AppendResult::Written);
    EXPECT_EQ(folder.Read("ScannerErr.log"), "third\r\n4\r\nnew\r\n");
    std::string error;
    // A path inside a folder that does not exist makes the write fail and fills the error text.
    EXPECT_FALSE(os::WriteTextFile(folder.File("no/such/file"), "x", &error));
    EXPECT_FALSE(error.empty());
}

TEST(FoldersTest, EnvironmentOverridesEveryFolder) {
    TempFolder folder;
    ScopedEnv program("OMBRELAY_PROGRAM_FOLDER", folder.File("prog/"));
    ScopedEnv temp("TMPDIR", folder.File("tmp"));
    ScopedEnv config("XDG_CONFIG_HOME", folder.File("config"));
    ScopedEnv windows("OMBRELAY_WINDOWS_FOLDER", folder.File("win"));
    ScopedEnv documents("XDG_DOCUMENTS_DIR", folder.File("docs"));
    // The trailing slash given in OMBRELAY_PROGRAM_FOLDER is dropped from the folder.
    EXPECT_EQ(os::GetProgramFolder(), folder.File("prog"));
    // rfind from position 0 returning 0 is a prefix test: the program path lies inside the program
    // folder.
    EXPECT_EQ(os::GetProgramPath().rfind(folder.File("prog/"), 0), 0u);
    EXPECT_EQ(os::GetTempFolder(), folder.File("tmp"));
    // Only the config folder gains an "ombrelay" subfolder; the other variables are used as given.
    EXPECT_EQ(os::GetConfigFolder(), folder.File("config/ombrelay"));
    EXPECT_EQ(os::GetWindowsFolder(), folder.File("win"));
    EXPECT_EQ(os::GetDocumentsFolder(), folder.File("docs"));
}

TEST(FoldersTest, DocumentsFromUserDirsAndDefaults) {
    TempFolder folder;
    ScopedEnv home("HOME", folder.path());
    ScopedEnv config("XDG_CONFIG_HOME", folder.File("config"));
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("OMBRELAY_WINDOWS_FOLDER");
    // With the documents variable unset and no user-dirs file, documents default to
    // $HOME/Documents and the windows folder to a subfolder of the config folder.
    EXPECT_EQ(os::GetDocumentsFolder(), folder.File("Documents"));
    EXPECT_EQ(os::GetWindowsFolder(), folder.File("config/ombrelay/windows"));
    ASSERT_TRUE(os::CreateFolders(folder.File("config")));
    // The user-dirs file in the config folder is read: the comment line is skipped and $HOME is
    // replaced by the home folder.
    folder.Write("config/user-dirs.dirs", "# made by xdg\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(os::GetDocumentsFolder(), folder.File("Dokumente"));
}

TEST(FoldersTest, PrivateFolderRefusesSymlinksAndOpenModes) {
    TempFolder folder;
    ASSERT_TRUE(os::EnsurePrivateFolder(folder.File("mine")));
    ASSERT_EQ(mkdir(folder.File("open").c_str(), 0777), 0);
    // chmod is repeated because the umask can strip bits from the mode passed to mkdir.
    chmod(folder.File("open").c_str(), 0777);
    ASSERT_EQ(symlink(folder.File("mine").c_str(), folder.File("link").c_str()), 0);
    std::string error;
    // A folder open to everyone is refused and not narrowed, and a symlink is refused even when it
    // points to a private folder.
    EXPECT_FALSE(os::EnsurePrivateFolder(folder.File("open"), &error));
    EXPECT_NE(error.find("open to other users"), std::string::npos);
    EXPECT_FALSE(os::EnsurePrivateFolder(folder.File("link"), &error));
}

TEST(FileTest, DiskAndMemoryFilesReadWriteAndSeek) {
    TempFolder folder;
    os::DiskFile disk;
    ASSERT_TRUE(disk.Open(folder.File("data.bin"), os::DiskFile::Mode::CreateWrite));
    ASSERT_TRUE(disk.Write("abcdef", 6));
    disk.Close();
    ASSERT_TRUE(disk.Open(folder.File("data.bin"), os::DiskFile::Mode::Read));
    os::MemoryFile memory("abcdef");
    // Both files run the same steps through the base interface. Reading 4 bytes moves to position
    // 4, the seek back by 2 returns 2, the next read returns "cdef" and reaches 6, and the last
    // read returns 0 at the end.
    for (os::File* file : {static_cast<os::File*>(&disk), static_cast<os::File*>(&memory)}) {
        char buffer[4] = {};
        EXPECT_EQ(file->Read(buffer, 4), 4);
        EXPECT_EQ(file->Seek(-2, os::File::Origin::Current), 2);
        EXPECT_EQ(file->Read(buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "cdef");
        EXPECT_EQ(file->Read(buffer, 4), 0);
    }
    os::DiskFile missing;
    EXPECT_FALSE(missing.Open(folder.File("none"), os::DiskFile::Mode::Read));
    // A failed Open leaves a readable error text.
    EXPECT_FALSE(missing.ErrorText().empty());
}

}  // namespace
