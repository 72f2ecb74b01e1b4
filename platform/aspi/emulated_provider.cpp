#include "platform/aspi/emulated_provider.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace aspi {

void EmulatedProvider::Attach(std::shared_ptr<ScsiTarget> device, uint8_t haId, uint8_t target) {
    std::lock_guard lock(mutex_);
    devices_[{haId, target}] = std::move(device);
}

void EmulatedProvider::Detach(uint8_t haId, uint8_t target) {
    std::lock_guard lock(mutex_);
    devices_.erase({haId, target});
}

void EmulatedProvider::SetHostAdapterCount(uint8_t count) {
    std::lock_guard lock(mutex_);
    minimumAdapters_ = count;
}

void EmulatedProvider::SetLeavePending(uint8_t haId, uint8_t target, bool leavePending) {
    std::lock_guard lock(mutex_);
    std::erase(leavePending_, std::pair{haId, target});
    if (leavePending) {
        leavePending_.emplace_back(haId, target);
    }
}

std::vector<EmulatedProvider::AbortRecord> EmulatedProvider::Aborts() const {
    std::lock_guard lock(mutex_);
    return aborts_;
}

size_t EmulatedProvider::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

uint32_t EmulatedProvider::AdapterCountLocked() const {
    uint32_t count = minimumAdapters_;
    for (const auto& [address, device] : devices_) {
        count = std::max<uint32_t>(count, address.first + 1u);
    }
    return std::min<uint32_t>(count, 0xFF);
}

uint32_t EmulatedProvider::GetASPI32SupportInfo() {
    std::lock_guard lock(mutex_);
    return (uint32_t{kStatusCompleted} << 8) | AdapterCountLocked();
}

uint32_t EmulatedProvider::SendASPI32Command(SRB_ExecSCSICmd& srb) {
    const bool valid = srb.command == kCommandExecuteScsi && srb.cdbLength != 0 &&
                       srb.cdbLength <= kCdbSize &&
                       (srb.bufferLength == 0 || srb.buffer != nullptr);
    std::shared_ptr<ScsiTarget> device;
    uint32_t adapters = 0;
    {
        std::lock_guard lock(mutex_);
        adapters = AdapterCountLocked();
        if (valid && srb.haId < adapters &&
            std::ranges::find(leavePending_, std::pair{srb.haId, srb.target}) !=
                leavePending_.end()) {
            // The block now belongs to the manager until an abort completes it.
            MarkPending(srb);
            pending_.push_back(&srb);
            return kStatusPending;
        }
        auto it = devices_.find({srb.haId, srb.target});
        if (it != devices_.end()) {
            device = it->second;
        }
    }
    srb.haStatus = kHostStatusOk;
    srb.targetStatus = kTargetStatusGood;
    srb.residue = srb.bufferLength;
    uint8_t status = kStatusCompleted;
    if (!valid) {
        status = kStatusInvalidRequest;
    } else if (srb.haId >= adapters) {
        status = kStatusInvalidHostAdapter;
    } else if (!device || srb.lun != 0) {
        status = kStatusNoDevice;
    } else if (!device->Present()) {
        // A target that stopped answering: selection times out.
        srb.haStatus = kHostStatusSelectionTimeout;
        status = kStatusError;
    } else {
        DataDirection direction = DataDirection::None;
        if (srb.bufferLength != 0) {
            if (srb.flags & kFlagDataIn) {
                direction = DataDirection::In;
            } else if (srb.flags & kFlagDataOut) {
                direction = DataDirection::Out;
            }
        }
        std::span<uint8_t> data;
        if (direction != DataDirection::None) {
            data = std::span<uint8_t>(srb.buffer, srb.bufferLength);
        }
        ScsiReply reply =
            device->Execute(std::span<const uint8_t>(srb.cdb, srb.cdbLength), direction, data);
        srb.targetStatus = reply.status;
        srb.residue = static_cast<uint32_t>(data.size() - std::min(reply.transferred, data.size()));
        if (reply.status == kTargetStatusCheckCondition) {
            const size_t n =
                std::min<size_t>({reply.sense.size(), srb.senseLength, sizeof(srb.senseArea)});
            std::memset(srb.senseArea, 0, sizeof(srb.senseArea));
            std::memcpy(srb.senseArea, reply.sense.data(), n);
            status = kStatusError;
        }
    }
    CompleteRequest(srb, status);
    return status;
}

uint32_t EmulatedProvider::SendASPI32Command(SRB_Abort& srb) {
    SRB_ExecSCSICmd* request = nullptr;
    {
        std::lock_guard lock(mutex_);
        AbortRecord record;
        record.haId = srb.haId;
        // Only a request of the same host adapter that is still held can be aborted.
        auto it = std::ranges::find(pending_, srb.request);
        if (srb.request != nullptr && it != pending_.end() && (*it)->haId == srb.haId) {
            request = *it;
            pending_.erase(it);
            record.found = true;
            record.target = request->target;
            record.opcode = request->cdb[0];
        }
        aborts_.push_back(record);
    }
    if (request == nullptr) {
        srb.status = kStatusAbortFailed;
        return srb.status;
    }
    request->haStatus = kHostStatusOk;
    request->residue = request->bufferLength;
    CompleteRequest(*request, kStatusAborted);
    srb.status = kStatusCompleted;
    return srb.status;
}

}  // namespace aspi
