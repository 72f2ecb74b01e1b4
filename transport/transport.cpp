// The public request entry, the merged enumeration and the SCSI manager path.
#include "transport/transport.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "transport/sti_path.h"

namespace {

using namespace transport_detail;

// How long an enumeration probe may stay pending before SendProbe aborts it.
inline constexpr uint32_t kProbeTimeoutMs = 10000;
// Sense bytes asked for on every block this file builds, probes and the readiness check alike.
inline constexpr uint8_t kSenseLength = 14;

// The transport's whole state, held in the single global g_state; every public function below
// reads or changes it.
struct TransportState {
    // Set only by LoadAspi after the manager reports a completed support query; cleared by
    // UnloadAspi.
    bool aspiUsable = false;
    bool stiUsable = false;
    // Null whenever aspiUsable is false; SendSrb answers kStatusNoManager for a SCSI device while
    // it is null.
    std::shared_ptr<aspi::Provider> manager;
    // Taken from the low byte of the support information; EnumerateAspiScanners walks adapters 0
    // to this count minus one.
    uint8_t hostAdapterCount = 0;
    // Only the first inquiryCount entries are used; entries past it may keep older patterns.
    InquiryPattern inquiryFilters[kMaxFilterPatterns] = {};
    int inquiryCount = 0;
    StiNamePattern nameFilters[kMaxFilterPatterns] = {};
    int nameCount = 0;
    // Empty when no device is selected; SendSrb then completes each block with kStatusNoDevice.
    std::optional<DeviceRecord> current;
    // The manager's own way to the current SCSI device, resolved when it was selected.
    std::shared_ptr<aspi::Target> currentTarget;
    // Negative means detect the host in IsWow64Host; zero or more is returned as it stands.
    int wow64Override = -1;
};

TransportState g_state;

// Starts from a cleared state, so a failed load leaves no manager behind even if an earlier load
// worked.
void LoadAspi() {
    g_state.currentTarget.reset();
    g_state.manager.reset();
    g_state.hostAdapterCount = 0;
    g_state.aspiUsable = false;
    std::shared_ptr<aspi::Provider> manager = aspi::LoadManager();
    if (!manager) {
        return;
    }
    const uint32_t info = manager->GetASPI32SupportInfo();
    // Bits 8 to 15 carry the status of the query and bits 0 to 7 the host adapter count.
    if (((info >> 8) & 0xFF) != aspi::kStatusCompleted) {
        return;
    }
    g_state.manager = std::move(manager);
    g_state.hostAdapterCount = static_cast<uint8_t>(info & 0xFF);
    g_state.aspiUsable = true;
}

void UnloadAspi() {
    g_state.currentTarget.reset();
    g_state.manager.reset();
    g_state.hostAdapterCount = 0;
    g_state.aspiUsable = false;
}

// One probe request of the enumeration on its own block, with the manager's 10 s wait;
// returns the request status.
uint8_t SendProbe(aspi::SRB_ExecSCSICmd& srb) {
    aspi::CompletionEvent event;
    srb.command = aspi::kCommandExecuteScsi;
    srb.senseLength = kSenseLength;
    srb.cdbLength = 6;
    // OR-ed in so the caller's data direction flag stays set.
    srb.flags |= aspi::kFlagEventNotify;
    srb.postEvent = &event;
    g_state.manager->SendASPI32Command(srb);
    // A block that completes at once returns without waiting; only a pending block that outlives
    // the timeout is aborted.
    if (aspi::RequestStatus(srb) == aspi::kStatusPending && !event.WaitFor(kProbeTimeoutMs)) {
        aspi::SRB_Abort abort{};
        abort.haId = srb.haId;
        abort.request = &srb;
        g_state.manager->SendASPI32Command(abort);
        // The manager still owns the block until it completes it, aborted or not.
        event.Wait();
    }
    return aspi::RequestStatus(srb);
}

uint8_t AspiTestUnitReady(uint8_t haId, uint8_t target) {
    // CDB left all zero, which with a six-byte CDB is TEST UNIT READY.
    aspi::SRB_ExecSCSICmd srb{};
    srb.haId = haId;
    srb.target = target;
    srb.flags = aspi::kFlagDataOut;
    return SendProbe(srb);
}

// `data` receives the 96 bytes of INQUIRY data.
uint8_t AspiInquiry(uint8_t haId, uint8_t target, uint8_t* data) {
    aspi::SRB_ExecSCSICmd srb{};
    srb.haId = haId;
    srb.target = target;
    srb.flags = aspi::kFlagDataIn;
    srb.cdb[0] = 0x12;
    srb.cdb[4] = static_cast<uint8_t>(kInquiryDataSize);
    srb.bufferLength = kInquiryDataSize;
    srb.buffer = data;
    return SendProbe(srb);
}

void EnumerateAspiScanners(const InquiryPattern* patterns, int patternCount, DeviceRecord* records,
                           int* count) {
    *count = 0;
    // Sixteen target IDs per adapter; the record limit is checked before each probe, so no more
    // than kMaxDevicesPerPath records are written.
    for (unsigned ha = 0; ha < g_state.hostAdapterCount; ++ha) {
        for (uint8_t target = 0; target < 16; ++target) {
            if (*count >= static_cast<int>(kMaxDevicesPerPath)) {
                return;
            }
            // Its status is ignored; only the INQUIRY that follows decides whether the target is
            // listed.
            AspiTestUnitReady(static_cast<uint8_t>(ha), target);
            uint8_t inquiry[kInquiryDataSize] = {};
            if (AspiInquiry(static_cast<uint8_t>(ha), target, inquiry) != aspi::kStatusCompleted ||
                (inquiry[0] & 0x1F) != 6) {
                continue;
            }
            // The first matching pattern adds the device once; with zero patterns nothing is
            // listed.
            for (int i = 0; i < patternCount; ++i) {
                if (InquiryPatternMatches(patterns[i], inquiry)) {
                    DeviceRecord& record = records[(*count)++];
                    record = DeviceRecord{};
                    std::memcpy(record.inquiry, inquiry, sizeof(inquiry));
                    record.kind = kDeviceKindAspi;
                    record.haId = static_cast<uint8_t>(ha);
                    record.targetId = target;
                    break;
                }
            }
        }
    }
}

// Replaces both filter tables with one default pattern each; InitTransport calls it every time,
// discarding filters set before.
void InstallDefaultFilters() {
    std::fill(std::begin(g_state.inquiryFilters), std::end(g_state.inquiryFilters),
              InquiryPattern{});
    std::memcpy(g_state.inquiryFilters[0].product, "QT-R", 4);
    g_state.inquiryCount = 1;
    std::fill(std::begin(g_state.nameFilters), std::end(g_state.nameFilters), StiNamePattern{});
    std::memcpy(g_state.nameFilters[0].deviceDescription, "QT-R", 4);
    g_state.nameCount = 1;
}

// A table that does not fit is refused whole: the filters in force stay as they are.
template <typename Pattern>
int StoreFilters(int count, const Pattern* patterns, Pattern (&table)[kMaxFilterPatterns],
                 int& tableCount) {
    // Zero with a null table is accepted and empties the table; returns 1 for a negative or too
    // large count.
    if (count < 0 || count > static_cast<int>(kMaxFilterPatterns) ||
        (count > 0 && patterns == nullptr)) {
        return 1;
    }
    std::copy_n(patterns, count, table);
    tableCount = count;
    return kTransportOk;
}

// A still-image device is unlocked before it is dropped.
void ForgetCurrentDevice() {
    if (g_state.current && g_state.current->kind != kDeviceKindAspi) {
        StiUnlock();
    }
    g_state.current.reset();
    g_state.currentTarget.reset();
}

}  // namespace

void SetWow64HostOverride(int value) {
    g_state.wow64Override = value;
}

int IsWow64Host() {
    if (g_state.wow64Override >= 0) {
        return g_state.wow64Override;
    }
    // A 32-bit build on a 64-bit kernel is what the 64-bit-host routines are for.
    if constexpr (sizeof(void*) == 4) {
        utsname name{};
        if (uname(&name) == 0 && std::strstr(name.machine, "64") != nullptr) {
            return 1;
        }
    }
    return 0;
}

int InitTransport(int* availability, int flags) {
    if (flags & kTransportSti) {
        // A path left out of flags keeps the usable flag it had before.
        g_state.stiUsable = StiStartup(IsWow64Host() != 0) == 1;
    }
    if (flags & kTransportAspi) {
        LoadAspi();
    }
    if (availability != nullptr) {
        *availability =
            (g_state.aspiUsable ? kTransportAspi : 0) | (g_state.stiUsable ? kTransportSti : 0);
    }
    InstallDefaultFilters();
    g_state.current.reset();
    g_state.currentTarget.reset();
    return kTransportOk;
}

int OpenTransports(int* availability) {
    return InitTransport(availability, kTransportAspi | kTransportSti);
}

int TermTransport() {
    // Both paths are shut down whether or not InitTransport started them.
    StiShutdown();
    UnloadAspi();
    g_state.stiUsable = false;
    g_state.current.reset();
    return kTransportOk;
}

int SetStiLockTimeout(uint32_t milliseconds) {
    StiSetLockTimeout(milliseconds);
    return kTransportOk;
}

int SetStiNameFilters(int count, const StiNamePattern* patterns) {
    return StoreFilters(count, patterns, g_state.nameFilters, g_state.nameCount);
}

int SetInquiryFilters(int count, const InquiryPattern* patterns) {
    return StoreFilters(count, patterns, g_state.inquiryFilters, g_state.inquiryCount);
}

// Each call probes again, so a count from one call need not match the records of the next; records
// must hold as many entries as count reports.
int EnumerateScannerDevices(int* count, DeviceRecord* records) {
    DeviceRecord sti[kMaxDevicesPerPath] = {};
    DeviceRecord scsi[kMaxDevicesPerPath] = {};
    DeviceRecord merged[kMaxListedDevices] = {};
    int stiCount = 0;
    int scsiCount = 0;
    if (g_state.stiUsable) {
        EnumerateStiScanners(g_state.nameFilters, g_state.nameCount, g_state.inquiryFilters,
                             g_state.inquiryCount, sti, &stiCount);
    }
    if (g_state.aspiUsable) {
        EnumerateAspiScanners(g_state.inquiryFilters, g_state.inquiryCount, scsi, &scsiCount);
    }
    int total = 0;
    for (int i = 0; i < stiCount; ++i) {
        merged[total++] = sti[i];
    }
    // A SCSI device is dropped when its 96 INQUIRY bytes equal those of any still-image record.
    // With two still-image records and three SCSI ones, one of them a match, total is 4.
    // Duplicates among the SCSI records themselves are kept.
    for (int i = 0; i < scsiCount; ++i) {
        const bool seen = std::any_of(sti, sti + stiCount, [&](const DeviceRecord& r) {
            return std::memcmp(r.inquiry, scsi[i].inquiry, kInquiryDataSize) == 0;
        });
        if (!seen) {
            merged[total++] = scsi[i];
        }
    }
    if (count != nullptr) {
        *count = total;
    }
    if (records != nullptr) {
        std::copy_n(merged, total, records);
    }
    return kTransportOk;
}

int SelectCurrentDevice(const DeviceRecord* record) {
    // Only releases the lock of a still-image current device; the current record itself is not
    // changed.
    if (record == nullptr) {
        if (g_state.current && g_state.current->kind != kDeviceKindAspi) {
            StiUnlock();
        }
        return kTransportNoRecord;
    }
    if (record->kind != kDeviceKindAspi) {
        const int opened = StiOpen(*record);
        // The earlier device is forgotten too, and StiOpen's own code is passed back.
        if (opened != 0) {
            ForgetCurrentDevice();
            return opened;
        }
    }
    // Stored before the readiness check, because SendSrb routes that check by the current record.
    g_state.current = *record;
    g_state.currentTarget.reset();
    if (record->kind == kDeviceKindAspi && g_state.manager) {
        // Looked up once here rather than for every request.
        g_state.currentTarget = g_state.manager->ResolveTarget(record->haId, record->targetId);
    }
    // Readiness: a completed TEST UNIT READY, or any CHECK CONDITION (unit attention after
    // power-on included). The worker completes the block; wait for the status it publishes.
    aspi::CompletionEvent event;
    aspi::SRB_ExecSCSICmd srb{};
    srb.command = aspi::kCommandExecuteScsi;
    srb.flags = aspi::kFlagDataOut | aspi::kFlagEventNotify;
    srb.postEvent = &event;
    srb.senseLength = kSenseLength;
    srb.cdbLength = 6;
    // Runs through SendSrb, so the same check reaches either path.
    SendSrb(&srb);
    // The SCSI path may complete at once; the still-image path always leaves the block pending
    // until the worker finishes.
    if (aspi::RequestStatus(srb) == aspi::kStatusPending) {
        event.Wait();
    }
    if (aspi::RequestStatus(srb) == aspi::kStatusCompleted ||
        srb.targetStatus == aspi::kTargetStatusCheckCondition) {
        if (record->kind != kDeviceKindAspi) {
            // Its result is ignored; selection has already succeeded.
            StiRestartForwarding(*record);
        }
        return kTransportOk;
    }
    ForgetCurrentDevice();
    return kTransportNotReady;
}

bool GetCurrentDevice(DeviceRecord* record) {
    if (!g_state.current || record == nullptr) {
        return false;
    }
    *record = *g_state.current;
    return true;
}

// Returns the request status for the SCSI path and always kStatusPending for the still-image path.
int SendSrb(aspi::SRB_ExecSCSICmd* srb) {
    if (srb == nullptr) {
        return aspi::kStatusInvalidRequest;
    }
    if (!g_state.current) {
        aspi::CompleteRequest(*srb, aspi::kStatusNoDevice);
        return aspi::kStatusNoDevice;
    }
    if (g_state.current->kind == kDeviceKindAspi) {
        if (!g_state.manager) {
            aspi::CompleteRequest(*srb, aspi::kStatusNoManager);
            return aspi::kStatusNoManager;
        }
        // The address comes from the current record and overwrites whatever the caller put there.
        srb->haId = g_state.current->haId;
        srb->target = g_state.current->targetId;
        if (g_state.currentTarget) {
            return static_cast<int>(g_state.currentTarget->Execute(*srb));
        }
        return static_cast<int>(g_state.manager->SendASPI32Command(*srb));
    }
    // Marked before the hand-off so a completion the worker publishes is not overwritten
    // afterward.
    aspi::MarkPending(*srb);
    StiExecute(srb);
    return aspi::kStatusPending;
}

int LockCurrentDevice() {
    if (!g_state.current) {
        return kTransportNoDevice;
    }
    // SCSI devices have nothing to lock, so this counts as success.
    if (g_state.current->kind == kDeviceKindAspi) {
        return kTransportOk;
    }
    return StiLock();
}

// Returns kTransportOk even when no device is selected.
int UnlockCurrentDevice() {
    if (g_state.current && g_state.current->kind != kDeviceKindAspi) {
        StiUnlock();
    }
    return kTransportOk;
}

int RestartButtonForwarding() {
    if (!g_state.current) {
        return kTransportNotReady;
    }
    // Forwarding concerns only still-image devices; for SCSI there is nothing to restart.
    if (g_state.current->kind == kDeviceKindAspi) {
        return kTransportOk;
    }
    return StiRestartForwarding(*g_state.current);
}
