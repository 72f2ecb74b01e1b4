// The Linux SCSI manager: scanners (peripheral type 6) reached through the kernel's sg
// driver with SG_IO. The host adapter id and target id are the kernel's host number and
// SCSI id. The system calls go through SgSystem so that tests can stand in for them.
#pragma once

#include <scsi/sg.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/aspi/aspi.h"

namespace aspi {

// The kernel's SCSI address and peripheral type of one sg device.
struct SgAddress {
    int hostNumber = 0;
    int channel = 0;
    int scsiId = 0;
    int lun = 0;
    int peripheralType = 0;
};

class SgSystem {
public:
    virtual ~SgSystem() = default;
    // Paths of the sg device nodes (/dev/sg*).
    virtual std::vector<std::string> ListDeviceNodes() = 0;
    // A descriptor, or -1 when the node cannot be opened.
    virtual int Open(const std::string& path) = 0;
    virtual void Close(int fd) = 0;
    // SG_GET_SCSI_ID; false when the ioctl fails.
    virtual bool GetScsiAddress(int fd, SgAddress& address) = 0;
    // SG_IO; the ioctl's result (0 success, -1 failure with errno).
    virtual int SgIo(int fd, sg_io_hdr_t& header) = 0;
};

// The real system calls.
std::unique_ptr<SgSystem> MakeLinuxSgSystem();

class SgProvider : public Provider {
public:
    explicit SgProvider(std::unique_ptr<SgSystem> system);
    ~SgProvider() override;
    SgProvider(const SgProvider&) = delete;
    SgProvider& operator=(const SgProvider&) = delete;

    // Scans the device nodes again; every call does, as loading the manager did.
    uint32_t GetASPI32SupportInfo() override;
    uint32_t SendASPI32Command(SRB_ExecSCSICmd& srb) override;
    uint32_t SendASPI32Command(SRB_Abort& srb) override;

    // Time-out that the kernel applies to one command.
    static constexpr uint32_t kCommandTimeoutMs = 120000;

private:
    void CloseAll();

    std::unique_ptr<SgSystem> system_;
    std::mutex mutex_;
    std::map<std::pair<uint8_t, uint8_t>, int> devices_;  // (host, target) -> descriptor
    uint8_t adapterCount_ = 0;
};

}  // namespace aspi
