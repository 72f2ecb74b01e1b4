// The information report behind Save Info: the computer, its SCSI and USB drivers, every
// scanner the edition admits and the program's related files, as one text file for a
// service technician. The file appears only when the whole report was written.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/text_file.h"

class CScannerContext;

class CSaveInfoReport {
public:
    // Asks for the file, writes the report and commits it; 1 when every section was
    // written, 0 when cancelled, stopped (a box names the file and the section) or not
    // committed.
    int Save();
    // The chosen path; false on Cancel.
    bool AskFileName(std::string& path);

    int WriteCpu(os::TextFileWriter& file);
    int WriteOs(os::TextFileWriter& file);
    int WriteDrives(os::TextFileWriter& file);
    int WriteMemory(os::TextFileWriter& file);
    int WriteScsiDriverInfo(os::TextFileWriter& file);
    int WritePciScsiAdapters(os::TextFileWriter& file);
    int WriteUsbDriverInfo(os::TextFileWriter& file);
    int WriteRelatedFiles(os::TextFileWriter& file);
    int WriteScanners(os::TextFileWriter& file);
    int WriteTestChartLines(os::TextFileWriter& file);

    int WriteScannerIdentity(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteSensorLevels(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteSensorStatusLevels(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteFeedSpeed(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteCounters(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteSleepMode(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteAdjustValues(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteTestMode(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteScannerStatus(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteSdramSpd(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteSpecialFunctions(os::TextFileWriter& file, CScannerContext* ctx);
    int WriteShadingSource(os::TextFileWriter& file, CScannerContext* ctx);

    // 1 and the file's version, or 0 and " does not exist".
    int GetFileVersion(const std::string& path, std::string& version);
    int WriteFileVersion(os::TextFileWriter& file, const std::string& folder,
                         const std::string& subfolder, const std::string& name, int onlyIfExists);
    int WriteServiceFile(os::TextFileWriter& file, const std::string& service);

    // Fields in the system's order.
    CScannerContext* m_pContext = nullptr;
    int m_FactoryOrShipment = 0;
    int m_ControlSubkeyOnly = 0;  // while 1, only devices bound to a driver are listed
    int m_NtClass = 1;
    int m_ServiceFlag = 0;

private:
    std::string m_Section;  // the section being written, for the box of a stopped report
};

// The proposed report name for a USB ID: the ID with ".txt" when it is 1 to 16 of A-Z,
// a-z, 0-9, "-" and "_", else "Scanner.txt".
std::string ReportFileNameForUsbId(const char* usbId);
