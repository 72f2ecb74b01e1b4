// Sending images to emulated scanners through the real transport: which images each group
// takes (seen in the journal), the checks before the first block, the attempts, and the
// scanner's reboot with the new version.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/model_names.h"
#include "emulator/firmware_receiver.h"
#include "firmware/firmware_downloader.h"
#include "firmware/transfer_groups.h"
#include "scanner/scanner_context.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"
#include "unittests/scanner_ctx/scanner_fixture.h"

namespace {

namespace N = model_names;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kOpWriteBuffer = 0x3B;
constexpr uint32_t kFlashWritingMs = 30000;
constexpr uint32_t kFlashAwayMs = 20000;
const std::string kRefused = "This file cannot use with the current scanner !";

// One WRITE BUFFER as the scanner saw it.
struct Sent {
    uint8_t mode;
    uint8_t buffer;
    uint32_t offset;
    uint32_t length;
    bool operator==(const Sent&) const = default;
};

struct ImageSpec {
    uint8_t unit;
    std::string model;
    int slot;
    uint8_t area;
    uint8_t bufferId = 0;
    std::string mainVersion;
};

class Transfer : public scannertest::ScannerTest {
protected:
    // The download window's resources too: the engine paints its progress bar.
    void SetUp() override {
        ScannerTest::SetUp();
        std::string error;
        ASSERT_TRUE(ui::UseScriptForTest(scannertest::ReadFile(OMBRELAY_SCSI_RC) + "\n" +
                                             scannertest::ReadFile(OMBRELAY_SCANNER_RC) + "\n" +
                                             scannertest::ReadFile(OMBRELAY_FIRMWARE_RC),
                                         error))
            << error;
    }

    // Emulates and attaches the scanner; `preset` runs on its state before the attach.
    void Connect(const char* vendor, const char* product,
                 const std::function<void(emu::ScannerState&)>& preset = {}) {
        record_ = EmulateOne(vendor, product);
        if (preset)
            Scanner().Inspect([&](emu::ScannerState& s) { preset(s); });
        ASSERT_EQ(ctx_.Attach(&record_, 0), 1);
        OnReceiver([](emu::FlashReceiver& r) { r.SetTimes(kFlashWritingMs, kFlashAwayMs); });
        loader_.context = &ctx_;
        owner_ = std::make_unique<ui::Dialog>(191);
        loader_.owner = owner_.get();
        Scanner().ClearJournal();
        script.boxes.clear();
    }

    void OnReceiver(const std::function<void(emu::FlashReceiver&)>& f) {
        Scanner().Inspect(
            [&](emu::ScannerState& s) { f(static_cast<emu::FlashReceiver&>(*s.firmware)); });
    }
    Bytes Flash(uint8_t buffer) {
        return Scanner().Inspect([&](emu::ScannerState& s) {
            return static_cast<emu::FlashReceiver&>(*s.firmware).Flash(buffer);
        });
    }

    // A loaded image whose sent range carries a pattern, a version text and a good sum.
    void Load(const ImageSpec& want) {
        Bytes& image = loader_.image;
        image.assign(kFirmwareImageSize, 0xFF);
        loader_.recordedSums.clear();  // a new image, as a load starts one
        const uint32_t from = want.area == 5 ? 0 : 0x20000;
        for (uint32_t i = from; i + 1 < static_cast<uint32_t>(want.slot); i += 97)
            image[i] = static_cast<uint8_t>(i >> 3);
        std::memcpy(image.data() + from + 0x100, "VERSION = 2.10", 14);
        if (want.area == 5 && want.slot > 0x1FFFF) {
            image[0x1FFFF] = 0xFF;
            ASSERT_EQ(loader_.InsertComplementSum(image.data(), 0x20000), 1);
        }
        loader_.loadState = CFirmwareDownloader::kLoaded;
        loader_.unitCode = want.unit;
        loader_.modelText = want.model;
        loader_.mainVersion = want.mainVersion;
        loader_.slot = want.slot;
        loader_.downloadArea = want.area;
        loader_.bufferId = want.bufferId;
        loader_.lastIndex = static_cast<int>(kFirmwareImageSize - 1);
        if (want.unit == 49) {
            image[0xFFFFF] = 0xFF;
            ASSERT_EQ(loader_.InsertComplementSum(image.data(), 0x100000), 1);
        }
        image[static_cast<size_t>(want.slot)] = 0xFF;
        ASSERT_EQ(loader_.InsertSum(image.data(), static_cast<uint32_t>(want.slot) + 1), 1);
    }

    std::vector<Sent> Downloads() {
        std::vector<Sent> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb.size() >= 9 && e.cdb[0] == kOpWriteBuffer)
                out.push_back({static_cast<uint8_t>(e.cdb[1] & 0x1F), e.cdb[2],
                               uint32_t{e.cdb[3]} << 16 | uint32_t{e.cdb[4]} << 8 | e.cdb[5],
                               uint32_t{e.cdb[6]} << 16 | uint32_t{e.cdb[7]} << 8 | e.cdb[8]});
        }
        return out;
    }
    // The blocks of one whole attempt over [offset, offset + length) and the final command.
    static std::vector<Sent> Blocks(uint8_t buffer, uint32_t offset, uint32_t length) {
        std::vector<Sent> out;
        for (uint32_t done = 0; done < length; done += 8192)
            out.push_back({5, buffer, offset + done, std::min<uint32_t>(8192, length - done)});
        return out;
    }
    static std::vector<Sent> WithFinal(std::vector<Sent> blocks, uint8_t buffer, uint32_t offset) {
        blocks.push_back({5, buffer, offset, 0});
        return blocks;
    }

    // The Nth block of each of the first `attempts` attempts is refused. A fault that fires
    // hides its command from the faults armed after it.
    void FailEachAttemptAt(uint32_t n, uint32_t attempts) {
        for (uint32_t k = 0; k < attempts; ++k)
            Scanner().FailOpcode(kOpWriteBuffer, (k + 1) * n - k, emu::kSenseInvalidField);
    }

    DeviceRecord record_{};
    CScannerContext ctx_;
    CFirmwareDownloader loader_;
    std::unique_ptr<ui::Dialog> owner_;
};

TEST(TransferGroups, LongestPrefixAndUnnamedProducts) {
    EXPECT_EQ(firmware::TransferGroup("WTG 8455FDX"), 16);
    EXPECT_EQ(firmware::TransferGroup("WTG 8455"), 15);
    EXPECT_EQ(firmware::TransferGroup("QT-R8752C"), 13);
    EXPECT_EQ(firmware::TransferGroup("Lumifold 142"), 18);
    for (const char* product : {N::kLumifold9100, N::kLumifold9105, N::kLumifold2992,
                                N::kLumifold2945, N::kMerro8375, "QT-RR565"})
        EXPECT_EQ(firmware::TransferGroup(product), 0) << product;
    EXPECT_EQ(firmware::PostTransferWaitSeconds(2), 11);
    EXPECT_EQ(firmware::PostTransferWaitSeconds(3), 350);
    EXPECT_EQ(firmware::PostTransferWaitSeconds(77), 50);
}

// The rows of the groups the emulator has no scanner for, and the group no product has.
TEST(TransferGroups, GateRowsWithoutAnEmulatedScanner) {
    struct Case {
        int group;
        uint8_t unit;
        const char* model;
        const char* product;
        bool imprinter;
        bool accepted;
    } cases[] = {
        {7, 3, "QT-RR052C", "QT-RR052", false, true},
        {7, 18, "QT-RR622", "QT-RR622", false, false},
        {7, 18, "QT-RR622", "QT-RR622n", true, true},
        {10, 22, "Lumifold 142", "", false, false},
        {11, 25, "QT-R8502C/R8562", "QT-R850", false, true},
        {11, 33, "QT-R8502C/R8562", "QT-R850", false, false},
        {11, 33, "QT-R8502C/R8562", "QT-R850", true, true},
        {17, 49, "QT-R9542C/QT-R9562C", "QT-R9562", false, true},
        {17, 50, "QT-R9542C/QT-R9562C", "QT-R9562", false, false},
        {20, 50, "QT-R1544C", "QT-R1544", false, true},
        {20, 50, "WTG 8375/8475", "QT-R1544", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " unit " << int{c.unit});
        EXPECT_EQ(firmware::GateAccepts({c.group, c.unit, c.model, "", c.product, c.imprinter}),
                  c.accepted);
    }
}

// One accepted and one refused image per group the emulator has a scanner for.
TEST_F(Transfer, GateRowsOnTheJournal) {
    struct Case {
        const char* vendor;
        const char* product;
        ImageSpec image;
        bool accepted;
    } cases[] = {
        {N::kVendorDapne, N::kLumifold142, {22, "Lumifold 142", 0xBFFFF, 4}, true},
        {N::kVendorDapne, N::kLumifold142, {22, "WTG 8455FDX", 0xBFFFF, 4}, false},
        {N::kVendorDapne, N::kLumifold9100, {22, "Lumifold 142", 0xBFFFF, 4}, false},
        {N::kVendorWtG, N::kWtg8455Fdx, {22, "WTG 8455FDX", 0xBFFFF, 4}, true},
        {N::kVendorWtG, N::kWtg8455Fdx, {22, "WTG 8355/8455", 0xBFFFF, 4}, false},
        {N::kVendorWtG, N::kWtg8455, {22, "WTG 8355/8455", 0xBFFFF, 4}, true},
        {N::kVendorWtG, N::kWtg8355, {22, "WTG 8355", 0xBFFFF, 4, 0, "T.31"}, false},
        {N::kVendorWtG, N::kWtg8355, {22, "WTG 8355", 0xBFFFF, 4, 0, "T.30"}, true},
        {N::kVendorVordanix, N::kQtR3596C, {36, "QT-R3596", 0x7FFFF, 5}, true},
        {N::kVendorVordanix, N::kQtR3596C, {19, "QT-R3596", 0x3FFFF, 5}, false},
        {N::kVendorVordanix, N::kQtR3596C, {39, "WTG 7955U", 0x7FFFF, 5}, false},
        {N::kVendorZUL, N::kQtR3532, {19, "QT-R3532", 0x3FFFF, 5}, true},
        {N::kVendorVordanix, N::kQtR9542Cl, {51, "QT-R9542", 0xFFFFF, 4}, false},
        {N::kVendorVordanix, N::kQtR7532C, {34, "QT-R7532", 0xBFFFF, 4}, true},
        {N::kVendorVordanix, N::kQtR7532C, {22, "QT-R7532", 0xBFFFF, 4}, false},
        {N::kVendorNorellia, N::kHk3555, {24, "HK-3555", 0xFFFFF, 4}, true},
        {N::kVendorNorellia, N::kHk3555, {28, "HK-3555", 0x17FFF, 5}, false},  // no imprinter
        {N::kVendorVordanix, N::kQtR8752C, {29, "HK-3555", 0xFFFFF, 4}, false},
        {N::kVendorVordanix, N::kQtR8752C, {29, "QT-R875", 0xFFFFF, 4}, true},
        {N::kVendorVordanix, N::kQtR8562, {24, "QT-R856", 0xFFFFF, 4}, true},
        {N::kVendorVordanix, N::kQtR8562, {29, "HK-3555", 0xFFFFF, 4}, false},
        {N::kVendorVordanix, N::kQtR8542Cl, {20, "QT-R8542C", 0xBFFFF, 4}, true},
        {N::kVendorVordanix, N::kQtR8542Cl, {20, "HK-7255", 0xBFFFF, 4}, false},
        {N::kVendorVordanix, N::kQtR1512C, {51, "QT-R1512C", 0xFFFFF, 4}, true},
        {N::kVendorVordanix, N::kQtR1512C, {51, "WTG 8375/8475", 0xFFFFF, 4}, false},
        {N::kVendorWtG, N::kWtg8375, {51, "WTG 8375/8475", 0xFFFFF, 4}, true},
        {N::kVendorWtG, N::kWtg8375, {50, "WTG 8375/8475", 0xFFFFF, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " unit " + std::to_string(c.image.unit) + " " +
                     c.image.model);
        Connect(c.vendor, c.product);
        Load(c.image);
        if (!c.accepted)
            script.answers = {ui::IDOK};
        EXPECT_EQ(loader_.Transfer(), c.accepted ? 1 : 0);
        if (c.accepted) {
            const uint32_t from = c.image.area == 4 ? 0x20000 : 0;
            const uint32_t length = static_cast<uint32_t>(c.image.slot) + 1 - from;
            EXPECT_EQ(Downloads(), WithFinal(Blocks(0, from, length), 0, from));
            EXPECT_EQ(loader_.writing, 1);
            EXPECT_EQ(loader_.waitSeconds, firmware::PostTransferWaitSeconds(c.image.unit));
            EXPECT_TRUE(script.boxes.empty());
        } else {
            EXPECT_TRUE(Downloads().empty());
            ASSERT_EQ(script.boxes.size(), 1u);
            EXPECT_EQ(script.boxes[0].text, kRefused);
        }
        EXPECT_EQ(IsScannerHeld(), 0);
        TearDown();
        SetUp();
    }
}

// Unit 33 in group 13 goes to an imprinter buffer; the pre-imprinter's letter decides the
// A version, and without the information block nothing is sent.
TEST_F(Transfer, ImprinterBuffersAndTheAVersion) {
    struct Case {
        int post;
        int preImprinter;
        int postImprinter;
        uint8_t aVersion;
        char letter;
        bool failRead;
        int expectedBuffer;  // 0: refused
    } cases[] = {
        {1, 0, 1, 0, 'B', false, 2}, {1, 0, 1, 1, 'B', false, 0}, {1, 1, 0, 0, 'B', false, 0},
        {0, 1, 0, 1, 'A', false, 3}, {0, 1, 0, 0, 'B', false, 3}, {0, 1, 0, 0, 'A', false, 0},
        {0, 1, 0, 1, 'A', true, 0},  {0, 0, 1, 0, 'B', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "post " << c.post << " A " << int{c.aVersion}
                                        << " letter " << c.letter << " fail " << c.failRead);
        Connect(N::kVendorVordanix, N::kQtR8752C);
        ctx_.preImprinter = c.preImprinter;
        ctx_.postImprinter = c.postImprinter;
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.blocks.Stored(kDataTypeFirmwareInfo)[20] = static_cast<uint8_t>(c.letter);
        });
        if (c.failRead)
            Scanner().FailOpcode(0xE0, 1, emu::kSenseInvalidField);
        Load({33, "QT-R875", 0x17FFF, 5});
        loader_.postImprinter = c.post;
        loader_.aVersion = c.aVersion;
        if (c.expectedBuffer == 0)
            script.answers = {ui::IDOK};
        EXPECT_EQ(loader_.Transfer(), c.expectedBuffer != 0 ? 1 : 0);
        if (c.expectedBuffer != 0) {
            const auto buffer = static_cast<uint8_t>(c.expectedBuffer);
            EXPECT_EQ(Downloads(), WithFinal(Blocks(buffer, 0, 0x18000), buffer, 0));
            EXPECT_EQ(loader_.waitSeconds, 120);
        } else {
            EXPECT_TRUE(Downloads().empty());
            ASSERT_EQ(script.boxes.size(), 1u);
            EXPECT_EQ(script.boxes[0].text, kRefused);
        }
        TearDown();
        SetUp();
    }
}

// Unit 49: from offset 0x20000 when the first byte is 0xFF, else the whole 0x180000 bytes,
// and then every slot in them must hold.
TEST_F(Transfer, Unit49Ranges) {
    Connect(N::kVendorVordanix, N::kQtR9542Cl);
    Load({49, "QT-R9542", 0x17FFFF, 7});
    ASSERT_EQ(loader_.image[0], 0xFF);
    EXPECT_EQ(loader_.Transfer(), 1);
    EXPECT_EQ(Downloads(), WithFinal(Blocks(0, 0x20000, 0x160000), 0, 0x20000));
    EXPECT_EQ(loader_.waitSeconds, 200);

    // An image with code in its first byte sends all three areas. Only the sums the load
    // recorded are checked again: a changed byte breaks the area-6 complement, which the
    // refusal names; the boot slot the load never filled is no such sum.
    TearDown();
    SetUp();
    Connect(N::kVendorVordanix, N::kQtR9542Cl);
    Load({49, "QT-R9542", 0x17FFFF, 7});
    loader_.image[0] = 0x12;
    loader_.image[0x17FFFF] = 0xFF;
    ASSERT_EQ(loader_.InsertSum(loader_.image.data(), 0x180000), 1);
    script.answers = {ui::IDOK};
    EXPECT_EQ(loader_.Transfer(), 0);
    EXPECT_TRUE(Downloads().empty());
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text.substr(0, 49),
              "SUM value is bad !!\nThe complement sum at 0xFFFFF");
    loader_.image[0xFFFFF] = 0xFF;
    ASSERT_EQ(loader_.InsertComplementSum(loader_.image.data(), 0x100000), 1);
    loader_.image[0x17FFFF] = 0xFF;
    ASSERT_EQ(loader_.InsertSum(loader_.image.data(), 0x180000), 1);
    EXPECT_EQ(loader_.image[0x1FFFF], 0xFF);
    EXPECT_EQ(loader_.Transfer(), 1);
    EXPECT_EQ(Downloads(), WithFinal(Blocks(0, 0, 0x180000), 0, 0));

    // With every slot right the whole image goes from offset 0.
    TearDown();
    SetUp();
    Connect(N::kVendorVordanix, N::kQtR9542Cl);
    Load({49, "QT-R9542", 0x17FFFF, 5});
    Bytes& image = loader_.image;
    image[0] = 0x12;
    image[0x1FFFF] = image[0xFFFFF] = image[0x17FFFF] = 0xFF;
    ASSERT_EQ(loader_.InsertComplementSum(image.data(), 0x20000), 1);
    ASSERT_EQ(loader_.InsertComplementSum(image.data(), 0x100000), 1);
    ASSERT_EQ(loader_.InsertSum(image.data(), 0x180000), 1);
    EXPECT_EQ(loader_.Transfer(), 1);
    EXPECT_EQ(Downloads(), WithFinal(Blocks(0, 0, 0x180000), 0, 0));
}

// The main area's length comes from the image's slot: it must be positive.
TEST_F(Transfer, MainAreaSlotBeforeTheAreaIsRefused) {
    Connect(N::kVendorDapne, N::kLumifold142);
    Load({22, "Lumifold 142", 0xBFFFF, 4});
    loader_.slot = 0x1FFFF;
    script.answers = {ui::IDOK};
    EXPECT_EQ(loader_.Transfer(), 0);
    EXPECT_TRUE(Downloads().empty());
}

// A scanner posing as another model takes the images of what it really is.
TEST_F(Transfer, PosingScannerTakesItsOwnModelsImage) {
    const auto posesAsFdx = [](emu::ScannerState& s) {
        s.blocks.Stored(kDataTypeCompatibleMode) = {25, 26};
    };
    Connect(N::kVendorWtG, N::kWtg8455, posesAsFdx);
    ASSERT_STREQ(ctx_.productId, "WTG 8455FDX");
    Load({22, "WTG 8355/8455", 0xBFFFF, 4});
    script.answers = {ui::IDOK};
    EXPECT_EQ(loader_.Transfer(), 0);
    EXPECT_EQ(script.boxes.at(0).text, kRefused);
    Load({22, "WTG 8455FDX", 0xBFFFF, 4});
    EXPECT_EQ(loader_.Transfer(), 1);
}

// A bad sum is refused before the first block.
TEST_F(Transfer, BadSumSendsNothing) {
    Connect(N::kVendorDapne, N::kLumifold142);
    Load({22, "Lumifold 142", 0xBFFFF, 4});
    loader_.image[0x30000] ^= 1;
    script.answers = {ui::IDOK};
    EXPECT_EQ(loader_.Transfer(), 0);
    EXPECT_TRUE(Downloads().empty());
    EXPECT_EQ(script.boxes.at(0).text.substr(0, 41), "SUM value is bad !!\nThe sum at 0xBFFFF is");
}

// The scanner commits the download, writes for its time, reboots and comes back with
// unit attention and the new version.
TEST_F(Transfer, ScannerRebootsWithTheNewVersion) {
    Connect(N::kVendorDapne, N::kLumifold142);
    Load({22, "Lumifold 142", 0xBFFFF, 4});
    const uint32_t before = os::GetTickCount();
    EXPECT_EQ(loader_.Transfer(), 1);
    EXPECT_GE(os::GetTickCount() - before, kFlashWritingMs);
    EXPECT_FALSE(Scanner().Present());
    const Bytes flash = Flash(0);
    EXPECT_TRUE(std::equal(flash.begin() + 0x20000, flash.begin() + 0xC0000,
                           loader_.image.begin() + 0x20000));
    clock_->Advance(kFlashAwayMs);
    EXPECT_TRUE(Scanner().Present());
    EXPECT_EQ(WaitScannerReady(record_.haId, record_.targetId, 1), 1);
    CScannerContext again;
    ASSERT_EQ(again.Attach(&record_, 0), 1);
    EXPECT_STREQ(again.firmwareVersion, "2.10");
}

// Every block in turn, and the final command, refused in every attempt: three attempts
// from offset 0, then nothing committed and the old firmware still answering. A refusal
// in two attempts lets the third succeed.
TEST_F(Transfer, FailingAtEachBlockInTurn) {
    constexpr uint32_t kLength = 0x20000;  // 16 blocks of the main area
    for (uint32_t n = 1; n <= 17; ++n) {
        SCOPED_TRACE(n);
        Connect(N::kVendorDapne, N::kLumifold142);
        Load({22, "Lumifold 142", 0x20000 + kLength - 1, 4});
        const Bytes oldFlash = Flash(0);
        if (n <= 16) {
            // The Nth block of each attempt.
            FailEachAttemptAt(n, 3);
            script.answers = {ui::IDOK, ui::IDOK, ui::IDOK};
        } else {
            Scanner().FailOpcode(kOpWriteBuffer, 17, emu::kSenseWriteError);
            script.answers = {ui::IDOK};
        }
        EXPECT_EQ(loader_.Transfer(), 0);
        EXPECT_EQ(loader_.writing, 0);
        const std::vector<Sent> sent = Downloads();
        if (n <= 16) {
            ASSERT_EQ(sent.size(), 3 * n);
            for (uint32_t attempt = 0; attempt < 3; ++attempt)
                EXPECT_EQ(sent[attempt * n].offset, 0x20000u);
        }
        EXPECT_EQ(Flash(0), oldFlash);
        EXPECT_TRUE(Scanner().Present());
        EXPECT_EQ(WaitScannerReady(record_.haId, record_.targetId, 1), 1);
        EXPECT_EQ(IsScannerHeld(), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(Transfer, ThirdAttemptAfterTwoFailures) {
    Connect(N::kVendorDapne, N::kLumifold142);
    Load({22, "Lumifold 142", 0x3FFFF, 4});
    FailEachAttemptAt(7, 2);
    script.answers = {ui::IDOK, ui::IDOK};
    EXPECT_EQ(loader_.Transfer(), 1);
    std::vector<Sent> expected = Blocks(0, 0x20000, 7 * 8192);
    expected.resize(7);
    const std::vector<Sent> twice = [&] {
        std::vector<Sent> v = expected;
        v.insert(v.end(), expected.begin(), expected.end());
        return v;
    }();
    std::vector<Sent> all = twice;
    for (const Sent& s : WithFinal(Blocks(0, 0x20000, 0x20000), 0, 0x20000))
        all.push_back(s);
    EXPECT_EQ(Downloads(), all);
    EXPECT_EQ(Flash(0)[0x20000 + 0x100], 'V');
}

// The scanner goes away at the fifth block: the attempts end, it comes back with the old
// firmware.
TEST_F(Transfer, ScannerLostMidway) {
    Connect(N::kVendorDapne, N::kLumifold142);
    Load({22, "Lumifold 142", 0x3FFFF, 4});
    OnReceiver([](emu::FlashReceiver& r) { r.VanishAtBlock(5, kFlashAwayMs); });
    script.answers = {ui::IDOK, ui::IDOK, ui::IDOK};
    EXPECT_EQ(loader_.Transfer(), 0);
    EXPECT_EQ(IsScannerHeld(), 0);
    clock_->Advance(kFlashAwayMs);
    EXPECT_TRUE(Scanner().Present());
    EXPECT_EQ(WaitScannerReady(record_.haId, record_.targetId, 1), 1);
    EXPECT_EQ(Flash(0), Bytes(kFirmwareImageSize, 0xFF));
    OnReceiver([](emu::FlashReceiver& r) { EXPECT_EQ(r.Commits(), 0); });
}

// One that never comes back stays away.
TEST_F(Transfer, NeverComingBack) {
    Connect(N::kVendorDapne, N::kLumifold142);
    Load({22, "Lumifold 142", 0x3FFFF, 4});
    OnReceiver([](emu::FlashReceiver& r) { r.NeverReturn(); });
    EXPECT_EQ(loader_.Transfer(), 1);
    clock_->Advance(3600 * 1000);
    EXPECT_FALSE(Scanner().Present());
}

}  // namespace
