// The CSV side of the three shading stores against emulated scanners: the file dialog's
// proposals, Get in both forms, Put's refusals and its factory-half rule, the conversions,
// each form as Python's csv module reads it, and saves that are killed, meet a full disk
// or a link, and a FIFO in place of a file read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>

#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "scsi/debug_settings.h"
#include "unittests/imaging/shading_flash_fixture.h"
#include "unittests/os/child_process.h"
#include "unittests/support/file_faults.h"

namespace {

using shadingtest::Bytes;

// The test's own reading and writing of the files: plain decimal fields, CR LF ends. They
// run over tables of 65536 rows, so they take the characters as they come.
std::vector<std::vector<int>> ParseCsv(const std::string& text) {
    // Splits the text at each '\n' and drops a '\r' just before it, so "1,2\r\n3" gives
    // {{1,2},{3}}. A text ending in "\r\n" adds no empty last row, but an empty line inside gives
    // an empty row. A field that is not a decimal leaves from_chars' value at 0 and its pointer
    // unmoved, so the row gets a 0 and stops there.
    std::vector<std::vector<int>> rows;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const char* lineEnd = std::find(at, end, '\n');
        const char* fieldsEnd = lineEnd > at && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        std::vector<int> row;
        while (at < fieldsEnd) {
            int value = 0;
            at = std::from_chars(at, fieldsEnd, value).ptr;
            row.push_back(value);
            // Any character other than a comma ends the row; the rest of the line is skipped by
            // the jump past lineEnd below.
            if (at == fieldsEnd || *at != ',') {
                break;
            }
            ++at;
        }
        rows.push_back(std::move(row));
        // Steps over the '\n'. A last line without one has lineEnd == end, so the loop ends there.
        at = lineEnd + (lineEnd < end ? 1 : 0);
    }
    return rows;
}

// The inverse of ParseCsv: decimal fields joined by commas, and "\r\n" after every row, the last
// one included.
std::string FormatCsv(const std::vector<std::vector<int>>& rows) {
    std::string text;
    // Sixteen characters hold any int, since "-2147483648" is eleven, so to_chars cannot run out
    // of room here.
    char digits[16];
    for (const auto& row : rows) {
        for (size_t j = 0; j < row.size(); ++j) {
            if (j != 0) {
                text += ',';
            }
            text.append(digits, std::to_chars(digits, digits + sizeof digits, row[j]).ptr);
        }
        text += "\r\n";
    }
    return text;
}

// Boxes answered from the queue (OK when empty), file dialogs from their own queue.
class CsvScript : public shadingtest::OkScript {
public:
    // Every request is recorded, even one met by an empty queue. An empty queue answers like
    // Cancel. A queued "" is consumed and copied into path before false is returned.
    bool OnFileDialog(const ui::FileDialogRequest& request, std::string& path) override {
        requests.push_back(request);
        if (paths.empty()) {
            return false;
        }
        path = paths.front();
        paths.pop_front();
        return !path.empty();
    }
    std::vector<ui::FileDialogRequest> requests;
    std::deque<std::string> paths;  // "" cancels
};

// One family's store behind the operations the tests use.
struct Store {
    // Each operation is a lambda bound by reference to one of the fixture's stores, so a Store is
    // valid only while that fixture member lives.
    std::function<void(CScannerContext*)> init;
    std::function<void(int)> setRaw;
    std::function<int(const std::string&)> get, put;
    std::function<int()> toValue, toRaw;
    std::function<int(std::string&, int)> select;
    size_t valueRows, valueColumns, rawColumns;
    // Not set by MakeStore; Use fills it in from the model after binding.
    uint32_t address;
};

// Binds a family's store to the common operations. valueColumns is passed in per family, and the
// raw form's column count comes from the image size.
template <class T>
Store MakeStore(T& store, size_t valueColumns) {
    Store s;
    s.init = [&store](CScannerContext* context) { store.Init(context); };
    s.setRaw = [&store](int raw) { store.rawFlag = raw; };
    s.get = [&store](const std::string& path) { return store.SaveDeviceShadingToCsv(path); };
    s.put = [&store](const std::string& path) { return store.WriteCsvShadingToDevice(path); };
    s.toValue = [&store] { return store.ConvertRawCsvToValueCsv(); };
    s.toRaw = [&store] { return store.ConvertValueCsvToRawCsv(); };
    s.select = [&store](std::string& path, int open) { return store.SelectCsvFile(path, open); };
    s.valueRows = T::kValueCsvRows;
    s.valueColumns = valueColumns;
    // The raw form has one column per 64 KiB block of the image and 65536 rows, so row r, column k
    // is byte k*0x10000 + r.
    s.rawColumns = T::kImageSize / 0x10000;
    return s;
}

class ShadingCsvTest : public shadingtest::ShadingFlashTest {
protected:
    void SetUp() override {
        ShadingFlashTest::SetUp();
        // Set after the base SetUp so that this script, not the base fixture's, answers boxes and
        // file dialogs.
        ui::SetBackend(&csvBackend);
    }
    // Attaches the model and binds its family's store.
    Store& Use(uint8_t model) {
        // Closes an earlier emulated scanner before AttachModel so that each Use starts from a
        // fresh one.
        if (attached_) {
            testsupport::CloseEmulated();
            attached_ = false;
        }
        AttachModel(model);
        // The value column counts match the limits used in the Get test: 24+4 = 28 for the default
        // family, 32+8 = 40 for R7542C, 40+12 = 52 for R7572C.
        switch (ShadingFamilyOf(model)) {
            case ShadingFamily::Default:
                store = MakeStore(base, 28);
                break;
            case ShadingFamily::R7542C:
                store = MakeStore(r7542c, 40);
                break;
            case ShadingFamily::R7572C:
                store = MakeStore(r7572c, 52);
                break;
        }
        // Init runs on the freshly bound store with the context AttachModel set up, before any Get
        // or Put.
        store.init(&context);
        store.address = ShadingFlashAddress(model);
        // Drops box texts left by attaching, so each case counts only its own messages.
        script.texts.clear();
        return store;
    }
    std::string Path(const std::string& name) const { return folder.File(name); }
    // The flash's own record of writes since the last ClearWrites.
    std::vector<emu::FlashWrite> Writes() {
        return Scanner().Inspect(
            [](const emu::ScannerState& st) { return st.flash.Journal().Entries(); });
    }
    void ClearWrites() {
        // Inspect's callback must return a value, hence the unused 0.
        Scanner().Inspect([](emu::ScannerState& st) {
            st.flash.ClearJournal();
            return 0;
        });
    }
    size_t FlashWrites() { return Writes().size(); }
    // Python's csv module on the file: its rows, fields, value ranges and CR LF ends.
    void CheckWithPython(const std::string& path, size_t rows, const std::string& limits) {
        // Paths are single-quoted for the shell and limits is passed as one unquoted word.
        // std::system returns nonzero on any script failure or a missing interpreter, and the test
        // fails on either.
        const std::string cmd = os::Format("python3 '%s' '%s' %zu %s", OMBRELAY_SHADING_CSV_CHECK,
                                           path.c_str(), rows, limits.c_str());
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    CsvScript script;
    ui::headless::HeadlessBackend csvBackend{&script};
    CShadingData base;
    CShadingDataR7542C r7542c;
    CShadingDataR7572C r7572c;
    Store store;
};

// Covers each proposal case. After SH0041 a save proposes SH0042 and an open keeps SH0041. SH9999
// wraps to SH0000. A name outside the SHnnnn pattern proposes SH0001 for a save and SH0000 for an
// open. A stored folder that does not exist, or no key at all, falls back to ombrelay/ScanLog/.
TEST_F(ShadingCsvTest, SelectCsvFileProposesTheNextNumber) {
    std::filesystem::create_directories(Path("data"));
    const std::string data = Path("data/");
    const std::string scanLog = Path("ombrelay/ScanLog/");
    struct Case {
        std::string stored;
        int open;
        std::string folder, name;
    } cases[] = {
        {data + "SH0041.csv", 0, data, "SH0042.csv"},
        {data + "SH0041.csv", 1, data, "SH0041.csv"},
        {data + "SH9999.csv", 0, data, "SH0000.csv"},
        {data + "data.csv", 0, data, "SH0001.csv"},
        {data + "data.csv", 1, data, "SH0000.csv"},
        {Path("missing/SH0041.csv"), 0, scanLog, "SH0000.csv"},
        {"", 1, scanLog, "SH0000.csv"},
    };
    const std::string ini = GetKpTremIniPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + (c.open ? " open" : " save"));
        // Reattaches for every case so that each proposal is built from that case's kpTrem.ini
        // alone.
        Use(20);
        folder.Write("kpTrem.ini",
                     c.stored.empty() ? "" : "[Setup]\r\nShadingDataPath=" + c.stored + "\r\n");
        script.requests.clear();
        std::string chosen = "untouched";
        // One queued "" makes the single dialog a Cancel. The checks below show Cancel touches
        // neither the caller's string nor the stored key.
        script.paths = {""};
        EXPECT_EQ(store.select(chosen, c.open), 0);  // Cancel leaves path and key alone
        EXPECT_EQ(chosen, "untouched");
        EXPECT_EQ(os::GetPrivateProfileString("Setup", "ShadingDataPath", "", ini.c_str()),
                  c.stored);
        ASSERT_EQ(script.requests.size(), 1u);
        const ui::FileDialogRequest& request = script.requests[0];
        EXPECT_EQ(request.open, c.open != 0);
        EXPECT_EQ(request.folder, c.folder);
        EXPECT_EQ(request.fileName, c.name);
        EXPECT_EQ(request.filter, "Csv file (*.csv)|*.csv||");
        EXPECT_EQ(request.defaultExtension, "csv");
    }
    // OK stores the choice, which the next proposal follows.
    script.paths = {data + "SH0007.csv", ""};
    std::string chosen;
    ASSERT_EQ(store.select(chosen, 0), 1);
    EXPECT_EQ(chosen, data + "SH0007.csv");
    EXPECT_EQ(os::GetPrivateProfileString("Setup", "ShadingDataPath", "", ini.c_str()),
              data + "SH0007.csv");
    EXPECT_EQ(store.select(chosen, 0), 0);
    EXPECT_EQ(script.requests.back().fileName, "SH0008.csv");

    // A kpTrem.ini that cannot be written (a folder at its name) keeps no choice, and the
    // user is told so once; the chosen file still serves.
    std::filesystem::remove(ini);
    // A directory at the ini's name makes the key unwritable, while the dialog itself still works.
    std::filesystem::create_directory(ini);
    script.paths = {data + "SH0009.csv"};
    script.texts.clear();
    ASSERT_EQ(store.select(chosen, 0), 1);
    EXPECT_EQ(chosen, data + "SH0009.csv");
    // Exactly one message, not one per failed write attempt.
    ASSERT_EQ(script.texts.size(), 1u);
    EXPECT_EQ(script.texts[0], "The settings file " + ini +
                                   " cannot be written; these settings are not kept.\r\n"
                                   "Reason: it cannot be read: Is a directory");
}

// reads is the number of flash read commands a Get takes per model: one for models 20 and 38, 1024
// for 41, 96 for 42. The same count holds for both forms.
TEST_F(ShadingCsvTest, GetWritesWhatTheScannerHoldsInBothForms) {
    struct Case {
        uint8_t model;
        size_t reads;
        std::string valueLimits;
    } cases[] = {
        {20, 1, "24x1023,4x255"},
        {38, 1, "24x1023,4x255"},
        {41, 1024, "32x1023,8x255"},
        {42, 96, "40x65535,12x255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.model});
        Store& s = Use(c.model);
        const Bytes area = Area(s.address);
        const std::string raw = Path(os::Format("raw%d.csv", c.model));
        ASSERT_EQ(s.get(raw), 1);
        EXPECT_EQ(FlashReads(), c.reads);
        const auto rawRows = ParseCsv(folder.Read(os::Format("raw%d.csv", c.model)));
        ASSERT_EQ(rawRows.size(), 65536u);
        // Spot checks at the first, a middle and the last row. For example, row 1234, column 2
        // must equal area[0x20000 + 1234].
        for (size_t row : {size_t{0}, size_t{1234}, size_t{65535}}) {
            ASSERT_EQ(rawRows[row].size(), s.rawColumns);
            for (size_t k = 0; k < s.rawColumns; ++k) {
                EXPECT_EQ(rawRows[row][k], area[k * 0x10000 + row]);
            }
        }
        CheckWithPython(raw, 65536, os::Format("%zux255", s.rawColumns));

        s.setRaw(0);
        const std::string value = Path(os::Format("value%d.csv", c.model));
        // Both journals are cleared so the counts below belong to the value-form Get alone, which
        // reads as much as the raw one and writes nothing.
        Scanner().ClearJournal();
        ClearWrites();
        ASSERT_EQ(s.get(value), 1);
        EXPECT_EQ(FlashReads(), c.reads);
        EXPECT_EQ(FlashWrites(), 0u);
        CheckWithPython(value, s.valueRows, c.valueLimits);
        const auto rows = ParseCsv(folder.Read(os::Format("value%d.csv", c.model)));
        ASSERT_EQ(rows.size(), s.valueRows);
        // The first column is the factory front red (300 dpi on 41 and 42) of the emulator.
        const size_t pixels = c.model == 20 ? 7488 : c.model == 38 ? 6144 : 2592;
        for (size_t i = 0; i < s.valueRows; ++i) {
            const int expected = i >= pixels     ? 0
                                 : c.model == 42 ? emu::FlatShadingValue16(0, 0, i)
                                                 : emu::FlatShadingValue10(0, 0, i);
            ASSERT_EQ(rows[i][0], expected) << i;
        }
    }
}

TEST_F(ShadingCsvTest, PutRefusesAnyOtherShapeAndWritesNothing) {
    for (uint8_t model : {20, 41, 42}) {
        for (int raw : {1, 0}) {
            SCOPED_TRACE(os::Format("model %d raw %d", model, raw));
            Store& s = Use(model);
            s.setRaw(raw);
            const std::string good = Path("good.csv");
            ASSERT_EQ(s.get(good), 1);
            const auto rows = ParseCsv(folder.Read("good.csv"));
            // One over this limit is the out-of-range case: 255 for a raw byte, 65535 for model
            // 42's values, 1023 for the other models' values.
            const size_t limit = raw ? 255 : model == 42 ? 65535 : 1023;
            struct Bad {
                const char* what;
                std::function<void(std::vector<std::vector<int>>&)> change;
                std::string where;
            } bads[] = {
                {"short", [](auto& r) { r.pop_back(); }, os::Format("line %zu:", rows.size())},
                {"long", [](auto& r) { r.push_back(r.back()); },
                 os::Format("line %zu:", rows.size() + 1)},
                {"narrow", [](auto& r) { r[99].pop_back(); }, "line 100, column"},
                {"wide", [](auto& r) { r[99].push_back(0); }, "line 100, column"},
                {"out of range", [&](auto& r) { r[4][1] = static_cast<int>(limit + 1); },
                 "line 5, column 2:"},
            };
            for (const Bad& bad : bads) {
                SCOPED_TRACE(bad.what);
                auto changed = rows;
                bad.change(changed);
                folder.Write("bad.csv", FormatCsv(changed));
                script.texts.clear();
                Scanner().ClearJournal();
                ClearWrites();
                EXPECT_EQ(s.put(Path("bad.csv")), 0);
                EXPECT_EQ(FlashWrites(), 0u);
                // Each refusal must come from the file check alone, before any scanner command.
                EXPECT_EQ(FlashReads(), 0u);  // refused before the scanner is asked
                ASSERT_EQ(script.texts.size(), 1u);
                EXPECT_NE(script.texts[0].find(bad.where), std::string::npos) << script.texts[0];
            }
            std::string text = folder.Read("good.csv");
            text.replace(text.find("\r\n") + 2, 1, "x");
            folder.Write("bad.csv", text);
            script.texts.clear();
            EXPECT_EQ(s.put(Path("bad.csv")), 0);
            ASSERT_EQ(script.texts.size(), 1u);
            EXPECT_NE(script.texts[0].find("line 2, column 1: not a decimal"), std::string::npos)
                << script.texts[0];
            script.texts.clear();
            Scanner().ClearJournal();
            ClearWrites();
            // A missing file must stop Put before any command reaches the scanner, not just before
            // a flash write.
            EXPECT_EQ(s.put(Path("absent.csv")), 0);
            EXPECT_EQ(Scanner().Journal().size(), 0u);
            ASSERT_EQ(script.texts.size(), 1u);  // the system's text of the file error
            EXPECT_NE(script.texts[0].find("No such file"), std::string::npos) << script.texts[0];
        }
    }
}

// A technician's editor may save the file without its final line end, or with a blank line
// at its end or between rows: the file is put as it stands, its last row included.
TEST_F(ShadingCsvTest, PutTakesAFileAsAnEditorSavesIt) {
    struct Layout {
        const char* what;
        std::function<std::string(const std::string&)> change;
    };
    const Layout layouts[] = {
        {"no final line end", [](const std::string& t) { return t.substr(0, t.size() - 2); }},
        {"a blank line at the end", [](const std::string& t) { return t + "\r\n"; }},
        {"blank lines between rows, no final line end",
         [](const std::string& t) {
             std::string edited = t.substr(0, t.size() - 2);
             // Inserts a CR LF blank line and then a bare-LF blank line between the first and
             // second rows.
             edited.insert(edited.find("\r\n") + 2, "\r\n\n");
             return edited;
         }},
    };
    for (uint8_t model : {20, 41, 42}) {
        for (int raw : {1, 0}) {
            SCOPED_TRACE(os::Format("model %d raw %d", model, raw));
            Store& s = Use(model);
            s.setRaw(raw);
            const Bytes before = Area(s.address);
            ASSERT_EQ(s.get(Path("got.csv")), 1);
            auto rows = ParseCsv(folder.Read("got.csv"));
            // A user value of the last raw row, the byte at the end of a user block; the value
            // form's last rows lie past every layout's pixels, so its first row changes.
            const size_t userColumn = raw ? s.rawColumns / 2 : s.valueColumns / 2 - 2;
            // The raw form edits row 65535, the last byte of that block. The value form edits row
            // 0, because its last rows are zero past every layout's pixels.
            rows[raw ? rows.size() - 1 : 0][userColumn] = 77;
            const std::string edited = FormatCsv(rows);
            // The flash the edited file gives with every line ended.
            folder.Write("ended.csv", edited);
            ASSERT_EQ(s.put(Path("ended.csv")), 1);
            const Bytes expected = Area(s.address);
            ASSERT_NE(expected, before);
            if (raw) {
                EXPECT_EQ(expected[userColumn * 0x10000 + 0xFFFF], 77);
            }
            for (const Layout& layout : layouts) {
                SCOPED_TRACE(layout.what);
                // Restores the flash before each layout, so each one must reproduce expected from
                // the same start.
                SetArea(s.address, before);
                folder.Write("edited.csv", layout.change(edited));
                script.texts.clear();
                ClearWrites();
                ASSERT_EQ(s.put(Path("edited.csv")), 1)
                    << (script.texts.empty() ? "" : script.texts.back());
                // No box at all: an edit in the user half alone must not raise the factory-half
                // question.
                EXPECT_TRUE(script.texts.empty()) << script.texts[0];
                EXPECT_GT(FlashWrites(), 0u);
                EXPECT_EQ(Area(s.address), expected);
            }
        }
    }
}

TEST_F(ShadingCsvTest, PutWritesTheFactoryHalfOnlyWhenConfirmed) {
    for (uint8_t model : {20, 38, 41, 42}) {
        for (int raw : {1, 0}) {
            SCOPED_TRACE(os::Format("model %d raw %d", model, raw));
            Store& s = Use(model);
            s.setRaw(raw);
            const Bytes before = Area(s.address);
            // The first half of the area is the factory half, the second the user half.
            const size_t half = before.size() / 2;
            ASSERT_EQ(s.get(Path("got.csv")), 1);
            auto rows = ParseCsv(folder.Read("got.csv"));
            // A user value changes: only the user half is written, without a question.
            const size_t userColumn = raw ? s.rawColumns / 2 : s.valueColumns / 2 - 2;
            rows[0][userColumn] = 77;
            folder.Write("user.csv", FormatCsv(rows));
            Scanner().ClearJournal();
            ClearWrites();
            ASSERT_EQ(s.put(Path("user.csv")), 1)
                << (script.texts.empty() ? "" : script.texts.back());
            EXPECT_TRUE(script.texts.empty()) << script.texts[0];
            const Bytes afterUser = Area(s.address);
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + half, afterUser.begin()));
            EXPECT_NE(afterUser, before);
            ASSERT_FALSE(Writes().empty());
            for (const emu::FlashWrite& w : Writes()) {
                // Every write must start at or past the user half's first address.
                EXPECT_GE(w.address, s.address + half);
            }
            // Now a factory value too: the user is asked; Cancel writes nothing.
            rows[1][0] = rows[1][0] == 5 ? 6 : 5;
            folder.Write("factory.csv", FormatCsv(rows));
            script.answers = {ui::IDCANCEL};
            Scanner().ClearJournal();
            ClearWrites();
            EXPECT_EQ(s.put(Path("factory.csv")), 0);
            EXPECT_EQ(FlashWrites(), 0u);
            ASSERT_EQ(script.texts.size(), 1u);
            EXPECT_NE(script.texts[0].find("factory half"), std::string::npos);
            EXPECT_EQ(Area(s.address), afterUser);
            // OK writes the whole area, read back as the file says.
            script.texts.clear();
            // The queue is empty now, so the question is answered OK by the script's default.
            ASSERT_EQ(s.put(Path("factory.csv")), 1);
            EXPECT_EQ(script.texts.size(), 1u);
            const Bytes afterAll = Area(s.address);
            EXPECT_FALSE(std::equal(afterUser.begin(), afterUser.begin() + half, afterAll.begin()));
            ASSERT_EQ(s.get(Path("again.csv")), 1);
            // A fresh Get must give back exactly the edited rows, factory change included.
            EXPECT_EQ(ParseCsv(folder.Read("again.csv")), rows);
        }
    }
}

TEST_F(ShadingCsvTest, ConversionsRoundTripAndStopAtAFailedRead) {
    for (uint8_t model : {20, 38, 41, 42}) {
        SCOPED_TRACE(int{model});
        Store& s = Use(model);
        ASSERT_EQ(s.get(Path("raw.csv")), 1);
        // The first dialog picks the source, the second the destination.
        script.paths = {Path("raw.csv"), Path("value.csv")};
        ASSERT_EQ(s.toValue(), 1);
        s.setRaw(0);
        ASSERT_EQ(s.get(Path("got.csv")), 1);
        // Converting a raw file must give the very bytes a value-form Get writes.
        EXPECT_EQ(folder.Read("value.csv"), folder.Read("got.csv"));
        script.paths = {Path("value.csv"), Path("back.csv")};
        ASSERT_EQ(s.toRaw(), 1);
        // Values give the raw image back wherever the arrays cover it.
        ASSERT_EQ(s.put(Path("value.csv")), 1);
        EXPECT_TRUE(script.texts.empty());
        // A source that cannot be read ends the conversion: no save dialog, no file.
        folder.Write("short.csv", "1,2,3\r\n");
        for (const std::function<int()>& convert : {s.toValue, s.toRaw}) {
            script.requests.clear();
            script.texts.clear();
            script.paths = {Path("short.csv"), Path("never.csv")};
            EXPECT_EQ(convert(), 0);
            // Only the open dialog was shown: the save dialog and its queued path are never
            // reached.
            EXPECT_EQ(script.requests.size(), 1u);
            EXPECT_EQ(script.texts.size(), 1u);
            EXPECT_FALSE(std::filesystem::exists(Path("never.csv")));
        }
        script.paths.clear();
        // Cancel of either dialog: 0.
        script.paths = {""};
        EXPECT_EQ(s.toValue(), 0);
        script.paths = {Path("raw.csv"), ""};
        EXPECT_EQ(s.toValue(), 0);
    }
}

// The files themselves: a save goes whole or not at all, and a read takes regular files only.
class ShadingCsvFiles : public shadingtest::ShadingFlashTest {
protected:
    // A raw CSV of one column, every byte `value`.
    int SaveRaw(const std::string& path, uint8_t value, int showErrors = 1) {
        // kRawCsvRows bytes of one value, saved as a single-column raw file.
        const Bytes image(kRawCsvRows, value);
        return WriteRawShadingCsv(path, image, showErrors);
    }
};

TEST_F(ShadingCsvFiles, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
    const std::string path = folder.File("SH0000.csv");
    // The first save writes 7s and later ones 200s, so any surviving file is either wholly 7 or
    // wholly 200.
    testsupport::ExpectWholeAfterKills(
        path, [&](int i) { SaveRaw(path, static_cast<uint8_t>(i == 0 ? 7 : 200)); });
}

TEST_F(ShadingCsvFiles, AFullDiskKeepsTheOldFileAndSaysWhy) {
    const std::string disk = folder.File("disk"), path = disk + "/SH0000.csv";
    std::filesystem::create_directory(disk);
    // Runs in a child with a 64 KiB file system mounted at disk, so filling it does not touch the
    // real temporary folder.
    const int status = testsupport::WithSmallFileSystem(disk, 64 * 1024, [&] {
        ShadingArray values{1, 2, 3};
        const ValueColumn columns[] = {{&values, 1023}};
        // Seeds the target with a three-row value file before the disk is filled.
        EXPECT_EQ(WriteValueShadingCsv(path, columns, values.size(), 1), 1);
        testsupport::FillFileSystem(disk);
        EXPECT_EQ(SaveRaw(path, 9), 0);
        EXPECT_EQ(ok.texts,
                  std::vector<std::string>{path + ": cannot write: " + std::strerror(ENOSPC)});
        // The failed save must leave the earlier file byte for byte.
        EXPECT_EQ(testsupport::WholeFile(path), "1\r\n2\r\n3\r\n");
        // Without show errors the failure is silent.
        EXPECT_EQ(SaveRaw(path, 9, 0), 0);
        EXPECT_EQ(ok.texts.size(), 1u);
        // The child's result tells the parent whether any expectation inside failed.
        return !HasFailure();
    });
    // A host that cannot mount the small file system skips the test instead of failing it.
    if (status == testsupport::kChildCannotSetUp) {
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    }
    EXPECT_EQ(status, 0);
}

TEST_F(ShadingCsvFiles, ALinkAtTheNameIsRefusedAndItsTargetKept) {
    const std::string path = folder.File("SH0000.csv"), outside = folder.File("outside.txt");
    folder.Write("outside.txt", "kept");
    std::filesystem::create_symlink(outside, path);
    EXPECT_EQ(SaveRaw(path, 1), 0);
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], path + ": is a symbolic link, which is not followed here");
    // The save must neither replace the link nor write through it to outside.txt.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(folder.Read("outside.txt"), "kept");
}

TEST_F(ShadingCsvFiles, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
    const std::string path = folder.File("SH0000.csv");
    // Reading a FIFO without a writer would block; the read must refuse it at once.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Bytes image(kRawCsvRows);
    EXPECT_EQ(ReadRawShadingCsv(path, image, 1), 0);
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], path + ": not a regular file");
}

}  // namespace
