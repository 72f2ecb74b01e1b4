// The still-image path of the transport: every still-image call runs on one worker thread
// (sti_path.cpp). The user-interface side posts one command at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/aspi/aspi.h"
#include "transport/transport.h"

namespace transport_detail {

// Each returns the command's result as the public functions pass it on.
int StiStartup(bool wow64);  // 1 usable, 0 not
void StiShutdown();
int EnumerateStiScanners(const StiNamePattern* names, int nameCount,
                         const InquiryPattern* inquiries, int inquiryCount, DeviceRecord* records,
                         int* count);
int StiOpen(const DeviceRecord& record);
void StiExecute(aspi::SRB_ExecSCSICmd* srb);  // asynchronous
void StiSetLockTimeout(uint32_t milliseconds);
int StiLock();
int StiUnlock();
int StiRestartForwarding(const DeviceRecord& record);

// The record's internal name up to its terminator (all 128 characters when it has none).
std::u16string InternalNameOf(const DeviceRecord& record);

}  // namespace transport_detail
