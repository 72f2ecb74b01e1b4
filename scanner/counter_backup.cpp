/*
 * Copies the five maintenance counters of a CRollerCounters record into the utility's registry key
 * and back, and clears the flatbed unit's saved error code. One name table drives both directions,
 * so saving and loading use the same value names in the same order.
 */
#include "scanner/counter_backup.h"

#include "common/registry_key.h"
#include "platform/os/registry.h"
#include "scanner/counter_records.h"

namespace {

// A member pointer lets the save loop pick each counter out of the record by its table entry.
struct CounterValue {
    const char* name;
    uint32_t CRollerCounters::*field;
};
// The five backed-up counters, in the order of LoadCountersFromRegistry's outputs.
constexpr CounterValue kCounterValues[5] = {
    {"SystemCounter", &CRollerCounters::systemCounter},
    {"FlatBedCounter", &CRollerCounters::flatbedCounter},
    {"AfterCleanRollerCounter", &CRollerCounters::afterCleanRoller},
    {"AfterReplaceRollerCounter", &CRollerCounters::afterReplaceRoller},
    {"AfterReplaceRollerCounter2", &CRollerCounters::paperFeedRoller},
};

}  // namespace

int SaveCountersToRegistry(const CRollerCounters* counters, std::string* error) {
    // A null record saves nothing and returns 0 without setting the error text.
    if (counters == nullptr)
        return 0;
    os::RegSession session;
    for (const CounterValue& value : kCounterValues) {
        const uint32_t v = counters->*value.field;
        session.SetValue(GetUtilityRegistryKey(), value.name, os::REG_DWORD, &v, sizeof v);
    }
    // The values reach the store only on Save, and the error text is filled only when that commit
    // fails.
    if (session.Save() == os::ERROR_SUCCESS)
        return 1;
    if (error)
        *error = session.Error();
    return 0;
}

int LoadCountersFromRegistry(uint32_t* systemCounter, uint32_t* flatbedCounter,
                             uint32_t* afterCleanRoller, uint32_t* afterReplaceRoller,
                             uint32_t* paperFeedRoller) {
    os::HKEY key = nullptr;
    if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, GetUtilityRegistryKey(), os::KEY_READ, &key) !=
        os::ERROR_SUCCESS) {
        return 0;
    }
    uint32_t* const outputs[5] = {systemCounter, flatbedCounter, afterCleanRoller,
                                  afterReplaceRoller, paperFeedRoller};
    int read = 0;
    for (int i = 0; i < 5; ++i) {
        uint32_t v = 0;
        uint32_t type = 0;
        uint32_t size = sizeof v;
        // A value counts only when it exists as a DWORD of exactly four bytes; a null output still
        // counts as read, so it does not stop the result from being 1.
        if (os::RegQueryValueEx(key, kCounterValues[i].name, &type, &v, &size) ==
                os::ERROR_SUCCESS &&
            type == os::REG_DWORD && size == sizeof v) {
            if (outputs[i] != nullptr) {
                *outputs[i] = v;
            }
            ++read;
        }
    }
    os::RegCloseKey(key);
    return read == 5 ? 1 : 0;
}

void ResetSavedFlatbedErrorCode() {
    os::HKEY key = nullptr;
    // A missing key or value, or a code that is already 0, leaves the registry untouched.
    if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, kFlatbedSaveKey, os::KEY_ALL_ACCESS, &key) !=
        os::ERROR_SUCCESS) {
        return;
    }
    uint32_t code = 0;
    uint32_t type = 0;
    uint32_t size = sizeof code;
    if (os::RegQueryValueEx(key, "ErrorCode", &type, &code, &size) == os::ERROR_SUCCESS &&
        type == os::REG_DWORD && code != 0) {
        const uint32_t zero = 0;
        os::RegSetValueEx(key, "ErrorCode", os::REG_DWORD, &zero, sizeof zero);
    }
    os::RegCloseKey(key);
}
