/*
 * Emulates a SCSI manager whose devices are attached by adapter and target id and answer on the
 * caller's thread, so requests complete before SendASPI32Command returns. The only exception is an
 * address marked leave-pending: its requests are held in pending_ until an abort completes them. A
 * mutex guards devices_, the minimum adapter count, the leave-pending list, pending_ and the abort
 * log. Each setter calls Changed() under that lock. ResolvedTarget captures generation_ when it is
 * resolved and falls back to the full path once the value differs.
 */
#include "platform/aspi/emulated_provider.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace aspi {

void EmulatedProvider::Attach(std::shared_ptr<ScsiTarget> device, uint8_t haId, uint8_t target) {
    std::lock_guard lock(mutex_);
    // Assigning through operator[] replaces any device already attached at that address.
    devices_[{haId, target}] = std::move(device);
    Changed();
}

void EmulatedProvider::Detach(uint8_t haId, uint8_t target) {
    std::lock_guard lock(mutex_);
    devices_.erase({haId, target});
    Changed();
}

void EmulatedProvider::SetHostAdapterCount(uint8_t count) {
    std::lock_guard lock(mutex_);
    minimumAdapters_ = count;
    Changed();
}

void EmulatedProvider::SetLeavePending(uint8_t haId, uint8_t target, bool leavePending) {
    std::lock_guard lock(mutex_);
    // Erasing first keeps each address in the list at most once; passing false only removes it.
    std::erase(leavePending_, std::pair{haId, target});
    if (leavePending) {
        leavePending_.emplace_back(haId, target);
    }
    Changed();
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
    // The count is the larger of the set minimum and the highest attached adapter plus one, capped
    // at 0xFF. With a minimum of 1 and devices on adapters 0 and 2, it is 3.
    uint32_t count = minimumAdapters_;
    for (const auto& [address, device] : devices_) {
        count = std::max<uint32_t>(count, address.first + 1u);
    }
    return std::min<uint32_t>(count, 0xFF);
}

uint32_t EmulatedProvider::GetASPI32SupportInfo() {
    std::lock_guard lock(mutex_);
    // Three adapters give 0x0103.
    return (uint32_t{kStatusCompleted} << 8) | AdapterCountLocked();
}

bool EmulatedProvider::Valid(const SRB_ExecSCSICmd& srb) {
    // The CDB length must be 1 to 16, and a buffer is needed only when bufferLength is non-zero.
    return srb.command == kCommandExecuteScsi && srb.cdbLength != 0 && srb.cdbLength <= kCdbSize &&
           (srb.bufferLength == 0 || srb.buffer != nullptr);
}

uint32_t EmulatedProvider::SendASPI32Command(SRB_ExecSCSICmd& srb) {
    const bool valid = Valid(srb);
    std::shared_ptr<ScsiTarget> device;
    uint32_t adapters = 0;
    {
        std::lock_guard lock(mutex_);
        adapters = AdapterCountLocked();
        // Only valid requests to an existing adapter are held. No device sees them, and the
        // caller's block stays in pending_.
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
            // The shared_ptr copy keeps the device alive after the lock is dropped, so a Detach
            // during Execute cannot destroy it.
            device = it->second;
        }
    }
    if (!valid || srb.haId >= adapters) {
        srb.haStatus = kHostStatusOk;
        srb.targetStatus = kTargetStatusGood;
        srb.residue = srb.bufferLength;
        // An invalid block takes precedence over an out-of-range adapter. Either way nothing
        // moved, so residue is the whole buffer.
        const uint8_t status = valid ? kStatusInvalidHostAdapter : kStatusInvalidRequest;
        CompleteAtOnce(srb, status);
        return status;
    }
    return ExecuteOn(device.get(), srb);
}

uint32_t EmulatedProvider::ExecuteOn(ScsiTarget* device, SRB_ExecSCSICmd& srb) {
    srb.haStatus = kHostStatusOk;
    srb.targetStatus = kTargetStatusGood;
    srb.residue = srb.bufferLength;
    uint8_t status = kStatusCompleted;
    // An address with no device on an adapter in range, or any LUN other than 0, gives
    // kStatusNoDevice.
    if (device == nullptr || srb.lun != 0) {
        status = kStatusNoDevice;
    } else if (!device->Present()) {
        // A target that stopped answering: selection times out.
        srb.haStatus = kHostStatusSelectionTimeout;
        status = kStatusError;
    } else {
        DataDirection direction = DataDirection::None;
        if (srb.bufferLength != 0) {
            // DataIn is checked first, so a block with both direction flags reads in.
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
        // Residue is the part of the span that did not move, clamped at zero: a 512-byte read with
        // 200 bytes transferred leaves 312.
        srb.residue = static_cast<uint32_t>(data.size() - std::min(reply.transferred, data.size()));
        // Only check condition fails the request. The sense copy is limited by the reply,
        // senseLength and the 32-byte area, and the rest of the area is zeroed.
        if (reply.status == kTargetStatusCheckCondition) {
            const size_t n =
                std::min<size_t>({reply.sense.size(), srb.senseLength, sizeof(srb.senseArea)});
            std::memset(srb.senseArea, 0, sizeof(srb.senseArea));
            std::copy_n(reply.sense.begin(), n, srb.senseArea);
            status = kStatusError;
        }
    }
    // Still on the caller's thread: the caller finds the request done and does not wait.
    CompleteAtOnce(srb, status);
    return status;
}

class EmulatedProvider::ResolvedTarget : public Target {
public:
    ResolvedTarget(EmulatedProvider& provider, uint8_t haId, uint8_t target,
                   std::shared_ptr<ScsiTarget> device, uint64_t generation)
        : provider_(provider),
          haId_(haId),
          target_(target),
          device_(std::move(device)),
          generation_(generation) {}

    uint32_t Execute(SRB_ExecSCSICmd& srb) override {
        // It falls back to the full locked path when the configuration changed since resolving, or
        // when the block names another address or is invalid. Otherwise it skips the lock and the
        // lookup.
        if (provider_.generation_.load(std::memory_order_acquire) != generation_ ||
            srb.haId != haId_ || srb.target != target_ || !Valid(srb)) {
            return provider_.SendASPI32Command(srb);
        }
        return ExecuteOn(device_.get(), srb);
    }

private:
    // The provider must outlive this target.
    EmulatedProvider& provider_;
    uint8_t haId_;
    uint8_t target_;
    std::shared_ptr<ScsiTarget> device_;
    uint64_t generation_;
};

std::shared_ptr<Target> EmulatedProvider::ResolveTarget(uint8_t haId, uint8_t target) {
    std::lock_guard lock(mutex_);
    // Only a plain attached target: the others keep the manager's full rules.
    auto it = devices_.find({haId, target});
    // Unattached addresses, adapters beyond the count and held addresses get no shortcut.
    if (it == devices_.end() || haId >= AdapterCountLocked() ||
        std::ranges::find(leavePending_, std::pair{haId, target}) != leavePending_.end()) {
        return nullptr;
    }
    return std::make_shared<ResolvedTarget>(*this, haId, target, it->second,
                                            generation_.load(std::memory_order_relaxed));
}

uint32_t EmulatedProvider::SendASPI32Command(SRB_Abort& srb) {
    SRB_ExecSCSICmd* request = nullptr;
    {
        std::lock_guard lock(mutex_);
        AbortRecord record;
        record.haId = srb.haId;
        // Only a request of the same host adapter that is still held can be aborted.
        auto it = std::ranges::find(pending_, srb.request);
        // An abort succeeds only for a block still held and issued on the same adapter.
        if (srb.request != nullptr && it != pending_.end() && (*it)->haId == srb.haId) {
            request = *it;
            pending_.erase(it);
            record.found = true;
            record.target = request->target;
            record.opcode = request->cdb[0];
        }
        // Every abort is logged, found or not, for Aborts() to report.
        aborts_.push_back(record);
    }
    if (request == nullptr) {
        srb.status = kStatusAbortFailed;
        return srb.status;
    }
    // Completion happens outside the lock. CompleteRequest signals the request's event when the
    // block asks for one.
    request->haStatus = kHostStatusOk;
    request->residue = request->bufferLength;
    CompleteRequest(*request, kStatusAborted);
    srb.status = kStatusCompleted;
    return srb.status;
}

}  // namespace aspi
