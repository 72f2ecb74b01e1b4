/*
 * Tests turning an emulation spec string into scanners an ASPI or still-image caller can reach,
 * and the simulated operator that answers prompts. ParseEmulateSpec turns
 * "interface:vendor/product" entries separated by ';' into EmulateEntry values, and on any failure
 * returns false with an error text and leaves the output vector unchanged. AttachScanners or
 * AttachFromEnvironment then builds the scanners, an ASPI provider and a still-image service, and
 * reports whether an operator is present. FollowPrompt reads a prompt text and, only when the
 * operator is present, turns reference plates by setting bits in byte 0 of each scanner's unit
 * configuration. Every attaching test ends by calling aspi::ResetProvider and
 * sti::InstallService(nullptr).
 */
#include "emulator/emulate_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "emulator/scanner_state.h"

namespace emu {
namespace {

// Blanks around ':', '/' and ';' are accepted, spaces inside the product name are kept, and the
// trailing ';' adds no empty entry; "sti-usb11" and "sti-scsi" each map to their own interface
// value.
TEST(EmulateSpecTest, ParsesEntriesWithBlanksAndATrailingSeparator) {
    std::vector<EmulateEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseEmulateSpec(
        " aspi:Dapne/Lumifold 2992 ; sti-usb11 : Dapne / Lumifold 9100;sti-scsi:WT+G/WTG 8355;",
        &entries, &error))
        << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].interface, EmulatedInterface::Aspi);
    EXPECT_EQ(entries[0].profile.modelCode, 41);
    EXPECT_EQ(entries[1].interface, EmulatedInterface::StiUsb11);
    EXPECT_EQ(entries[1].profile.product, "Lumifold 9100");
    EXPECT_EQ(entries[2].interface, EmulatedInterface::StiScsi);
    EXPECT_EQ(entries[2].profile.subCode, 16);

    // An empty spec succeeds and clears the vector, so the three entries from the parse above are
    // gone.
    ASSERT_TRUE(ParseEmulateSpec("", &entries, &error));
    EXPECT_TRUE(entries.empty());
}

TEST(EmulateSpecTest, BadValuesNameTheirFault) {
    const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {"usb:Dapne/Lumifold 2992", "unknown interface \"usb\""},
        {"aspi:Dapne/Lumifold 9999", "no emulated scanner \"Dapne/Lumifold 9999\""},
        {"aspi:Dapne Lumifold 2992", "is not <interface>:<vendor>/<product>"},
        {"aspi:Dapne/Lumifold 2992;Lumifold 9100", "\"Lumifold 9100\" is not"},
    };
    for (const auto& c : cases) {
        // The vector starts with one element so the size check at the end can show that a failed
        // parse leaves it as it was.
        std::vector<EmulateEntry> entries(1);
        std::string error;
        EXPECT_FALSE(ParseEmulateSpec(c.value, &entries, &error)) << c.value;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(entries.size(), 1u);  // untouched on failure
    }
}

TEST(EmulateSpecTest, AttachedScannersAppearThroughBothStandIns) {
    std::vector<EmulateEntry> entries;
    std::string error;
    ASSERT_TRUE(
        ParseEmulateSpec("aspi:Dapne/Lumifold 2992;sti-usb:Dapne/Lumifold 9100;"
                         "aspi:Dapne/Lumifold 142",
                         &entries, &error));
    // The spec names two aspi entries and one sti-usb entry; scanners keeps all three in spec
    // order.
    const EmulatedScanners attached = AttachScanners(entries);
    ASSERT_EQ(attached.scanners.size(), 3u);

    // Two targets on host adapter 0.
    EXPECT_EQ(attached.provider->GetASPI32SupportInfo() & 0xFF, 1u);
    aspi::SRB_ExecSCSICmd srb;
    uint8_t inquiry[96] = {};
    srb.haId = 0;
    // Target 1 is the second aspi entry, the third in the spec, so the INQUIRY product field at
    // bytes 16 to 27 must carry that entry's product name.
    srb.target = 1;
    srb.flags = aspi::kFlagDataIn;
    srb.buffer = inquiry;
    srb.bufferLength = sizeof(inquiry);
    srb.senseLength = 14;
    srb.cdbLength = 6;
    srb.cdb[0] = 0x12;
    srb.cdb[4] = 96;
    attached.provider->SendASPI32Command(srb);
    EXPECT_EQ(aspi::RequestStatus(srb), aspi::kStatusCompleted);
    EXPECT_EQ(std::string(inquiry + 16, inquiry + 28), "Lumifold 142");

    std::vector<sti::DeviceInformation> devices;
    ASSERT_EQ(attached.service->GetDeviceList(devices), sti::kOk);
    // Only the sti-usb entry becomes a still-image device, so the list has exactly one.
    ASSERT_EQ(devices.size(), 1u);

    aspi::ResetProvider();
    sti::InstallService(nullptr);
}

TEST(EmulateSpecTest, ButtonsOfAStillImageScannerBecomeItsDeviceEvents) {
    std::vector<EmulateEntry> entries;
    std::string error;
    ASSERT_TRUE(
        ParseEmulateSpec("sti-usb:Dapne/Lumifold 9100;aspi:Dapne/Lumifold 142", &entries, &error));
    const EmulatedScanners attached = AttachScanners(entries);
    std::vector<sti::DeviceInformation> devices;
    ASSERT_EQ(attached.service->GetDeviceList(devices), sti::kOk);
    ASSERT_EQ(devices.size(), 1u);
    std::shared_ptr<sti::StiDevice> device;
    ASSERT_EQ(
        attached.service->CreateDevice(devices[0].internalName, sti::kDeviceCreateStatus, device),
        sti::kOk);

    // Each press is checked against the last notification, so a press that raises nothing leaves
    // the previous event: button 5 follows button 1 and still reads the feeder-loaded event.
    struct Case {
        uint32_t button;
        sti::Guid code;
    } cases[] = {
        {2, sti::kEventScanImage},
        {6, sti::kEventButton2},
        {1, sti::kEventFeederLoaded},
        {5, sti::kEventFeederLoaded},  // a long press raises nothing: the last event stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // scanners[0] is the sti-usb entry because it comes first in the spec; scanners[1] is the
        // aspi one.
        attached.scanners[0]->PressButton(c.button);
        sti::Notification last;
        ASSERT_EQ(device->GetLastNotificationData(last), sti::kOk);
        EXPECT_EQ(last.code, c.code);
    }
    // The SCSI scanner has no still-image device to raise events on.
    attached.scanners[1]->PressButton(2);

    device.reset();
    aspi::ResetProvider();
    sti::InstallService(nullptr);
}

// The two top bits of unit byte 0, one per reference plate: the cases show 0x80 as the front plate
// and 0x40 as the back, with a set bit meaning black.
constexpr uint8_t kPlateBits = 0xC0;

// Byte 0 of the unit configuration: the plates and the unit bits beside them.
uint8_t UnitByte(EmulatedScanner& scanner) {
    return scanner.Inspect([](ScannerState& s) { return s.blocks.UnitConfiguration()[0]; });
}

uint8_t Plates(EmulatedScanner& scanner) {
    return UnitByte(scanner) & kPlateBits;
}

void SetPlates(EmulatedScanner& scanner, uint8_t plates) {
    scanner.Inspect([plates](ScannerState& s) {
        std::vector<uint8_t> configuration = s.blocks.UnitConfiguration();
        // Only the plate bits are replaced; the six other bits keep their value, which the
        // operator test compares after every prompt.
        configuration[0] = static_cast<uint8_t>((configuration[0] & ~kPlateBits) | plates);
        s.blocks.SetUnitConfiguration(configuration);
    });
}

// The operator turns the plates the prompt names to the side it names, leaves the other
// plate and the rest of the byte as they are, and ignores every other prompt.
TEST(EmulateOperatorTest, TurnsThePlatesThePromptAsksFor) {
    // Worked case: "Back : White" from 0xC0 clears only 0x40 and gives 0x80, while "Front :
    // White" from 0xC0 gives 0x40. Both the "switch" and the "reverse" headings are obeyed; the
    // door prompt and a side line without a heading change nothing.
    const struct {
        const char* prompt;
        uint8_t before;
        uint8_t after;
    } cases[] = {
        {"Please switch the Reference Plate.\r\n\r\nFront :  Black  Back : Black  ", 0x00, 0xC0},
        {"Please switch the Reference Plate.\r\n\r\nBack : White  ", 0xC0, 0x80},
        {"Please switch the Reference Plate.\r\n\r\nFront :  White  ", 0xC0, 0x40},
        {"Please reverse the Reference Plate.\r\n\r\nFront :  White  Back : White  ", 0xC0, 0x00},
        {"Please reverse the Reference Plate.\r\n\r\nBack : Black  ", 0x00, 0x40},
        {"Please open the door of the scanner.\r\nAnd clean the Conveyor, Rollers, and the "
         "surfaces of Image Sensor and Reference Plate portions (Front and Back).",
         0x80, 0x80},
        {"Front :  White  ", 0x80, 0x80},
    };
    std::vector<EmulateEntry> entries;
    std::string error;
    ASSERT_TRUE(
        ParseEmulateSpec("aspi:Dapne/Lumifold 142;aspi:Dapne/Lumifold 9100", &entries, &error));
    EmulatedScanners attached = AttachScanners(entries);
    // Taken from the first scanner and expected of both after every prompt, so the two models must
    // start with the same non-plate bits.
    const uint8_t unitBits = UnitByte(*attached.scanners[0]) & ~kPlateBits;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        for (bool operated : {false, true}) {
            // Each case runs once without and once with the operator, from the same starting
            // plates; without one the plates must stay at before.
            attached.operated = operated;
            for (const auto& scanner : attached.scanners)
                SetPlates(*scanner, c.before);
            FollowPrompt(attached, c.prompt);
            for (const auto& scanner : attached.scanners) {
                EXPECT_EQ(Plates(*scanner), operated ? c.after : c.before) << operated;
                EXPECT_EQ(UnitByte(*scanner) & ~kPlateBits, unitBits);
            }
        }
    }
    aspi::ResetProvider();
    sti::InstallService(nullptr);
}

// The scanners a program finds have the operator; those a test builds have none.
TEST(EmulateOperatorTest, OnlyTheProgramsScannersHaveAnOperator) {
    setenv("OMBRELAY_EMULATE", "aspi:Dapne/Lumifold 142", 1);
    EmulatedScanners attached;
    std::string error;
    ASSERT_TRUE(AttachFromEnvironment(&attached, &error)) << error;
    // The variable is removed right after attaching so later tests find no spec in the
    // environment.
    unsetenv("OMBRELAY_EMULATE");
    EXPECT_TRUE(attached.operated);
    SetPlates(*attached.scanners[0], 0x00);
    // The spec from the environment gives an operated set, so this prompt turns the front plate
    // black: 0x00 becomes 0x80.
    FollowPrompt(attached, "Please switch the Reference Plate.\r\n\r\nFront :  Black  ");
    EXPECT_EQ(Plates(*attached.scanners[0]), 0x80);

    std::vector<EmulateEntry> entries;
    ASSERT_TRUE(ParseEmulateSpec("aspi:Dapne/Lumifold 142", &entries, &error));
    // Attaching a parsed spec directly leaves operated false even for the same scanner.
    EXPECT_FALSE(AttachScanners(entries).operated);
    aspi::ResetProvider();
    sti::InstallService(nullptr);
}

}  // namespace
}  // namespace emu
