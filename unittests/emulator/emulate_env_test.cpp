#include "emulator/emulate_env.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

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
    const EmulatedScanners attached = AttachScanners(entries);
    ASSERT_EQ(attached.scanners.size(), 3u);

    // Two targets on host adapter 0.
    EXPECT_EQ(attached.provider->GetASPI32SupportInfo() & 0xFF, 1u);
    aspi::SRB_ExecSCSICmd srb;
    uint8_t inquiry[96] = {};
    srb.haId = 0;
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

}  // namespace
}  // namespace emu
