#include "platform/aspi/sg_provider.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace aspi {

namespace {

inline constexpr int kPeripheralTypeScanner = 6;
// Kernel host bytes that mean the target did not answer or the command timed out.
inline constexpr int kHostNoConnect = 0x01;
inline constexpr int kHostTimeOut = 0x03;

class LinuxSgSystem : public SgSystem {
public:
    std::vector<std::string> ListDeviceNodes() override {
        std::vector<std::string> nodes;
        glob_t found{};
        if (glob("/dev/sg[0-9]*", 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; ++i) {
                nodes.emplace_back(found.gl_pathv[i]);
            }
        }
        globfree(&found);
        return nodes;
    }
    int Open(const std::string& path) override {
        return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    void Close(int fd) override { ::close(fd); }
    bool GetScsiAddress(int fd, SgAddress& address) override {
        struct sg_scsi_id id {};
        if (ioctl(fd, SG_GET_SCSI_ID, &id) != 0) {
            return false;
        }
        address.hostNumber = id.host_no;
        address.channel = id.channel;
        address.scsiId = id.scsi_id;
        address.lun = id.lun;
        address.peripheralType = id.scsi_type;
        return true;
    }
    int SgIo(int fd, sg_io_hdr_t& header) override { return ioctl(fd, SG_IO, &header); }
};

}  // namespace

std::unique_ptr<SgSystem> MakeLinuxSgSystem() {
    return std::make_unique<LinuxSgSystem>();
}

SgProvider::SgProvider(std::unique_ptr<SgSystem> system) : system_(std::move(system)) {}

SgProvider::~SgProvider() {
    CloseAll();
}

void SgProvider::CloseAll() {
    for (const auto& [address, fd] : devices_) {
        system_->Close(fd);
    }
    devices_.clear();
    adapterCount_ = 0;
}

uint32_t SgProvider::GetASPI32SupportInfo() {
    std::lock_guard lock(mutex_);
    CloseAll();
    int highestHost = -1;
    for (const std::string& node : system_->ListDeviceNodes()) {
        const int fd = system_->Open(node);
        if (fd < 0) {
            continue;
        }
        SgAddress address;
        // Only LUN 0 of scanners is reachable, and the ids must fit the request block.
        const bool usable = system_->GetScsiAddress(fd, address) &&
                            address.peripheralType == kPeripheralTypeScanner && address.lun == 0 &&
                            address.hostNumber >= 0 && address.hostNumber < 0xFF &&
                            address.scsiId >= 0 && address.scsiId < 16 &&
                            !devices_.contains({static_cast<uint8_t>(address.hostNumber),
                                                static_cast<uint8_t>(address.scsiId)});
        if (!usable) {
            system_->Close(fd);
            continue;
        }
        devices_[{static_cast<uint8_t>(address.hostNumber), static_cast<uint8_t>(address.scsiId)}] =
            fd;
        highestHost = std::max(highestHost, address.hostNumber);
    }
    adapterCount_ = static_cast<uint8_t>(highestHost + 1);
    return (uint32_t{kStatusCompleted} << 8) | adapterCount_;
}

uint32_t SgProvider::SendASPI32Command(SRB_ExecSCSICmd& srb) {
    srb.haStatus = kHostStatusOk;
    srb.targetStatus = kTargetStatusGood;
    srb.residue = srb.bufferLength;
    uint8_t status = kStatusCompleted;
    std::unique_lock lock(mutex_);
    auto it = devices_.find({srb.haId, srb.target});
    if (srb.command != kCommandExecuteScsi || srb.cdbLength == 0 || srb.cdbLength > kCdbSize ||
        (srb.bufferLength != 0 && srb.buffer == nullptr)) {
        status = kStatusInvalidRequest;
    } else if (srb.haId >= adapterCount_) {
        status = kStatusInvalidHostAdapter;
    } else if (it == devices_.end() || srb.lun != 0) {
        status = kStatusNoDevice;
    } else {
        const int fd = it->second;
        lock.unlock();
        sg_io_hdr_t header{};
        header.interface_id = 'S';
        header.dxfer_direction = SG_DXFER_NONE;
        if (srb.bufferLength != 0 && (srb.flags & kFlagDataIn)) {
            header.dxfer_direction = SG_DXFER_FROM_DEV;
        } else if (srb.bufferLength != 0 && (srb.flags & kFlagDataOut)) {
            header.dxfer_direction = SG_DXFER_TO_DEV;
        }
        if (header.dxfer_direction != SG_DXFER_NONE) {
            header.dxfer_len = srb.bufferLength;
            header.dxferp = srb.buffer;
        }
        header.cmdp = srb.cdb;
        header.cmd_len = srb.cdbLength;
        uint8_t sense[kSenseAreaSize] = {};
        header.sbp = sense;
        header.mx_sb_len =
            static_cast<unsigned char>(std::min<size_t>(srb.senseLength, sizeof(sense)));
        header.timeout = kCommandTimeoutMs;
        if (system_->SgIo(fd, header) != 0) {
            // The node went away or refused the command.
            srb.haStatus = kHostStatusSelectionTimeout;
            status = kStatusError;
        } else {
            srb.targetStatus = header.status;
            if (header.dxfer_direction != SG_DXFER_NONE) {
                const int resid =
                    std::clamp<int>(header.resid, 0, static_cast<int>(srb.bufferLength));
                srb.residue = static_cast<uint32_t>(resid);
            } else {
                srb.residue = 0;
            }
            if (header.host_status != 0) {
                srb.haStatus = header.host_status == kHostNoConnect ? kHostStatusSelectionTimeout
                               : header.host_status == kHostTimeOut ? kHostStatusTimeout
                                                                    : kHostStatusError;
                status = kStatusError;
            }
            if (header.status == kTargetStatusCheckCondition) {
                // The kernel never writes more than mx_sb_len; clamp all the same.
                const size_t n = std::min<size_t>(header.sb_len_wr, header.mx_sb_len);
                std::memset(srb.senseArea, 0, sizeof(srb.senseArea));
                std::memcpy(srb.senseArea, sense, n);
                status = kStatusError;
            }
        }
    }
    CompleteRequest(srb, status);
    return status;
}

uint32_t SgProvider::SendASPI32Command(SRB_Abort& srb) {
    // SG_IO blocks until the command ends or the kernel's time-out aborts it.
    srb.status = kStatusAbortFailed;
    return srb.status;
}

}  // namespace aspi
