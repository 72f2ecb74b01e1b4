#include "platform/aspi/sg_provider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for /dev/sg* and the two ioctls.
class FakeSg : public aspi::SgSystem {
public:
    std::map<std::string, aspi::SgAddress> nodes;
    sg_io_hdr_t seen{};
    std::vector<uint8_t> seenCdb;
    std::vector<uint8_t> answer;  // data in
    uint8_t status = 0;
    std::vector<uint8_t> sense;
    int resid = 0;
    int result = 0;

    std::vector<std::string> ListDeviceNodes() override {
        std::vector<std::string> out;
        for (const auto& [path, address] : nodes) {
            out.push_back(path);
        }
        return out;
    }
    int Open(const std::string& path) override {
        auto it = nodes.find(path);
        return it == nodes.end() ? -1 : 100 + static_cast<int>(std::distance(nodes.begin(), it));
    }
    void Close(int) override {}
    bool GetScsiAddress(int fd, aspi::SgAddress& address) override {
        auto it = nodes.begin();
        std::advance(it, fd - 100);
        address = it->second;
        return true;
    }
    int SgIo(int, sg_io_hdr_t& header) override {
        seen = header;
        seenCdb.assign(header.cmdp, header.cmdp + header.cmd_len);
        if (header.dxfer_direction == SG_DXFER_FROM_DEV) {
            std::memcpy(header.dxferp, answer.data(),
                        std::min<size_t>(answer.size(), header.dxfer_len));
        }
        header.status = status;
        header.resid = resid;
        const size_t n = std::min<size_t>(sense.size(), header.mx_sb_len);
        if (n != 0) {
            std::memcpy(header.sbp, sense.data(), n);
        }
        header.sb_len_wr = static_cast<unsigned char>(n);
        return result;
    }
};

TEST(SgProviderTest, ScanListsScannersOnly) {
    auto fake = std::make_unique<FakeSg>();
    fake->nodes["/dev/sg0"] = {0, 0, 0, 0, 0};  // a disk
    fake->nodes["/dev/sg1"] = {2, 0, 5, 0, 6};  // a scanner on host 2, id 5
    FakeSg* sg = fake.get();
    aspi::SgProvider provider(std::move(fake));
    EXPECT_EQ(provider.GetASPI32SupportInfo(), 0x0103u);

    aspi::SRB_ExecSCSICmd srb{};
    srb.cdbLength = 6;
    srb.haId = 0;
    srb.target = 0;
    EXPECT_EQ(provider.SendASPI32Command(srb), aspi::kStatusNoDevice);
    srb.haId = 2;
    srb.target = 5;
    EXPECT_EQ(provider.SendASPI32Command(srb), aspi::kStatusCompleted);
    EXPECT_EQ(sg->seen.dxfer_direction, SG_DXFER_NONE);
}

TEST(SgProviderTest, MapsCdbDirectionDataSenseAndResidue) {
    auto fake = std::make_unique<FakeSg>();
    fake->nodes["/dev/sg3"] = {0, 0, 1, 0, 6};
    FakeSg* sg = fake.get();
    aspi::SgProvider provider(std::move(fake));
    provider.GetASPI32SupportInfo();

    uint8_t data[16] = {};
    aspi::SRB_ExecSCSICmd in{};
    in.target = 1;
    in.flags = aspi::kFlagDataIn;
    in.cdbLength = 10;
    in.cdb[0] = 0x28;
    in.buffer = data;
    in.bufferLength = sizeof(data);
    in.senseLength = 14;
    sg->answer = {9, 8, 7};
    sg->resid = 13;
    EXPECT_EQ(provider.SendASPI32Command(in), aspi::kStatusCompleted);
    EXPECT_EQ(sg->seen.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(sg->seenCdb.size(), 10u);
    EXPECT_EQ(sg->seenCdb[0], 0x28);
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(in.residue, 13u);
    EXPECT_EQ(sg->seen.mx_sb_len, 14);

    sg->status = aspi::kTargetStatusCheckCondition;
    sg->sense = std::vector<uint8_t>(18, 0);
    sg->sense[2] = 0x06;
    sg->sense[12] = 0x29;
    uint8_t out[4] = {1, 2, 3, 4};
    aspi::SRB_ExecSCSICmd write{};
    write.target = 1;
    write.flags = aspi::kFlagDataOut;
    write.cdbLength = 6;
    write.buffer = out;
    write.bufferLength = 4;
    write.senseLength = 14;
    EXPECT_EQ(provider.SendASPI32Command(write), aspi::kStatusError);
    EXPECT_EQ(sg->seen.dxfer_direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(write.targetStatus, aspi::kTargetStatusCheckCondition);
    EXPECT_EQ(write.senseArea[2], 0x06);
    EXPECT_EQ(write.senseArea[12], 0x29);
    EXPECT_EQ(write.senseArea[14], 0);  // nothing past the sense length

    sg->result = -1;
    EXPECT_EQ(provider.SendASPI32Command(write), aspi::kStatusError);
    EXPECT_EQ(write.haStatus, aspi::kHostStatusSelectionTimeout);
}

}  // namespace
