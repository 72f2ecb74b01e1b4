// Button-event forwarding: while a still-image device in mode 2 is open, a thread of its
// own subscribes to the device's events and asks the service to launch the applications
// registered under the device's class key.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/sti/sti.h"
#include "transport/transport.h"

namespace transport_detail {

// One row of the event table: a notification code and the event code it gives.
struct ButtonEventRow {
    sti::Guid code;
    uint8_t eventCode;
};
std::span<const ButtonEventRow> ButtonEventTable();
// The event code of a notification, 0 when it is not in the table.
uint8_t EventCodeOf(const sti::Guid& code);
// The subkey below the device's class key for an event code; nullptr when none.
const char* EventSubkeyOf(uint8_t eventCode);

// 0, or 4 when no device is open, a thread already runs or the device refuses the
// subscription. A refused subscription ends the thread at once; the next begin joins it
// and starts again.
int BeginButtonForwarding(const DeviceRecord& record, std::shared_ptr<sti::StillImage> object,
                          std::shared_ptr<sti::StiDevice> device, bool wow64,
                          std::recursive_mutex& section);
void StopButtonForwarding();

}  // namespace transport_detail
