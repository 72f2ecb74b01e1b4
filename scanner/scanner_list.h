// Which scanner the utility talks to, and exclusive use of it while a test or an
// adjustment runs.
#pragma once

#include <cstdint>

#include "transport/transport.h"

class CScannerContext;

inline constexpr int kMaxListedScanners = 16;

// The scanners the edition admits; 0 or a transport error.
int GetScannerList(int* count, DeviceRecord* records, int edition, int serviceFlag);
// Lists, chooses and attaches the context; 1 attached, 0 none.
int SelectScanner(CScannerContext* context, int useSaved);

// 0 held, 3 busy, 4 no device, or another lock error.
int AcquireScanner(uint8_t haId, uint8_t targetId, int tries, uint32_t pauseMs);
// 1 when the scanner is held, 0 when not (after the user has seen why).
int ReportAcquireError(uint8_t haId, uint8_t targetId, int code, int interactive);
void ReleaseScanner();
// 1 while this program holds the scanner through AcquireScanner.
int IsScannerHeld();

int GetDeviceCount();
int FindFlatbedUnit(DeviceRecord* record);
int ClearFlatbedErrorCode(uint8_t haId, uint8_t targetId);

int SaveLastScanner(const DeviceRecord* record);
int LoadLastScanner(DeviceRecord* record);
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
