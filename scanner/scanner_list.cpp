/*
 * Builds the list of scanners an edition may use, picks one, attaches the context to it and keeps
 * the choice in the registry. GetScannerList sets the edition's name and inquiry filters,
 * enumerates devices, and keeps each record by product name or, failing that, by its
 * compatible-mode sub-code. SelectScanner works from that list: with none it falls back to a
 * simulated scanner built from the [Debug] keys of kpTrem.ini, with one it takes it, and with
 * several it matches the record from LoadLastScanner or asks the installed chooser. g_chooser and
 * g_bDummyDevice hold state between calls.
 */
#include "scanner/scanner_list.h"

#include <cstring>
#include <string>
#include <utility>

#include "common/companion.h"
#include "common/model_names.h"
#include "platform/os/clock.h"
#include "platform/os/ini.h"
#include "platform/os/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/counter_backup.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_strings.h"
#include "scsi/debug_settings.h"
#include "scsi/scsi_request.h"
#include "scsi/vendor_commands.h"

namespace {

// Set only by SetScannerChooser; while it is empty, SelectScanner returns 0 whenever several
// scanners are listed and none matches the saved one.
ScannerChooser g_chooser;

// The list keeps every enumerated record at most.
static_assert(kMaxListedScanners >= static_cast<int>(kMaxListedDevices));

// Products that stay listed whenever they open; each compared over its own length.
constexpr const char* kAlwaysListed[] = {
    model_names::kQtR3532,      model_names::kQtR3534,      model_names::kQtR3592,
    model_names::kQtR3594,      model_names::kWtg7355U,     model_names::kWtg7355,
    model_names::kWtg7955U,     model_names::kMerro7955U,   model_names::kWtg7955,
    model_names::kWtg8355,      model_names::kWtg8455,      model_names::kWtg8455Fdx,
    model_names::kLumifold142,  model_names::kLumifold9105, model_names::kLumifold9100,
    model_names::kLumifold2992, model_names::kLumifold2945, model_names::kR6502,
    model_names::kR6505,        model_names::kR955Dc,       model_names::kYv025,
    model_names::kYv055,        model_names::kYv005,        model_names::kWtg8375,
    model_names::kWtg8475,      model_names::kMerro8375,    model_names::kMerro8475,
    model_names::kQtR7532C,     model_names::kQtR7535C,     model_names::kQtR7592C,
    model_names::kQtR7542C,     model_names::kQtR7594C,     model_names::kQtR7534C,
    model_names::kQtR7572C,     model_names::kQtR3596C,     model_names::kQtR3536C,
    model_names::kHk3555,       model_names::kHk7255,       model_names::kQtR9542Cl,
    model_names::kQtR9542Cw,    model_names::kQtR9562Cl,    model_names::kQtR9562Cw,
    model_names::kQtR2522C,     model_names::kQtR1512C,
};
// Service-only products, dropped from the user edition's list.
constexpr const char* kServiceOnly[] = {model_names::kQtRr052, model_names::kQtRr622,
                                        model_names::kQtR8752C, model_names::kQtR8562};

// The product id sits at inquiry offset 16 and is compared over the prefix's length only, so a
// prefix matches every longer id that begins with it; a prefix over 16 bytes never matches.
bool ProductStartsWith(const DeviceRecord& record, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return n <= 16 && std::memcmp(record.inquiry + 16, prefix, n) == 0;
}

// N comes from the array itself, so adding a name to a table needs no separate count; stops at the
// first match.
template <size_t N>
bool StartsWithAny(const DeviceRecord& record, const char* const (&prefixes)[N]) {
    for (const char* prefix : prefixes) {
        if (ProductStartsWith(record, prefix))
            return true;
    }
    return false;
}

// A compatible-mode scanner is listed by the real model its sub-code names.
bool AdmittedBySubCode(const DeviceRecord& record, int edition, int serviceFlag) {
    // The record is made the current device before the compatible-mode read, and a failed select
    // or read rejects it. Example: sub-code 16 is admitted for editions 0 and 1; sub-code 20 with
    // edition 1 also needs serviceFlag 1; any sub-code outside 15 to 21 is dropped.
    if (SelectCurrentDevice(&record) != 0)
        return false;
    ScsiTestUnitReady(record.haId, record.targetId);
    uint8_t subCode = 0, emulated = 0;
    if (!ReadCompatibleMode(record.haId, record.targetId, &subCode, &emulated))
        return false;
    if (subCode >= 15 && subCode <= 18)
        return edition < 2;
    if (subCode >= 19 && subCode <= 21)
        return edition < 2 && serviceFlag == 1;
    return false;
}

// The name filters go in first; if they fail, that result is returned and the inquiry filters are
// not set.
int SetFiltersForEdition(int edition, int serviceFlag) {
    const EditionFilters filters = GetEditionFilters(edition, serviceFlag != 0);
    int result = SetStiNameFilters(static_cast<int>(filters.names.size()), filters.names.data());
    if (result != 0)
        return result;
    return SetInquiryFilters(static_cast<int>(filters.inquiries.size()), filters.inquiries.data());
}

std::string KpTremPath() {
    return GetKpTremIniPath();
}

int DebugInt(const char* key, int defaultValue) {
    return os::GetPrivateProfileInt("Debug", key, defaultValue, KpTremPath().c_str());
}

// A value of another type or size counts as missing, so a REG_BINARY of four bytes does not pass
// as a DWORD.
bool ReadDword(os::HKEY key, const char* name, uint32_t* value) {
    uint32_t type = 0, size = sizeof *value;
    return os::RegQueryValueEx(key, name, &type, value, &size) == os::ERROR_SUCCESS &&
           type == os::REG_DWORD && size == sizeof *value;
}

// Only an exact length is accepted; a shorter stored blob fails even though part of it was written
// to out.
bool ReadBinary(os::HKEY key, const char* name, void* out, uint32_t length) {
    uint32_t type = 0, size = length;
    return os::RegQueryValueEx(key, name, &type, out, &size) == os::ERROR_SUCCESS &&
           type == os::REG_BINARY && size == length;
}

}  // namespace

const char* GetProgramRegistryKey() {
    return "Software\\Ostravine\\Calverin";
}

// Built once on the first call; the returned pointer stays valid for the rest of the run.
const char* GetLastScannerRegistryKey() {
    static const std::string key = std::string(GetProgramRegistryKey()) + "\\Scanner";
    return key.c_str();
}

// The count is zeroed first, so every error return leaves it at 0.
int GetScannerList(int* count, DeviceRecord* records, int edition, int serviceFlag) {
    *count = 0;
    int result = SetFiltersForEdition(edition, serviceFlag);
    if (result != 0)
        return result;
    int listed = 0;
    DeviceRecord found[kMaxListedDevices];
    result = EnumerateScannerDevices(&listed, found);
    if (result != 0)
        return result;

    int kept = 0;
    // Also bounded by the array size in case the enumerator reports more records than found can
    // hold.
    for (int i = 0; i < listed && i < static_cast<int>(kMaxListedDevices); ++i) {
        const DeviceRecord& record = found[i];
        bool keep;
        // Checked before the service-only table, so a product in both tables is listed, provided
        // it opens.
        if (StartsWithAny(record, kAlwaysListed)) {
            keep = SelectCurrentDevice(&record) == 0;
        } else if (!serviceFlag && StartsWithAny(record, kServiceOnly)) {
            keep = false;
        } else {
            // Anything not named in either table is decided by what the scanner itself reports as
            // its real model.
            keep = AdmittedBySubCode(record, edition, serviceFlag);
        }
        if (keep)
            records[kept++] = record;
    }
    *count = kept;
    return 0;
}

void SetScannerChooser(ScannerChooser chooser) {
    g_chooser = std::move(chooser);
}

// connected is cleared first, so each early return leaves the context disconnected.
int SelectScanner(CScannerContext* context, int useSaved) {
    context->connected = 0;
    // Cleared before listing: a simulated scanner chosen earlier would answer the
    // compatible-mode reads of the list without I/O and hide real scanners.
    g_bDummyDevice = 0;
    int count = 0;
    DeviceRecord list[kMaxListedScanners];
    if (GetScannerList(&count, list, context->edition, context->serviceFlag) != 0)
        return 0;

    // The simulated scanner exists only while DummyModel is set; g_bDummyDevice is raised before
    // Attach so that Attach runs against it, and save 1 stores it as the last scanner.
    if (count == 0) {
        DeviceRecord dummy;
        if (!BuildDummyRecord(&dummy))
            return 0;
        g_bDummyDevice = 1;
        return context->Attach(&dummy, 1);
    }

    // A single listed scanner is taken without consulting the saved record or the chooser.
    const DeviceRecord* chosen = &list[0];
    if (count > 1) {
        chosen = nullptr;
        DeviceRecord saved;
        if (useSaved == 1 && LoadLastScanner(&saved)) {
            for (int i = 0; i < count && !chosen; ++i) {
                // The whole record must match byte for byte, address and USB speed included, so
                // the same model on another port is not taken as the saved one.
                if (std::memcmp(&list[i], &saved, sizeof saved) == 0)
                    chosen = &list[i];
            }
        }
        // A saved scanner that is no longer listed leaves the choice to the user.
        if (!chosen) {
            // No chooser, or an index outside 0 to count-1, ends the selection with 0.
            const int index = g_chooser ? g_chooser(list, count) : -1;
            if (index < 0 || index >= count)
                return 0;
            chosen = &list[index];
            // The companion hears of the choice only when the user made it, not when the saved
            // scanner matched.
            PostToCompanion(kCompanionScannerSelected);
        }
    }
    // Listing selected each candidate in turn, so the chosen record is selected again before
    // attaching.
    if (SelectCurrentDevice(chosen) != 0)
        return 0;
    RestartButtonForwarding();
    return context->Attach(chosen, 1);
}

// An enumeration error reads as no devices.
int GetDeviceCount() {
    int count = 0;
    DeviceRecord records[kMaxListedDevices];
    if (EnumerateScannerDevices(&count, records) != 0)
        return 0;
    return count;
}

// record may be null when the caller only asks whether a flatbed unit is present; the first
// matching record wins.
int FindFlatbedUnit(DeviceRecord* record) {
    int count = 0;
    DeviceRecord records[kMaxListedDevices];
    if (EnumerateScannerDevices(&count, records) != 0)
        return 0;
    for (int i = 0; i < count && i < static_cast<int>(kMaxListedDevices); ++i) {
        if (ProductStartsWith(records[i], model_names::kQtRr565) ||
            ProductStartsWith(records[i], model_names::kQtRr567)) {
            if (record)
                *record = records[i];
            return 1;
        }
    }
    return 0;
}

// Both addresses are ignored; the result is always 1.
int ClearFlatbedErrorCode(uint8_t, uint8_t) {
    ResetSavedFlatbedErrorCode();
    return 1;
}

// The one-byte fields are widened to 32 bits so that each is written as a four-byte REG_DWORD.
int SaveLastScanner(const DeviceRecord* record, std::string* error) {
    const uint32_t kind = record->kind, haId = record->haId, targetId = record->targetId,
                   usbSpeed = record->usbSpeed;
    const char* key = GetLastScannerRegistryKey();
    // One write of the store: a kill in between never pairs one scanner's inquiry with
    // another's address.
    os::RegSession session;
    session.SetValue(key, "Inquiry", os::REG_BINARY, record->inquiry, sizeof record->inquiry);
    session.SetValue(key, "kind", os::REG_DWORD, &kind, 4);
    session.SetValue(key, "hostID", os::REG_DWORD, &haId, 4);
    session.SetValue(key, "TargetID", os::REG_DWORD, &targetId, 4);
    session.SetValue(key, "UsbSpeed", os::REG_DWORD, &usbSpeed, 4);
    session.SetValue(key, "InternalName", os::REG_BINARY, record->internalName,
                     sizeof record->internalName);
    if (session.Save() == os::ERROR_SUCCESS)
        return 1;
    if (error)
        *error = session.Error();
    return 0;
}

// The record is cleared first, so fields that fail to read stay zero; 1 only when all six values
// read with the right type and size.
int LoadLastScanner(DeviceRecord* record) {
    *record = DeviceRecord{};
    os::HKEY key = nullptr;
    if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, GetLastScannerRegistryKey(), os::KEY_QUERY_VALUE,
                         &key) != os::ERROR_SUCCESS)
        return 0;
    uint32_t kind = 0, haId = 0, targetId = 0, usbSpeed = 0;
    int read = 0;
    read += ReadBinary(key, "Inquiry", record->inquiry, sizeof record->inquiry);
    read += ReadDword(key, "kind", &kind);
    read += ReadDword(key, "hostID", &haId);
    read += ReadDword(key, "TargetID", &targetId);
    read += ReadDword(key, "UsbSpeed", &usbSpeed);
    read += ReadBinary(key, "InternalName", record->internalName, sizeof record->internalName);
    os::RegCloseKey(key);
    // Only the low byte is kept: a stored kind of 0x102 becomes 2.
    record->kind = static_cast<uint8_t>(kind);
    record->haId = static_cast<uint8_t>(haId);
    record->targetId = static_cast<uint8_t>(targetId);
    record->usbSpeed = static_cast<uint8_t>(usbSpeed);
    return read == 6;
}

// A missing or empty DummyModel returns 0 characters through the empty default, which means no
// simulated scanner.
int ReadDummyModel(char* productId, uint32_t size) {
    const uint32_t n = os::GetPrivateProfileString("Debug", "DummyModel", "", productId, size,
                                                   KpTremPath().c_str());
    return n > 0 ? 1 : 0;
}

int ReadDummyInterface() {
    return DebugInt("DummyInterface", 0);
}

DummyVersions ReadDummyVersions() {
    return {DebugInt("DummyTerminator", 0), DebugInt("DummyMainBoardVer", 0),
            DebugInt("DummyGaVer1", 0), DebugInt("DummyGaVer2", 0), DebugInt("DummyGaVer3", 0)};
}

// Memory sizes default to 512 and both imprinters default to present.
DummyConfiguration ReadDummyConfiguration() {
    return {DebugInt("DummyMemsize1", 512),   DebugInt("DummyMemSize2", 512),
            DebugInt("DummyRR565Connect", 0), DebugInt("DummyImprinter1", 1),
            DebugInt("DummyImprinter2", 1),   DebugInt("DummyCounterSettinEnable", 0)};
}

// product holds at most 16 characters plus its terminator, so the copy below never passes the
// 16-byte product field.
int BuildDummyRecord(DeviceRecord* record) {
    char product[17] = {};
    if (!ReadDummyModel(product, sizeof product))
        return 0;
    *record = DeviceRecord{};
    std::memcpy(record->inquiry + 16, product, std::strlen(product));
    // 1 is USB at speed 1, 2 is STI SCSI, 3 is ASPI at host 1 target 2; any other value, 0
    // included, gives USB with speed 0.
    switch (ReadDummyInterface()) {
        case 1:
            record->kind = kDeviceKindStiUsb;
            record->usbSpeed = 1;
            break;
        case 2:
            record->kind = kDeviceKindStiScsi;
            break;
        case 3:
            record->kind = kDeviceKindAspi;
            record->haId = 1;
            record->targetId = 2;
            break;
        default:
            record->kind = kDeviceKindStiUsb;
            break;
    }
    return 1;
}
