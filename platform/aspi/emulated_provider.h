// The emulated SCSI manager: emulated scanners attached as targets of host adapters.
// Requests execute at once on the caller's thread, unless a test leaves a target's
// requests pending (a target that never answers) until they are aborted.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/aspi/aspi.h"
#include "platform/aspi/scsi_target.h"

namespace aspi {

class EmulatedProvider : public Provider {
public:
    // Attaches a device as target `target` (0-15) of host adapter `haId`; replaces one
    // attached there before. The adapter count covers the highest adapter attached.
    void Attach(std::shared_ptr<ScsiTarget> device, uint8_t haId, uint8_t target);
    void Detach(uint8_t haId, uint8_t target);
    // Number of host adapters reported when no device is attached (0 by default).
    void SetHostAdapterCount(uint8_t count);
    // Requests to the target stay pending (the manager keeps the block) until an abort
    // request names them; aborted ones complete with kStatusAborted.
    void SetLeavePending(uint8_t haId, uint8_t target, bool leavePending);

    // One abort request as it arrived: its host adapter, and the target and operation
    // code of the pending request it named (found false when it named none).
    struct AbortRecord {
        uint8_t haId = 0;
        bool found = false;
        uint8_t target = 0;
        uint8_t opcode = 0;
    };
    std::vector<AbortRecord> Aborts() const;
    // Requests the manager still holds.
    size_t PendingCount() const;

    uint32_t GetASPI32SupportInfo() override;
    uint32_t SendASPI32Command(SRB_ExecSCSICmd& srb) override;
    uint32_t SendASPI32Command(SRB_Abort& srb) override;

private:
    uint32_t AdapterCountLocked() const;

    mutable std::mutex mutex_;
    std::map<std::pair<uint8_t, uint8_t>, std::shared_ptr<ScsiTarget>> devices_;
    uint8_t minimumAdapters_ = 0;
    std::vector<std::pair<uint8_t, uint8_t>> leavePending_;
    std::vector<SRB_ExecSCSICmd*> pending_;
    std::vector<AbortRecord> aborts_;
};

}  // namespace aspi
