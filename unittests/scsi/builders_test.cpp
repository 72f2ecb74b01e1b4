// Every builder against its command: CDB bytes, direction, length and sense length.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scsi/scsi_request.h"
#include "transport/transport.h"
#include "unittests/scsi/scsi_fixture.h"

namespace {

// Room for the longest transfer of the table: a request that reaches a scanner moves it all.
uint8_t g_buffer[0x10203];

// One table row: a callable that invokes one builder with fixed arguments, plus the request block
// it must produce. The expected CDB's size also fixes the CDB length (6 or 10), and length is the
// expected bufferLength.
struct BuilderCase {
    const char* name;
    // Returns the builder's status; the row's other fields are checked against g_ScsiRequestBlock,
    // which the call has just filled.
    std::function<ScsiStatus()> call;
    std::vector<uint8_t> cdb;
    uint8_t direction;  // aspi::kFlagDataIn or kFlagDataOut
    uint32_t length;
};

// Short names for the two direction values so each table row fits on a few lines.
const uint8_t kIn = aspi::kFlagDataIn;
const uint8_t kOut = aspi::kFlagDataOut;

// Rows are rebuilt on each call, so the lambdas that declare their own locals run fresh. Some
// traced encodings from the table: VendorReadDataEx puts 0x1234 into bytes 4-5 as 0x12 0x34.
// VendorWriteParameter keeps only the low three bytes of 0xAB123456, so 0x12 0x34 0x56 land in
// bytes 3-5. ScsiReadImageData spreads length 0x10203 over bytes 6-8 as 0x01 0x02 0x03.
// ScsiWriteBufferDownload puts 5 in byte 1, offset 0x020000 in bytes 3-5 and 0x2000 in bytes 6-8.
std::vector<BuilderCase> Cases() {
    // Distinct argument values so that a swapped pair shows up in the CDB.
    return {
        {"ScsiTestUnitReady", [] { return ScsiTestUnitReady(1, 2); }, {0, 0, 0, 0, 0, 0}, kOut, 0},
        {"VendorReadData",
         [] { return VendorReadData(0x86, 1, 2, g_buffer, 0x14, 0x3C); },
         {0xE0, 0, 0x86, 0x3C, 0, 0, 0, 0, 0x14, 0},
         kIn,
         0x14},
        {"VendorReadUnitData",
         [] { return VendorReadUnitData(0x05, 1, 2, g_buffer, 8, 0x11); },
         {0xE8, 0, 0x05, 0x11, 0, 0, 0, 0, 8, 0},
         kIn,
         8},
        // The qualifier comes before the length here and goes into byte 4.
        {"VendorReadDataQualified",
         [] { return VendorReadDataQualified(0xA5, 1, 2, g_buffer, 0x90, 0x20); },
         {0xE0, 0, 0xA5, 0, 0x90, 0, 0, 0, 0x20, 0},
         kIn,
         0x20},
        {"VendorReadDataEx",
         [] { return VendorReadDataEx(0xA3, 1, 2, g_buffer, 0x80, 0x1234, 0x82); },
         {0xE0, 0, 0xA3, 0x80, 0x12, 0x34, 0, 0, 0x82, 0},
         kIn,
         0x82},
        {"VendorWriteData",
         [] { return VendorWriteData(0x9D, 1, 2, g_buffer, 12, 0x01); },
         {0xE1, 0, 0x9D, 0x01, 0, 0, 0, 0, 12, 0},
         kOut,
         12},
        {"VendorWriteUnitData",
         [] { return VendorWriteUnitData(0x07, 1, 2, g_buffer, 8); },
         {0xE9, 0, 0x07, 0, 0, 0, 0, 0, 8, 0},
         kOut,
         8},
        {"VendorWriteParameter",
         [] { return VendorWriteParameter(0xB1, 1, 2, 0xAB123456); },
         {0xE1, 0, 0xB1, 0x12, 0x34, 0x56, 0, 0, 0, 0},
         kOut,
         0},
        {"ScsiSetWindow without window",
         [] { return ScsiSetWindow(1, 2, nullptr); },
         {0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         kOut,
         0},
        {"ScsiSetWindow",
         [] {
             // A default-constructed window; with a window passed, 72 bytes go out and byte 8
             // holds 72.
             ScanWindow w;
             return ScsiSetWindow(1, 2, &w);
         },
         {0x24, 0, 0, 0, 0, 0, 0, 0, 72, 0},
         kOut,
         72},
        {"ScsiScan", [] { return ScsiScan(1, 2); }, {0x1B, 0, 0, 0, 0, 0}, kOut, 0},
        {"ScsiGetDataBufferStatus",
         [] {
             // The status reply is 12 bytes, read into the layer's own buffer rather than into s.
             DataBufferStatus s;
             return ScsiGetDataBufferStatus(1, 2, &s);
         },
         {0x34, 0, 0, 0, 0, 0, 0, 0, 12, 0},
         kIn,
         12},
        {"ScsiReadImageSize",
         [] {
             // Qualifier 0x80 appears in both byte 2 and byte 5, and the 16-byte reply goes to the
             // layer's buffer before being split into a and b.
             uint32_t a = 0, b = 0;
             return ScsiReadImageSize(1, 2, &a, &b, 0x80);
         },
         {0x28, 0, 0x80, 0, 0, 0x80, 0, 0, 16, 0},
         kIn,
         16},
        {"ScsiReadImageData",
         [] { return ScsiReadImageData(1, 2, 0x10203, g_buffer, 0x44, 0x80); },
         {0x28, 0, 0, 0, 0x44, 0x80, 0x01, 0x02, 0x03, 0},
         kIn,
         0x10203},
        {"ScsiReadUnitConfiguration",
         [] { return ScsiReadUnitConfiguration(1, 2, g_buffer); },
         {0x28, 0, 0x93, 0, 0, 0, 0, 0, 32, 0},
         kIn,
         32},
        {"VendorWriteImprinterData",
         [] { return VendorWriteImprinterData(1, 2, g_buffer, 9); },
         {0xE4, 0, 0, 0, 0, 0, 0, 0, 9, 0},
         kOut,
         9},
        {"VendorWriteMemory",
         [] { return VendorWriteMemory(1, 2, 0x89ABCDEF, g_buffer, 0x100, 0xFF); },
         {0xE3, 1, 0x89, 0xAB, 0xCD, 0xEF, 0, 1, 0, 0},
         kOut,
         0x100},
        {"VendorReadMemory",
         [] { return VendorReadMemory(1, 2, 0x01020304, g_buffer, 0x40, 2); },
         {0xE2, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0x40, 0},
         kIn,
         0x40},
        {"VendorReadFlashRom",
         [] { return VendorReadFlashRom(1, 2, 0x123456, g_buffer, 0x100); },
         {0xE0, 0, 0x96, 0x12, 0x34, 0x56, 0, 1, 0, 0},
         kIn,
         0x100},
        {"VendorWriteFlashRom",
         [] { return VendorWriteFlashRom(1, 2, 0x020000, g_buffer, 0x80); },
         {0xE1, 0, 0xA9, 0x02, 0x00, 0x00, 0, 0, 0x80, 0},
         kOut,
         0x80},
        {"ScsiWriteBufferDownload",
         [] { return ScsiWriteBufferDownload(1, 2, g_buffer, 0x020000, 0x03, 0x2000); },
         {0x3B, 5, 0x03, 0x02, 0x00, 0x00, 0, 0x20, 0x00, 0},
         kOut,
         0x2000},
    };
}

// No members of its own; the scsitest::ScsiTest fixture supplies Attach, Commands, haId and
// targetId.
class BuilderTest : public scsitest::ScsiTest {};

// Each case runs with no current device, so the builder fills g_ScsiRequestBlock and then stops
// before anything is sent. That lets the block be compared byte for byte without an emulated
// scanner attached.
TEST_F(BuilderTest, EachBuilderFillsTheBlockAsItsCommandNeeds) {
    for (const BuilderCase& c : Cases()) {
        // Tags every failure inside the loop with the builder's name.
        SCOPED_TRACE(c.name);
        // With no current device every request ends at once with "no device".
        EXPECT_EQ(c.call(), kScsiResultNoDevice);
        // A reference, not a copy: it always shows the block of the most recent call.
        const SRB_ExecSCSICmd& srb = g_ScsiRequestBlock;
        // ASSERT ends the test on a length mismatch, before the byte comparison can set the two
        // vectors side by side.
        ASSERT_EQ(srb.cdbLength, c.cdb.size());
        EXPECT_EQ(std::vector<uint8_t>(srb.cdb, srb.cdb + srb.cdbLength), c.cdb);
        // The mask keeps only the direction bits. Commands with no data are still expected to
        // carry the data-out flag.
        EXPECT_EQ(srb.flags & aspi::kFlagDirectionMask, c.direction);
        EXPECT_EQ(srb.bufferLength, c.length);
        // The caller's buffer travels itself; the layer's own replies and window list
        // are its business, and commands without data carry none.
        const bool callerBuffer =
            c.cdb[0] != 0x24 && c.cdb[0] != 0x34 && !(c.cdb[0] == 0x28 && c.cdb[2] == 0x80);
        // A zero-length transfer must carry no buffer pointer at all.
        if (c.length == 0) {
            EXPECT_EQ(srb.buffer, nullptr);
        } else if (callerBuffer) {
            EXPECT_EQ(srb.buffer, g_buffer);
        }
        // Every request waits for its completion event; WRITE BUFFER pumps between slices.
        EXPECT_EQ(srb.flags & aspi::kFlagEventNotify, aspi::kFlagEventNotify);
        // Every builder asks for 14 sense bytes, addresses LUN 0 and uses the execute-SCSI command
        // code.
        EXPECT_EQ(srb.senseLength, 14);
        EXPECT_EQ(srb.lun, 0);
        EXPECT_EQ(srb.command, aspi::kCommandExecuteScsi);
    }
}

// Here a scanner is attached, so the descriptor actually goes out and is read back from the
// emulated command log.
TEST_F(BuilderTest, SetWindowSendsTheDescriptorBigEndian) {
    auto& scanner = Attach(41);
    ScanWindow w;
    w.windowId = 0x80;
    w.xResolution = 300;
    w.yResolution = 600;
    w.width = 0x00012345;
    w.length = 0x00067890;
    w.imageComposition = 5;
    w.bitsPerPixel = 24;
    w.bitOrdering = 1;
    w.vendorByte41 = 0x80;
    w.vendorByte47 = 0x40;
    ScsiSetWindow(haId, targetId, &w);
    // Exactly one SET WINDOW should have been sent; its data-out bytes are the header plus the
    // descriptor.
    auto sent = Commands(0x24);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& d = sent[0].dataOut;
    ASSERT_EQ(d.size(), 72u);
    // An 8-byte header whose last byte, 64, equals the 72 bytes sent minus the header.
    const std::vector<uint8_t> header = {0, 0, 0, 0, 0, 0, 0, 64};
    EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 8), header);
    EXPECT_EQ(d[8], 0x80);
    // Resolutions are 16-bit big-endian: 300 arrives as 0x01 0x2C.
    EXPECT_EQ(d[10] << 8 | d[11], 300);
    EXPECT_EQ(d[12] << 8 | d[13], 600);
    const std::vector<uint8_t> width = {0x00, 0x01, 0x23, 0x45};
    // The same four width bytes are expected at offsets 22-25 and again at 56-59.
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 22, d.begin() + 26), width);
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 56, d.begin() + 60), width);
    EXPECT_EQ(d[33], 5);
    EXPECT_EQ(d[34], 24);
    EXPECT_EQ(d[39], 1);
    EXPECT_EQ(d[49], 0x80);
    EXPECT_EQ(d[55], 0x40);
    (void)scanner;
}

// In simulation mode the read builders return 0 without touching anything. The 0xA5 fill and the
// preset 7 and 9 reveal any write to an output.
TEST_F(BuilderTest, SimulationTouchesNoBufferAndOnlyTheDownloadGoesOut) {
    g_bDummyDevice = 1;
    uint8_t buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), 0xA5);
    EXPECT_EQ(VendorReadData(0x86, 0, 0, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(ScsiReadUnitConfiguration(0, 0, buffer), 0);
    uint32_t pixels = 7, lines = 9;
    EXPECT_EQ(ScsiReadImageSize(0, 0, &pixels, &lines, 0), 0);
    for (uint8_t b : buffer) {
        ASSERT_EQ(b, 0xA5);
    }
    EXPECT_EQ(pixels, 7u);
    EXPECT_EQ(lines, 9u);
    // The firmware download does not pretend: with no current device it says so, and a
    // simulated scanner never reports a firmware written that was not.
    EXPECT_EQ(ScsiWriteBufferDownload(0, 0, buffer, 0, 0, sizeof buffer), kScsiResultNoDevice);
    // With a scanner there, every other builder answers without reaching it.
    Attach(41);
    // Every table row is run again, now with model 41 attached; only the WRITE BUFFER row is
    // exempt from the zero-result check.
    for (const BuilderCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const ScsiStatus result = c.call();
        if (c.cdb[0] != 0x3B) {
            EXPECT_EQ(result, 0);
        }
    }
    // The scanner's command log holds exactly one entry, the download. None of the other builders
    // reached the device.
    const std::vector<emu::JournalEntry> sent = Scanner().Journal();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cdb[0], 0x3B);
}

}  // namespace
