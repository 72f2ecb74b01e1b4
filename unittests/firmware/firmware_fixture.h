// Shared pieces of the firmware image tests: a fixture with private folders, an owner
// window and the scripted box presenter; image builders; a writer of S-record lines.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/firmware_downloader.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "unittests/os/temp_folder.h"
#include "unittests/support/child_start.h"

extern char** environ;

namespace fwtest {

using Bytes = std::vector<uint8_t>;

inline constexpr unsigned kWarning = ui::MB_OK | ui::MB_ICONWARNING;

// A 2 MB image of 0xFF with texts placed at offsets.
inline Bytes Blank(size_t size = kFirmwareImageSize) {
    return Bytes(size, 0xFF);
}
inline void Put(Bytes& image, size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), image.begin() + static_cast<long>(at));
}
// Texts by offset, for the tables of cases.
using Texts = std::vector<std::pair<size_t, std::string>>;
inline Bytes ImageWith(const Texts& texts) {
    Bytes image = Blank();
    for (const auto& [at, text] : texts)
        Put(image, at, text);
    return image;
}

// One S-record line with its checksum and CR LF; the type picks the address length.
inline std::string Record(char type, uint32_t address, const uint8_t* data, size_t count) {
    const unsigned addressBytes = (type == '2' || type == '8')   ? 3
                                  : (type == '3' || type == '7') ? 4
                                                                 : 2;
    std::string line = "S";
    line += type;
    char hex[3];
    unsigned length = static_cast<unsigned>(addressBytes + count + 1);
    unsigned sum = length;
    std::snprintf(hex, sizeof hex, "%02X", length);
    line += hex;
    for (unsigned i = addressBytes; i-- > 0;) {
        uint8_t b = static_cast<uint8_t>(address >> (8 * i));
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    for (size_t i = 0; i < count; ++i) {
        sum += data[i];
        std::snprintf(hex, sizeof hex, "%02X", data[i]);
        line += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t>(~sum));
    return line + hex + "\r\n";
}
inline std::string Record(char type, uint32_t address, std::string_view data = {}) {
    return Record(type, address, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// S3 records of the image's 32-byte rows that hold anything but 0xFF, up to and
// including `last`, and an S7 end.
inline std::string SparseSRecords(const Bytes& image, size_t last) {
    std::string text = Record('0', 0, "test");
    for (size_t at = 0; at <= last; at += 32) {
        size_t count = std::min<size_t>(32, last + 1 - at);
        bool blank = at + count - 1 != last;
        for (size_t i = 0; blank && i < count; ++i)
            blank = image[at + i] == 0xFF;
        if (!blank)
            text += Record('3', static_cast<uint32_t>(at), image.data() + at, count);
    }
    return text + Record('7', 0);
}

inline unsigned SumOf(const Bytes& image, size_t from, size_t to) {
    unsigned sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += image[i];
    return sum;
}

// A whole image of boot and main area, each naming the model with its version and
// closed by its sum.
inline Bytes TwoAreaImage(std::string_view model, std::string_view bootVersion,
                          std::string_view mainVersion) {
    Bytes image = Blank(0xC0000);
    image[0] = 0x00;
    Put(image, 0x100, model);
    Put(image, 0x200, "VERSION = " + std::string(bootVersion));
    for (size_t at = 0x1005; at < 0xC0000; at += 0x777)
        image[at] = static_cast<uint8_t>(at);
    Put(image, 0x30000, model);
    Put(image, 0x30100, "VERSION = " + std::string(mainVersion));
    image[0x1FFFF] = static_cast<uint8_t>(-SumOf(image, 0, 0x1FFFF));
    image[0xBFFFF] = static_cast<uint8_t>(SumOf(image, 0, 0xBFFFF) + 0xFF);
    return image;
}
inline Bytes Lumifold142Image() {
    return TwoAreaImage("Lumifold 142", "3.00", "3.00");
}

// One lane of a two-file raw image: the even (0) or the odd (1) bytes.
inline std::string RawLane(const Bytes& image, size_t first) {
    std::string out;
    for (size_t i = first; i < image.size(); i += 2)
        out += static_cast<char>(image[i]);
    return out;
}

// Runs a program with an argument vector; its exit code, or -1.
inline int Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, testsupport::ChildSpawnAttributes().get(), argv.data(),
                     environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Private folders for the settings file, the work folder and documents; an owner window
// with the file name control; every box must be expected.
class FirmwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.File("windows"));
        std::filesystem::create_directories(folder.File("state"));
        std::filesystem::create_directories(folder.File("documents"));
        ::chmod(folder.path().c_str(), 0700);
        std::string error;
        ASSERT_TRUE(
            ui::UseScriptForTest("191 DIALOG 0, 0, 200, 60\nCAPTION \"Download\"\nBEGIN\n"
                                 "  LTEXT \"\", 1008, 5, 5, 150, 8\nEND\n",
                                 error))
            << error;
        owner = std::make_unique<ui::Dialog>(191);
        loader.owner = owner.get();
    }
    void TearDown() override {
        std::string error;
        ui::UseScriptForTest({}, error);
    }

    // Writes a file into the test folder and loads it.
    int Load(const std::string& name, std::string_view bytes) {
        folder.Write(name, std::string(bytes));
        return loader.LoadFile(folder.File(name).c_str());
    }
    int Load(const std::string& name, const Bytes& bytes) {
        return Load(name,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::string Ini() const { return folder.File("windows") + "/BRASKO.INI"; }

    TempFolder folder;
    ScopedEnv windowsFolder{"OMBRELAY_WINDOWS_FOLDER", folder.File("windows")};
    ScopedEnv stateFolder{"XDG_STATE_HOME", folder.File("state")};
    ScopedEnv documentsFolder{"XDG_DOCUMENTS_DIR", folder.File("documents")};
    ui::headless::TestDriver driver;
    std::unique_ptr<ui::Dialog> owner;
    CFirmwareDownloader loader;
};

}  // namespace fwtest
