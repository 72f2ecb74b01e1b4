// Which scanner the utility talks to; the lock of it while a test or an adjustment runs
// is scsi/scanner_lock.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scsi/scanner_lock.h"
#include "transport/transport.h"

class CScannerContext;

inline constexpr int kMaxListedScanners = 16;

// The scanners the edition admits; 0 or a transport error.
int GetScannerList(int* count, DeviceRecord* records, int edition, int serviceFlag);
// Lists, chooses and attaches the context; 1 attached, 0 none.
int SelectScanner(CScannerContext* context, int useSaved);

// Lets the user pick one of several listed scanners, with no way to cancel the choice;
// returns the index picked, or -1 for none. The program installs its selection dialog
// here at start-up (tests install theirs); without a chooser no scanner is picked.
using ScannerChooser = std::function<int(const DeviceRecord* records, int count)>;
void SetScannerChooser(ScannerChooser chooser);

int GetDeviceCount();
int FindFlatbedUnit(DeviceRecord* record);
int ClearFlatbedErrorCode(uint8_t haId, uint8_t targetId);

// 1 when all six values were written in one save; 0, with the reason in *error when asked,
// when the store could not take them.
int SaveLastScanner(const DeviceRecord* record, std::string* error = nullptr);
int LoadLastScanner(DeviceRecord* record);
// The program's own key, "Software\Ostravine\Calverin", below which it keeps what it
// remembers of its own runs.
const char* GetProgramRegistryKey();
// "Software\Ostravine\Calverin\Scanner".
const char* GetLastScannerRegistryKey();

// Simulated-scanner keys of [Debug] in kpTrem.ini, read afresh at each use.
int ReadDummyModel(char* productId, uint32_t size);
int ReadDummyInterface();
struct DummyVersions {
    int terminator, mainBoard, gateArray1, gateArray2, gateArray3;
};
DummyVersions ReadDummyVersions();
struct DummyConfiguration {
    int memSize1, memSize2, flatbedConnect, imprinter1, imprinter2, counterSettingEnable;
};
DummyConfiguration ReadDummyConfiguration();
// Builds the record of the simulated scanner from DummyModel and DummyInterface.
int BuildDummyRecord(DeviceRecord* record);
