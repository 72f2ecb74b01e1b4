// The flash jobs of the three shading stores against emulated scanners: what Get reads, in
// how many commands, and writes that keep the flash whole when the scanner fails at any
// of their commands, tears a write or vanishes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "imaging/shading_common.h"
#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "scsi/vendor_commands.h"
#include "unittests/imaging/shading_flash_fixture.h"

namespace {

using shadingtest::Bytes;
using shadingtest::ShadingFlashTest;

constexpr emu::Sense kHardwareError{0x04, 0x44, 0x00};

bool IsJobMessage(const std::string& text) {
    return text.find("shading data") != std::string::npos;
}

bool IsFlashCommand(const emu::JournalEntry& e) {
    return e.cdb.size() > 2 &&
           ((e.cdb[0] == 0xE0 && e.cdb[2] == 0x96) || (e.cdb[0] == 0xE1 && e.cdb[2] == 0xA9));
}

// Which commands of a job a failure is tried at.
enum class Tried {
    Every,
    // The commands of every step outside a loop, and of the first, second, a middle and the
    // last step of each loop. A step is a flash command with the probes sent before it; a
    // loop is a row of steps alike (the same commands, the same data types). Its start, its
    // first step after another, one inside and its end stand for the rest. The area of 40
    // and 41 moves in a thousand 256-byte reads, a whole area of 42 and 43 in three loops of
    // 96 pieces; a job tried at each of their commands would take many minutes under the
    // sanitizers.
    LoopEnds,
};

// The 1-based numbers of the commands to fail, in order, from a clean run's journal.
std::vector<uint32_t> CommandsToFail(const std::vector<emu::JournalEntry>& journal, Tried tried) {
    std::vector<uint32_t> out;
    if (tried == Tried::Every) {
        for (size_t i = 0; i < journal.size(); ++i) {
            out.push_back(static_cast<uint32_t>(i + 1));
        }
        return out;
    }
    // Steps as [begin, end) of the journal: up to and including each flash command.
    std::vector<std::pair<size_t, size_t>> steps;
    for (size_t i = 0, begin = 0; i < journal.size(); ++i) {
        if (IsFlashCommand(journal[i]) || i + 1 == journal.size()) {
            steps.emplace_back(begin, i + 1);
            begin = i + 1;
        }
    }
    auto shape = [&](const std::pair<size_t, size_t>& step) {
        std::vector<std::pair<int, int>> commands;
        for (size_t i = step.first; i < step.second; ++i) {
            const std::vector<uint8_t>& cdb = journal[i].cdb;
            commands.emplace_back(cdb.empty() ? -1 : cdb[0], cdb.size() > 2 ? cdb[2] : -1);
        }
        return commands;
    };
    for (size_t first = 0; first < steps.size();) {
        size_t end = first + 1;
        while (end < steps.size() && shape(steps[end]) == shape(steps[first])) {
            ++end;
        }
        const size_t length = end - first;
        size_t last = 0;
        for (size_t k : {size_t{0}, size_t{1}, length / 2, length - 1}) {
            if (k >= length || (k != 0 && k <= last)) {
                continue;
            }
            last = k;
            for (size_t i = steps[first + k].first; i < steps[first + k].second; ++i) {
                out.push_back(static_cast<uint32_t>(i + 1));
            }
        }
        first = end;
    }
    return out;
}

class ShadingFlashJobTest : public ShadingFlashTest {
protected:
    size_t FlashCommands(uint8_t opcode, uint8_t dataType) {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            n += e.cdb.size() > 2 && e.cdb[0] == opcode && e.cdb[2] == dataType;
        }
        return n;
    }

    // A 42 whose store has a changed user half encoded, ready to write; the area before.
    Bytes PrepareUserHalfWrite(CShadingDataR7572C& store) {
        AttachModel(42);
        store.Init(&context);
        EXPECT_EQ(store.LoadActiveShading(), 1);
        store.blocks[6].array[0][0] = 1;
        EXPECT_EQ(store.EncodeUserHalf(), 1);
        return Area(store.GetFlashAddress());
    }

    // Runs the write job once cleanly, then once per tried command with that command
    // failing: each run ends with the new area and 1, or the old area, 0 and one job message.
    void FailEachCommand(uint32_t address, size_t writes, const std::function<int()>& job,
                         Tried tried = Tried::Every) {
        const Bytes original = Area(address);
        Scanner().ClearJournal();
        ASSERT_EQ(job(), 1);
        const std::vector<emu::JournalEntry> journal = Scanner().Journal();
        ASSERT_EQ(Scanner().JournalDropped(), 0u);
        EXPECT_EQ(FlashCommands(0xE1, 0xA9), writes);
        const Bytes written = Area(address);
        ASSERT_NE(written, original);
        size_t flashCommands = 0;
        size_t failures = 0;
        for (uint32_t n : CommandsToFail(journal, tried)) {
            SCOPED_TRACE(n);
            flashCommands += IsFlashCommand(journal[n - 1]);
            SetArea(address, original);
            ok.texts.clear();
            Scanner().ClearJournal();
            Scanner().FailNthCommand(n, kHardwareError);
            const int result = job();
            Scanner().ClearFaults();
            const size_t messages = std::ranges::count_if(ok.texts, IsJobMessage);
            if (result) {
                EXPECT_EQ(Area(address), written);
                EXPECT_EQ(messages, 0u);
            } else {
                ++failures;
                EXPECT_EQ(Area(address), original);
                EXPECT_EQ(messages, 1u);
                ASSERT_FALSE(ok.texts.empty());
                EXPECT_TRUE(IsJobMessage(ok.texts.back())) << ok.texts.back();
            }
        }
        // Every flash command counts; the wake-up and the test-unit-ready probes before
        // each may fail unnoticed.
        EXPECT_EQ(failures, flashCommands);
    }
};

TEST_F(ShadingFlashJobTest, DefaultFamilyGetReadsTheFactoryHalfInOneCommand) {
    for (uint8_t model : {20, 38}) {
        SCOPED_TRACE(int{model});
        AttachModel(model);
        CShadingData store;
        store.Init(&context);
        ASSERT_EQ(store.GetShadingData(), 1);
        EXPECT_EQ(FlashCommands(0xE0, 0x96), 1u);
        const size_t pixels = UsesPixelWordLayout(model) ? CShadingData::kPixelWordPixels
                                                         : CShadingData::kSegmentPixels;
        for (int c = 0; c < 3; ++c) {
            for (size_t i = 0; i < pixels; ++i) {
                ASSERT_EQ(store.factory.front1.colour[c][i], emu::FlatShadingValue10(0, c, i)) << i;
                ASSERT_EQ(store.factory.back1.colour[c][i], emu::FlatShadingValue10(1, c, i)) << i;
                ASSERT_EQ(store.user.front1.colour[c][i], 1023);
            }
        }
        EXPECT_EQ(store.factory.front1.colour[0][pixels], 0);  // past the layout's pixels
        store.FreeBuffers();
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

TEST_F(ShadingFlashJobTest, R7542CGetReadsTheFactoryBlocksIn1024Commands) {
    AttachModel(41);
    CShadingDataR7542C store;
    store.Init(&context);
    ASSERT_EQ(store.GetShadingData(), 1);
    EXPECT_EQ(FlashCommands(0xE0, 0x96), 1024u);
    for (int b = 0; b < 2; ++b) {
        for (int c = 0; c < 3; ++c) {
            for (size_t i = 0; i < CShadingDataR7542C::PixelsOfBlock(b); ++i) {
                ASSERT_EQ(store.blocks[b].front.array[c][i], emu::FlatShadingValue10(0, c, i));
                ASSERT_EQ(store.blocks[b].back.array[c][i], emu::FlatShadingValue10(1, c, i));
                ASSERT_EQ(store.blocks[b + 2].front.array[c][i], 1023);
            }
        }
    }
    int v300 = 0, v600 = 0;
    ASSERT_EQ(store.ReadVersions(v300, v600), 1);
    const int version =
        store.IsOemModel() ? emu::kPartnerShadingVersion : emu::kFactoryShadingVersion;
    EXPECT_EQ(v300, version);
    EXPECT_EQ(v600, version);
    // The versions are the first two bytes of the factory front parameter areas.
    SetArea(store.GetFlashAddress() + 0xF400, {0x00, 0x07});
    SetArea(store.GetFlashAddress() + 0x1F400, {0x00, 0x08});
    ASSERT_EQ(store.ReadVersions(v300, v600), 1);
    EXPECT_EQ(v300, 7);
    EXPECT_EQ(v600, 8);
    Scanner().FailOpcode(0xE0, 2, kHardwareError);
    EXPECT_EQ(store.ReadVersions(v300, v600), 0);
}

TEST_F(ShadingFlashJobTest, R7572CGetReadsTheFactoryBlocksIn96Commands) {
    AttachModel(42);
    CShadingDataR7572C store;
    store.Init(&context);
    ASSERT_EQ(store.GetShadingData(), 1);
    EXPECT_EQ(FlashCommands(0xE0, 0x96), 96u);
    for (int b = 0; b < 6; ++b) {
        const auto kind = CShadingDataR7572C::KindOfBlock(b);
        const int colours = kind == CShadingDataR7572C::k600DpiGray ? 1 : 3;
        for (int c = 0; c < colours; ++c) {
            for (size_t i = 0; i < CShadingDataR7572C::PixelsOfKind(kind); ++i) {
                const int colour = colours == 1 ? 1 : c;
                ASSERT_EQ(store.blocks[b].array[c][i], emu::FlatShadingValue16(b % 2, colour, i));
                ASSERT_EQ(store.blocks[b + 6].array[c][i], 0xFFFF);
            }
        }
    }
}

TEST_F(ShadingFlashJobTest, AFailedReadEndsGetWithZero) {
    struct Case {
        uint8_t model;
        std::function<int()> get;
    };
    CShadingData base;
    CShadingDataR7542C r7542c;
    CShadingDataR7572C r7572c;
    for (const Case& c : {Case{20, [&] { return base.GetShadingData(); }},
                          Case{41, [&] { return r7542c.GetShadingData(); }},
                          Case{42, [&] { return r7572c.GetShadingData(); }}}) {
        SCOPED_TRACE(int{c.model});
        AttachModel(c.model);
        base.Init(&context);
        r7542c.Init(&context);
        r7572c.Init(&context);
        Scanner().FailOpcode(0xE0, c.model == 20 ? 1 : 3, kHardwareError);
        EXPECT_EQ(c.get(), 0);
        // The failed command stopped the read.
        EXPECT_EQ(FlashCommands(0xE0, 0x96), c.model == 20 ? 1u : 3u);
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

TEST_F(ShadingFlashJobTest, LoadActiveShadingFollowsTheShadingSource) {
    AttachModel(38);
    CShadingData store;
    store.Init(&context);
    store.debugFlag = 1;
    ok.texts.clear();
    // Source 0: the scanner applies the factory half, which the revision then starts from.
    ASSERT_EQ(store.LoadActiveShading(), 1);
    EXPECT_EQ(store.user.front1.colour[1][100], emu::FlatShadingValue10(0, 1, 100));
    ASSERT_GE(ok.texts.size(), 2u);
    EXPECT_EQ(ok.texts[0], "工場シェーディングの設定になっている");
    EXPECT_EQ(ok.texts[1].rfind("GetShadingData シェーディングデータVersion[", 0), 0u);
    ASSERT_EQ(WriteShadingSource(haId, targetId, 1), 1);
    ok.texts.clear();
    ASSERT_EQ(store.LoadActiveShading(), 1);
    EXPECT_EQ(store.user.front1.colour[1][100], 1023);
    EXPECT_EQ(ok.texts[0], "ユーザーシェーディングの設定になっている");
    store.FreeBuffers();
}

TEST_F(ShadingFlashJobTest, DefaultRevisionWritesTheUserHalfUnlessToldNot) {
    AttachModel(38);
    CShadingData store;
    store.Init(&context);
    ASSERT_EQ(store.LoadActiveShading(), 1);
    std::vector<int32_t> table(3 * CShadingData::kPixelWordPixels, 0);
    table[3 * 10] = 20;
    const Bytes before = Area(store.GetFlashAddress());
    ASSERT_EQ(store.ReviseByDifference(table, {}, 6144, 1, 1), 1);
    EXPECT_EQ(Area(store.GetFlashAddress()), before);
    ASSERT_EQ(store.ReviseByDifference(table, {}, 6144, 1, 0), 1);
    const Bytes after = Area(store.GetFlashAddress());
    // The user half is now the factory half it started from, but for pixel 10 of front
    // triple 1 (word 10 at 0x8000 of the half).
    const size_t half = CShadingData::kHalfSize;
    const size_t word = 0x8000 + 4 * 10;
    Bytes expected(before.begin(), before.begin() + half);
    EXPECT_NE(Bytes(after.begin() + half + word, after.begin() + half + word + 4),
              Bytes(expected.begin() + word, expected.begin() + word + 4));
    std::copy_n(after.begin() + half + word, 4, expected.begin() + word);
    EXPECT_EQ(Bytes(after.begin() + half, after.end()), expected);
    store.FreeWorkArrays();
}

TEST_F(ShadingFlashJobTest, SetFlashRomDataKeepsTheFlashWholeAtEveryFailingCommand) {
    AttachModel(38);
    CShadingData store;
    store.Init(&context);
    ASSERT_EQ(store.LoadActiveShading(), 1);
    store.user.front1.colour[0][5] = 77;
    FailEachCommand(store.GetFlashAddress(), 1, [&] { return store.SetFlashRomData(); });
    store.FreeWorkArrays();
}

TEST_F(ShadingFlashJobTest, WriteUserHalfKeepsTheFlashWholeAtEveryFailingCommand) {
    struct Case {
        uint8_t model;
        size_t writes;  // the user half in one command on 41, in 48 pieces on 42
        Tried tried;    // 41 reads the half before and after in 512 pieces each
    } cases[] = {{41, 1, Tried::LoopEnds}, {42, 48, Tried::Every}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.model});
        AttachModel(c.model);
        CShadingDataR7542C r7542c;
        CShadingDataR7572C r7572c;
        r7542c.Init(&context);
        r7572c.Init(&context);
        if (c.model == 41) {
            ASSERT_EQ(r7542c.LoadActiveShading(), 1);
            r7542c.blocks[3].back.array[2][4000] = 12;
            ASSERT_EQ(r7542c.EncodeUserHalf(), 1);
            FailEachCommand(
                r7542c.GetFlashAddress(), c.writes, [&] { return r7542c.WriteUserHalf(); },
                c.tried);
        } else {
            ASSERT_EQ(r7572c.LoadActiveShading(), 1);
            r7572c.blocks[11].array[0][5000] = 1234;
            ASSERT_EQ(r7572c.EncodeUserHalf(), 1);
            FailEachCommand(
                r7572c.GetFlashAddress(), c.writes, [&] { return r7572c.WriteUserHalf(); },
                c.tried);
        }
        r7542c.FreeBuffers();
        r7572c.FreeBuffers();
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

// A torn piece of the user half's write: the old content goes back and the message says so.
TEST_F(ShadingFlashJobTest, ATornWriteIsWrittenBack) {
    CShadingDataR7572C store;
    const Bytes original = PrepareUserHalfWrite(store);
    // The tenth piece breaks off after 100 bytes.
    Scanner().Inspect([](emu::ScannerState& s) {
        s.flash.AddFault(emu::FlashFault{10, emu::FlashResult::Torn, 100});
        return 0;
    });
    EXPECT_EQ(store.WriteUserHalf(), 0);
    EXPECT_EQ(Area(store.GetFlashAddress()), original);
    ASSERT_FALSE(ok.texts.empty());
    EXPECT_NE(ok.texts.back().find("written back"), std::string::npos) << ok.texts.back();
    store.FreeBuffers();
}

// A link that leads nowhere at the first backup name is passed over, not written through.
TEST_F(ShadingFlashJobTest, AVanishedScannerLeavesARawBackupOfTheOldContent) {
    CShadingDataR7572C store;
    const Bytes original = PrepareUserHalfWrite(store);
    const std::string dangling = folder.File("ombrelay/ScanLog/ShadingBackup0000.csv");
    std::filesystem::create_directories(folder.File("ombrelay/ScanLog"));
    ::chmod(folder.File("ombrelay").c_str(), 0700);
    ::chmod(folder.File("ombrelay/ScanLog").c_str(), 0700);
    std::filesystem::create_symlink(folder.File("nowhere"), dangling);
    // Gone after the third piece of the write: every command fails from the fourth on.
    Scanner().ClearJournal();
    ASSERT_EQ(store.WriteUserHalf(), 1);
    uint32_t skip = 0;
    for (size_t pieces = 0; const emu::JournalEntry& e : Scanner().Journal()) {
        if (e.cdb[0] == 0xE1 && ++pieces == 4) {
            break;
        }
        ++skip;
    }
    SetArea(store.GetFlashAddress(), original);
    Scanner().AddFault(emu::Fault{std::nullopt, skip, 0, kHardwareError});
    EXPECT_EQ(store.WriteUserHalf(), 0);
    ASSERT_FALSE(ok.texts.empty());
    const std::string& message = ok.texts.back();
    const std::string path = folder.File("ombrelay/ScanLog/ShadingBackup0001.csv");
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_FALSE(std::filesystem::exists(folder.File("nowhere")));
    // Six columns, one per block of the user half; line 1 holds each block's first byte.
    const std::string csv = folder.Read("ombrelay/ScanLog/ShadingBackup0001.csv");
    std::string first;
    for (int b = 0; b < 6; ++b) {
        first +=
            (b ? "," : "") + std::to_string(original[CShadingDataR7572C::kHalfSize + b * 0x10000]);
    }
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), first);
    EXPECT_EQ(std::ranges::count(csv, '\n'), 65536);
    store.FreeBuffers();
}

// The text of a CSV with field (row, column) of it set to `value`.
std::string EditCsv(const std::string& text, size_t row, size_t column, int value) {
    size_t start = 0;
    for (size_t r = 0; r < row; ++r) {
        start = text.find("\r\n", start) + 2;
    }
    for (size_t c = 0; c < column; ++c) {
        start = text.find(',', start) + 1;
    }
    const size_t end = text.find_first_of(",\r", start);
    return text.substr(0, start) + std::to_string(value) + text.substr(end);
}

// The writes of 40 and 41 read what they overwrite, and read back what they wrote, in the
// family's 256-byte read piece (the scanner takes no other), and write in one command.
TEST_F(ShadingFlashJobTest, R7542CWritesReadIn256BytePiecesAndWriteInOneCommand) {
    AttachModel(41);
    CShadingDataR7542C store;
    store.Init(&context);
    const std::string path = folder.File("put.csv");
    ASSERT_EQ(store.SaveDeviceShadingToCsv(path), 1);
    const std::string csv = folder.Read("put.csv");
    ASSERT_EQ(store.LoadActiveShading(), 1);
    store.blocks[2].front.array[0][7] = 9;
    ASSERT_EQ(store.EncodeUserHalf(), 1);
    const struct {
        const char* name;
        std::function<int()> job;
        size_t reads;  // before and after
        uint32_t written;  // the length of the one write
    } cases[] = {
        {"user half", [&] { return store.WriteUserHalf(); }, 512 + 512, 0x20000},
        {"Put of the user half",
         [&] {
             folder.Write("put.csv", EditCsv(csv, 5, 2, 17));
             return store.WriteCsvShadingToDevice(path);
         },
         1024 + 512, 0x20000},
        {"Put of the whole area",
         [&] {
             folder.Write("put.csv", EditCsv(EditCsv(csv, 5, 2, 18), 5, 0, 18));
             return store.WriteCsvShadingToDevice(path);
         },
         1024 + 1024, 0x40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner().ClearJournal();
        ASSERT_EQ(c.job(), 1);
        ASSERT_EQ(Scanner().JournalDropped(), 0u);
        EXPECT_EQ(FlashCommands(0xE0, 0x96), c.reads);
        EXPECT_EQ(FlashCommands(0xE1, 0xA9), 1u);
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (IsFlashCommand(e)) {
                EXPECT_EQ(emu::GetBe24(e.cdb, 6), e.cdb[0] == 0xE0 ? 256u : c.written);
            }
        }
    }
    store.FreeBuffers();
}

// Put of each family at each failing command, writing the user half alone and, with a
// changed factory half that the user lets through, the whole area.
TEST_F(ShadingFlashJobTest, PutKeepsTheFlashWholeAtEveryFailingCommand) {
    struct Case {
        uint8_t model;
        bool factoryToo;
        size_t writes;
        Tried tried;
    } cases[] = {
        {20, false, 1, Tried::Every},    {20, true, 1, Tried::Every},
        {41, false, 1, Tried::LoopEnds}, {41, true, 1, Tried::LoopEnds},
        {42, false, 48, Tried::Every},   {42, true, 96, Tried::LoopEnds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.model} << (c.factoryToo ? " whole" : " user"));
        AttachModel(c.model);
        CShadingData base;
        CShadingDataR7542C r7542c;
        CShadingDataR7572C r7572c;
        base.Init(&context);
        r7542c.Init(&context);
        r7572c.Init(&context);
        auto get = [&](const std::string& path) {
            return c.model == 20   ? base.SaveDeviceShadingToCsv(path)
                   : c.model == 41 ? r7542c.SaveDeviceShadingToCsv(path)
                                   : r7572c.SaveDeviceShadingToCsv(path);
        };
        // The value form on 42: half the fields of its raw form to read in each run. The
        // raw form on 41: one column per block, the user 300 dpi block third.
        r7572c.rawFlag = 0;
        const std::string path = folder.File("put.csv");
        ASSERT_EQ(get(path), 1);
        // The user front quarter; block 2; block 9.
        const size_t userColumn = c.model == 20 ? 2 : c.model == 41 ? 2 : 24;
        std::string text = EditCsv(folder.Read("put.csv"), 3, userColumn, 99);
        if (c.factoryToo) {
            text = EditCsv(text, 3, 0, 99);
        }
        folder.Write("put.csv", text);
        FailEachCommand(
            ShadingFlashAddress(c.model), c.writes,
            [&] {
                return c.model == 20   ? base.WriteCsvShadingToDevice(path)
                       : c.model == 41 ? r7542c.WriteCsvShadingToDevice(path)
                                       : r7572c.WriteCsvShadingToDevice(path);
            },
            c.tried);
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

TEST_F(ShadingFlashJobTest, PutAfterATornWriteOrAVanishedScanner) {
    AttachModel(41);
    CShadingDataR7542C store;
    store.Init(&context);
    const std::string path = folder.File("put.csv");
    ASSERT_EQ(store.SaveDeviceShadingToCsv(path), 1);
    const std::string userEdit = EditCsv(folder.Read("put.csv"), 0, 2, 1);
    const uint32_t address = store.GetFlashAddress();
    const Bytes original = Area(address);
    // The write breaks off: the old content is written back in one command as well. The
    // whole area's write breaks off in the user half, after the factory half has landed.
    const struct {
        const char* name;
        std::string csv;
        uint32_t tornAfter;
        uint32_t written;  // the length of the write and of the write back
    } torn[] = {
        {"user half", userEdit, 100, 0x20000},
        {"whole area", EditCsv(userEdit, 0, 0, 1), 0x30000, 0x40000},
    };
    for (const auto& c : torn) {
        SCOPED_TRACE(c.name);
        folder.Write("put.csv", c.csv);
        Scanner().ClearJournal();
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.flash.AddFault(emu::FlashFault{1, emu::FlashResult::Torn, c.tornAfter});
            return 0;
        });
        EXPECT_EQ(store.WriteCsvShadingToDevice(path), 0);
        EXPECT_EQ(Area(address), original);
        ASSERT_FALSE(ok.texts.empty());
        EXPECT_NE(ok.texts.back().find("written back"), std::string::npos) << ok.texts.back();
        std::vector<uint32_t> writes;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == 0xE1 && e.cdb[2] == 0xA9) {
                writes.push_back(emu::GetBe24(e.cdb, 6));
            }
        }
        EXPECT_EQ(writes, (std::vector<uint32_t>{c.written, c.written}));
    }
    // Gone after the write: the old user half is saved and named.
    folder.Write("put.csv", userEdit);
    Scanner().ClearJournal();
    ASSERT_EQ(store.WriteCsvShadingToDevice(path), 1);
    size_t skip = 0;
    for (const emu::JournalEntry& e : Scanner().Journal()) {
        ++skip;
        if (e.cdb[0] == 0xE1 && e.cdb[2] == 0xA9) {
            break;
        }
    }
    SetArea(address, original);
    Scanner().AddFault(emu::Fault{std::nullopt, static_cast<uint32_t>(skip), 0, kHardwareError});
    EXPECT_EQ(store.WriteCsvShadingToDevice(path), 0);
    ASSERT_FALSE(ok.texts.empty());
    EXPECT_NE(ok.texts.back().find(folder.File("ombrelay/ScanLog/ShadingBackup")),
              std::string::npos)
        << ok.texts.back();
    store.FreeBuffers();
}

// The read jobs fail whenever one of their flash reads does: 0, one box (the command's),
// no file, the flash untouched. The wake-up and test-unit-ready probes may fail unnoticed.
TEST_F(ShadingFlashJobTest, ReadJobsEndAtEveryFailingCommand) {
    struct Case {
        uint8_t model;
        Tried tried;
    } cases[] = {{20, Tried::Every}, {41, Tried::LoopEnds}, {42, Tried::Every}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.model});
        AttachModel(c.model);
        CShadingData base;
        CShadingDataR7542C r7542c;
        CShadingDataR7572C r7572c;
        base.Init(&context);
        r7542c.Init(&context);
        r7572c.Init(&context);
        const std::string path = folder.File("get.csv");
        // Get with its file on the default family, whose area is read in one command; the
        // block families' Get both alone and with the file on 41.
        std::vector<std::function<int()>> jobs;
        if (c.model == 20) {
            jobs = {[&] { return base.LoadActiveShading(); },
                    [&] { return base.SaveDeviceShadingToCsv(path); }};
        } else if (c.model == 41) {
            jobs = {[&] { return r7542c.LoadActiveShading(); },
                    [&] { return r7542c.GetShadingData(); },
                    [&] { return r7542c.SaveDeviceShadingToCsv(path); }};
        } else {
            jobs = {[&] { return r7572c.LoadActiveShading(); },
                    [&] { return r7572c.GetShadingData(); }};
        }
        const Bytes original = Area(ShadingFlashAddress(c.model));
        for (size_t j = 0; j < jobs.size(); ++j) {
            SCOPED_TRACE(j);
            Scanner().ClearJournal();
            ASSERT_EQ(jobs[j](), 1);
            const std::vector<emu::JournalEntry> journal = Scanner().Journal();
            ASSERT_EQ(Scanner().JournalDropped(), 0u);
            size_t reads = 0;  // the area's and the source's
            size_t failures = 0;
            for (uint32_t n : CommandsToFail(journal, c.tried)) {
                SCOPED_TRACE(n);
                reads += journal[n - 1].cdb[0] == 0xE0;
                std::filesystem::remove(path);
                ok.texts.clear();
                Scanner().FailNthCommand(n, kHardwareError);
                const int result = jobs[j]();
                Scanner().ClearFaults();
                if (!result) {
                    ++failures;
                    EXPECT_EQ(ok.texts.size(), 1u);
                    EXPECT_FALSE(std::filesystem::exists(path));
                }
            }
            EXPECT_EQ(failures, reads);
            EXPECT_EQ(Area(ShadingFlashAddress(c.model)), original);
        }
        base.FreeBuffers();
        r7542c.FreeBuffers();
        r7572c.FreeBuffers();
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

}  // namespace
