// One sg device node with a target behind it: the Linux provider's seam served by an
// emulated scanner, so that whole jobs run through the provider and its own thread. The
// target's reply becomes what the pass-through reports (status, sense, residue); a target
// that is not present answers as a device the bus cannot reach.
#pragma once

#include <scsi/sg_io_linux.h>
#include <scsi/sg_pt.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/aspi/scsi_target.h"
#include "platform/aspi/sg_provider.h"

namespace testsupport {

class SgOverTarget : public aspi::SgSystem {
public:
    SgOverTarget(std::shared_ptr<aspi::ScsiTarget> target, aspi::SgAddress address)
        : target_(std::move(target)), address_(address) {}

    std::vector<std::string> ListDeviceNodes() override { return {"/dev/sg0"}; }
    int Open(const std::string& path) override { return path == "/dev/sg0" ? kFd : -1; }
    void Close(int) override {}
    bool GetScsiAddress(int fd, aspi::SgAddress& address) override {
        address = address_;
        return fd == kFd;
    }
    aspi::SgOutcome Execute(int, const aspi::SgCommand& command) override {
        aspi::SgOutcome outcome;
        if (!target_->Present()) {
            outcome.category = SCSI_PT_RESULT_TRANSPORT_ERR;
            outcome.hostStatus = SG_LIB_DID_NO_CONNECT;
            return outcome;
        }
        const aspi::DataDirection direction =
            command.direction == aspi::SgDirection::In    ? aspi::DataDirection::In
            : command.direction == aspi::SgDirection::Out ? aspi::DataDirection::Out
                                                          : aspi::DataDirection::None;
        const aspi::ScsiReply reply = target_->Execute(command.cdb, direction, command.data);
        outcome.status = reply.status;
        outcome.residue = static_cast<int>(command.data.size() -
                                           std::min(reply.transferred, command.data.size()));
        if (reply.status == aspi::kTargetStatusCheckCondition) {
            outcome.category = SCSI_PT_RESULT_SENSE;
            const size_t n = std::min(reply.sense.size(), command.sense.size());
            std::copy_n(reply.sense.begin(), n, command.sense.begin());
            outcome.senseLength = static_cast<int>(n);
        } else {
            outcome.category = reply.status == aspi::kTargetStatusGood ? SCSI_PT_RESULT_GOOD
                                                                       : SCSI_PT_RESULT_STATUS;
        }
        return outcome;
    }

private:
    static constexpr int kFd = 3;
    std::shared_ptr<aspi::ScsiTarget> target_;
    aspi::SgAddress address_;
};

}  // namespace testsupport
