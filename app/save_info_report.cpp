// The information report. Sections are collected in memory and the file is committed
// only when the report is whole, so a stop never leaves a partial report behind and a
// file being replaced keeps its old contents.
#include "app/save_info_report.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "common/language.h"
#include "common/report_date.h"
#include "common/work_folder.h"
#include "platform/os/file_util.h"
#include "platform/os/folders.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "platform/os/registry.h"
#include "platform/os/system_info.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/adjust_values.h"
#include "scanner/counter_records.h"
#include "scanner/feed_test_settings.h"
#include "scanner/level_records.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "scanner/scanner_status.h"
#include "scsi/debug_settings.h"
#include "scsi/sensor_commands.h"
#include "scsi/vendor_commands.h"
#include "diagnostics/double_feed_levels.h"
#include "transport/transport.h"

namespace {

// String resource ids: the save dialog's file filter, and the failure message whose format takes
// the path and then the reason.
constexpr unsigned kStringReportFilter = 2033;
constexpr unsigned kStringNotWritten = 2060;
// Longest path WriteFileVersion will look up; a longer one is reported as missing without any stat
// call.
constexpr size_t kMaxRelatedPath = 259;

// What a device or a registry gave, safe for one line of the report.
std::string Line(const std::string& text) {
    return os::CleanLine(text);
}

// Takes flag bits after masking, so any nonzero result reads ON: 0x40 & 0x40 prints ON, 0x40 &
// 0x20 prints OFF.
const char* OnOff(bool on) {
    return on ? "ON" : "OFF";
}

// Model-code sets of the scanner sections.
constexpr ModelSet kSensorLevelModels = Range(12, 29) | Codes({32});
// Of the sensor-level models, these also get a feed speed section after the levels; codes 25 to 27
// and 32 do not.
constexpr ModelSet kFeedSpeedAfterLevels = Range(12, 24) | Codes({28, 29});
// Feed speed prints as a percentage for these codes and in PPS for any other.
constexpr ModelSet kPercentSpeed = Codes({13}) | Range(17, 24) | Codes({28, 29});
// Only these models get the shading source section at the end of their scanner block.
constexpr ModelSet kShadingSourceModels =
    Codes({5, 6, 8, 10}) | Range(12, 29) | Codes({32}) | Range(37, 43);
constexpr ModelSet kPreImprinterModels = Codes({3, 4, 5, 9, 10}) | Range(12, 29) | Codes({32});
constexpr ModelSet kPostImprinterModels = Range(14, 21) | Codes({24, 33, 34});
constexpr ModelSet kPaperDetectModels = Codes({12, 14, 15, 16, 25, 26, 27, 32});
constexpr ModelSet kBuzzerOnlyModels = Codes({13}) | Range(17, 24) | Codes({28, 29});
constexpr ModelSet kCompatibleModels = Codes({12, 14, 15, 16, 33, 34});
constexpr ModelSet kWidthModels = Codes({22, 23}) | Range(37, 39);
constexpr ModelSet kEndPositionModels = Codes({22, 23}) | Range(37, 43);
constexpr ModelSet kDoubleFeedLevelModels = Codes({5, 6, 8, 10}) | Range(12, 16) | Range(25, 29) |
                                            Codes({32}) | Range(39, 43) | Codes({17, 18, 22, 23});
constexpr ModelSet kDoubleFeedThreeLevels = Range(19, 21) | Codes({24});
constexpr ModelSet kFrequencyLineModels = Codes({12, 13}) | Range(25, 29);
// Six bent-paper levels for these; codes 22 and 23 print four of the six.
constexpr ModelSet kBentPaperSix = Range(17, 21) | Codes({24});
constexpr ModelSet kLampModels = Codes({22, 23}) | Range(37, 43);
// These models get no SDRAM SPD dump at all.
constexpr ModelSet kNoSpdModels = Range(1, 10) | Range(37, 43);
// Two SPD dumps, front then back, for these; every other model with a dump gets the front one
// only.
constexpr ModelSet kTwoSpdModels = Codes({13}) | Range(17, 24) | Codes({28, 29});
// These read their special-function bytes with ReadSpecialFunctions4, the rest with
// ReadSpecialFunctions2.
constexpr ModelSet kSpecial4Models = Codes({13}) | Range(17, 22) | Codes({24, 28, 29});

// The frequency list of the double-feed dialogs: nine entries with the context's frequency
// flag, else three.
std::string FrequencyText(int8_t code, bool wide) {
    // Linear lookup by code; a code with no entry prints the literal "error" instead of failing
    // the section.
    for (const DoubleFeedFrequency& f : DoubleFeedFrequencies(wide)) {
        if (f.code == code)
            return ui::LoadString(f.stringId);
    }
    return "error";
}

// The interface a record would give; the identity of a scanner that did not attach.
std::string InterfaceTextOf(const DeviceRecord& record) {
    // A scratch context marked connected and given only an interface kind lets GetInterfaceText
    // name the interface of a record that never attached. For USB the kind is kInterfaceStiUsb20
    // offset by the record's usbSpeed.
    CScannerContext probe;
    probe.connected = 1;
    probe.interfaceKind = record.kind == kDeviceKindStiUsb
                              ? static_cast<uint8_t>(kInterfaceStiUsb20 + record.usbSpeed)
                          : record.kind == kDeviceKindStiScsi ? kInterfaceStiScsi
                                                              : kInterfaceAspiScsi;
    return probe.GetInterfaceText();
}

// Cuts a fixed-width field out of the inquiry bytes, stops at the first NUL if any, then trims
// trailing spaces: "ABC     " becomes "ABC".
std::string InquiryText(const DeviceRecord& record, size_t offset, size_t length) {
    std::string text(reinterpret_cast<const char*>(record.inquiry + offset), length);
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return Line(text);
}

}  // namespace

// strnlen stops at 17 so an unterminated id is still caught. A length of 0 or of 17 (over 16
// characters), or any character other than a letter, digit, '-' or '_', falls back to Scanner.txt;
// "AB-12" gives "AB-12.txt".
std::string ReportFileNameForUsbId(const char* usbId) {
    size_t length = strnlen(usbId, 17);
    if (length == 0 || length > 16)
        return "Scanner.txt";
    for (size_t i = 0; i < length; ++i) {
        char c = usbId[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok)
            return "Scanner.txt";
    }
    return std::string(usbId, length) + ".txt";
}

bool CSaveInfoReport::AskFileName(std::string& path) {
    std::string name = "Scanner.txt";
    // Only a factory or shipment report of the service edition with a context proposes a name from
    // the scanner's USB id; if that read fails the default name stays.
    if (m_FactoryOrShipment && m_ServiceFlag && m_pContext) {
        char id[17] = {};
        if (m_pContext->ReadUsbId(id, 1))
            name = ReportFileNameForUsbId(id);
    }
    ui::FileDialogRequest request;
    request.open = false;
    request.filter = ui::LoadString(kStringReportFilter);
    request.fileName = name;
    request.defaultExtension = "txt";
    // The dialog opens in the ScanInfo work folder, and it asks before an existing file is
    // replaced.
    GetWorkFolder(request.folder, "ScanInfo");
    request.overwritePrompt = true;
    return ui::GetFileName(request, path);
}

int CSaveInfoReport::Save() {
    std::string path;
    // A cancelled dialog returns 0 with no message and before any writer exists.
    if (!AskFileName(path))
        return 0;
    os::TextFileWriter file(path);
    // The main context's scanner is woken before any section queries devices.
    if (m_pContext && m_pContext->connected)
        m_pContext->WakeUp();

    using Section = int (CSaveInfoReport::*)(os::TextFileWriter&);
    // The test chart section exists only in the same case that names the file after the USB id.
    // Its null entry keeps the table's order and is skipped by the loop.
    const bool chart = m_FactoryOrShipment && m_ServiceFlag;
    const Section sections[] = {
        &CSaveInfoReport::WriteCpu,
        &CSaveInfoReport::WriteOs,
        &CSaveInfoReport::WriteDrives,
        &CSaveInfoReport::WriteMemory,
        &CSaveInfoReport::WriteScsiDriverInfo,
        &CSaveInfoReport::WritePciScsiAdapters,
        &CSaveInfoReport::WriteUsbDriverInfo,
        &CSaveInfoReport::WriteScanners,
        chart ? &CSaveInfoReport::WriteTestChartLines : nullptr,
        &CSaveInfoReport::WriteRelatedFiles,
    };
    // m_Section is set before each section runs, so the failure message can name the section where
    // the report stopped. If the date fails, no section runs at all.
    m_Section = "<< Date >>";
    bool whole = WriteReportDate(file) == 1;
    for (Section section : sections) {
        if (!whole)
            break;
        if (section && (this->*section)(file) != 1)
            whole = false;
    }
    std::string reason;
    if (whole && file.Close(&reason))
        return 1;
    // A reason given by Close is shown first; with none, the message names the last section that
    // was started.
    if (reason.empty())
        reason = m_Section;
    ui::MessageBox(
        os::Format(ui::LoadString(kStringNotWritten).c_str(), path.c_str(), reason.c_str()),
        ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return 0;
}

// ---- the computer ---------------------------------------------------------------------

int CSaveInfoReport::WriteCpu(os::TextFileWriter& file) {
    m_Section = "<< CPU >>";
    os::CpuFacts cpu;
    // Missing CPU facts drop the section but let the report go on; WriteOs, by contrast, fails the
    // whole report.
    if (!os::GetSystemInfo().Cpu(cpu))
        return 1;
    std::string text = Line(cpu.identifier);
    // The clock speed is added only when it is known: 2400 gives " 2400MHz".
    if (cpu.mhz > 0)
        text += os::Format(" %dMHz", cpu.mhz);
    text += os::Format("\nnumber of processors [%d]", cpu.processors);
    file.Printf("<< CPU >>\n%s\n\n", text.c_str());
    return 1;
}

int CSaveInfoReport::WriteOs(os::TextFileWriter& file) {
    m_Section = "<< OS >>";
    os::OsFacts facts;
    if (!os::GetSystemInfo().Os(facts))
        return 0;
    file.Printf("<< OS >>\nName, %s\n", Line(facts.name).c_str());
    file.Printf("MajorVersion, %d\n", facts.major);
    file.Printf("MinorVersion, %d\n", facts.minor);
    // Only the low 16 bits of the build are printed: 0x12345 prints 9029.
    file.Printf("BuildNumber, %d\n", facts.build & 0xFFFF);
    file.Printf("CSDVersion, %s\n", Line(facts.csdVersion).c_str());
    file.Write("\n");
    // The system language id is split into its primary and sub parts, each printed in hex.
    LANGID id = GetSystemDefaultLangID();
    file.Printf("Primary Lang ID 0x%02x\n", PRIMARYLANGID(id));
    file.Printf("Sub Lang ID 0x%02x\n\n", SUBLANGID(id));
    return 1;
}

int CSaveInfoReport::WriteDrives(os::TextFileWriter& file) {
    m_Section = "<< Drive >>";
    file.Write("<< Drive >>\n");
    os::SystemInfo& info = os::GetSystemInfo();
    for (const os::DriveFacts& drive : info.FixedDrives()) {
        uint64_t total = 0, free = 0;
        std::string error;
        const char* root = drive.root.c_str();
        // A drive whose space can't be read still gets a line carrying the error text, so this
        // section never fails.
        if (info.DiskSpace(drive.mountPoint, total, free, error)) {
            file.Printf("%sTotal, %llu bytes\n%sFree, %llu bytes\n", root,
                        static_cast<unsigned long long>(total), root,
                        static_cast<unsigned long long>(free));
        } else {
            file.Printf("%sGetDiskFreeSpaceEx Error %s\n", root, Line(error).c_str());
        }
    }
    file.Write("\n");
    return 1;
}

int CSaveInfoReport::WriteMemory(os::TextFileWriter& file) {
    m_Section = "<< Memory >>";
    os::MemoryFacts m;
    // Missing memory facts drop the section without failing the report.
    if (!os::GetSystemInfo().Memory(m))
        return 1;
    auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    file.Printf("<< Memory >>\nMemory use, %u bytes\n", m.load);
    file.Printf("Total physical memory, %llu bytes\n", n(m.totalPhysical));
    file.Printf("Available physical memory, %llu bytes\n", n(m.availablePhysical));
    file.Printf("Total page file, %llu bytes\n", n(m.totalPageFile));
    file.Printf("Available page file, %llu bytes\n", n(m.availablePageFile));
    file.Printf("Total virtual memory, %llu bytes\n", n(m.totalVirtual));
    file.Printf("Available virtual memory, %llu bytes\n", n(m.availableVirtual));
    // Extended virtual memory is always written as 0.
    file.Printf("Available extended virtual memory, %llu bytes\n\n", 0ull);
    return 1;
}

int CSaveInfoReport::WriteServiceFile(os::TextFileWriter& file, const std::string& service) {
    file.Printf("Service, %s\n", Line(service).c_str());
    // The File Name and Version lines appear only when the module reports a version; an empty
    // version leaves just the Service line.
    std::string version = os::GetSystemInfo().ModuleVersion(service);
    if (!version.empty()) {
        file.Printf("File Name, %s\n", ("/sys/module/" + Line(service)).c_str());
        file.Printf("Version, %s\n", version.c_str());
    }
    return 1;
}

int CSaveInfoReport::WriteScsiDriverInfo(os::TextFileWriter& file) {
    m_Section = "<< SCSI Driver Information >>";
    file.Write("<< SCSI Driver Information >>\n\n");
    // While this stays 1, WriteDevices lists only devices bound to a driver. A failed host listing
    // clears it, so the device lists that follow show unbound devices as well.
    m_ControlSubkeyOnly = 1;
    std::vector<os::ScsiHostFacts> hosts;
    if (!os::GetSystemInfo().ScsiHosts(hosts)) {
        m_ControlSubkeyOnly = 0;
        return 1;
    }
    // An empty host list still writes a line, so the section is never left with only its heading.
    if (hosts.empty())
        file.Write("No SCSI Device\n");
    for (const os::ScsiHostFacts& host : hosts) {
        std::string port = os::Format("Scsi Port %d", host.host);
        file.Printf("<< %s >>\n", port.c_str());
        // A host with no driver gets its heading only; its buses and units are not listed.
        if (host.driver.empty())
            continue;
        WriteServiceFile(file, host.driver);
        file.Write("\n");
        for (const os::ScsiBusFacts& bus : host.buses) {
            file.Printf("<< %s - Scsi Bus %d >>\n", port.c_str(), bus.bus);
            for (const os::ScsiUnitFacts& unit : bus.units) {
                file.Printf("Target Id %d - Logical Unit Id %d, %s\n", unit.target, unit.lun,
                            Line(unit.identifier).c_str());
            }
            file.Write("\n");
        }
        file.Write("\n");
    }
    return 1;
}

namespace {

// One device as the driver sections list it: heading, its driver, its name on the bus.
void WriteDevice(CSaveInfoReport& report, os::TextFileWriter& file, const os::DeviceFacts& d) {
    file.Printf("<< %s >>\n", Line(d.description).c_str());
    if (!d.driver.empty())
        report.WriteServiceFile(file, d.driver);
    file.Printf("DeviceKeyName, %s\n", Line(d.keyName).c_str());
    file.Write("\n");
}

}  // namespace

// A device is listed only while it is bound to a driver (a started device), as long as
// the section asks for that.
static void WriteDevices(CSaveInfoReport& report, os::TextFileWriter& file, os::DeviceKind kind) {
    std::vector<os::DeviceFacts> devices;
    // A failed listing writes nothing and clears m_ControlSubkeyOnly, so any later device kind in
    // this report also lists unbound devices.
    if (!os::GetSystemInfo().Devices(kind, devices)) {
        report.m_ControlSubkeyOnly = 0;
        return;
    }
    for (const os::DeviceFacts& d : devices) {
        if (report.m_ControlSubkeyOnly && d.driver.empty())
            continue;
        WriteDevice(report, file, d);
    }
}

int CSaveInfoReport::WritePciScsiAdapters(os::TextFileWriter& file) {
    // The adapters and devices print under the SCSI heading already written, and they follow
    // whatever m_ControlSubkeyOnly the SCSI host listing left.
    m_Section = "<< SCSI Driver Information >>";
    WriteDevices(*this, file, os::DeviceKind::ScsiAdapter);
    WriteDevices(*this, file, os::DeviceKind::ScsiDevice);
    return 1;
}

int CSaveInfoReport::WriteUsbDriverInfo(os::TextFileWriter& file) {
    m_Section = "<< USB Driver Information >>";
    // Without m_NtClass the whole section, heading included, is left out, and the report goes on.
    if (!m_NtClass)
        return 1;
    // Reset to 1 here, so a clearing by an earlier failed SCSI listing does not carry over into
    // the USB lists.
    m_ControlSubkeyOnly = 1;
    file.Write("<< USB Driver Information >>\n\n");
    WriteDevices(*this, file, os::DeviceKind::UsbController);
    WriteDevices(*this, file, os::DeviceKind::UsbHub);
    return 1;
}

// ---- related files --------------------------------------------------------------------

int CSaveInfoReport::GetFileVersion(const std::string& path, std::string& version) {
    // Only this program carries version information that can be read on this platform.
    if (path == os::GetProgramPath()) {
        // The program's own version resource supplies the version; if it is empty, the path falls
        // through to " does not exist" and a result of 0.
        version = ui::GetVersionInfo().fileVersion;
        if (!version.empty())
            return 1;
    }
    version = " does not exist";
    return 0;
}

int CSaveInfoReport::WriteFileVersion(os::TextFileWriter& file, const std::string& folder,
                                      const std::string& subfolder, const std::string& name,
                                      int onlyIfExists) {
    // Non-empty parts are joined with '/': windows, "system" and "winaspi.dll" give
    // windows/system/winaspi.dll, while an empty subfolder adds nothing.
    std::string path;
    for (const std::string& part : {folder, subfolder}) {
        if (!part.empty())
            path += part + "/";
    }
    path += name;
    struct stat st {};
    // A path longer than the system's limit cannot name a file it looks at.
    bool exists = path.size() <= kMaxRelatedPath &&
                  (path == os::GetProgramPath() || stat(path.c_str(), &st) == 0);
    // A missing file marked onlyIfExists writes nothing at all; every other file gets a Name and
    // Version pair, and the function always returns 1.
    if (!exists && onlyIfExists)
        return 1;
    std::string version = " does not exist";
    if (exists)
        GetFileVersion(path, version);
    // A file that exists but is not this program keeps " does not exist" as its version, since
    // GetFileVersion reads only the program.
    file.Printf("Name, %s\nVersion, %s\n\n", Line(name).c_str(), Line(version).c_str());
    return 1;
}

namespace {

// Sibling programs are found through install folders that the registry of other editions
// names; here they are always missing and stand as fixed lines.
enum class Base { Windows, System, Program, Sibling };

// A table entry: admits filters by edition, base chooses the folder, and onlyIfExists drops the
// entry from the report when the file is absent.
struct RelatedFile {
    int (*admits)(int edition);
    Base base;
    const char* subfolder;
    const char* name;
    int onlyIfExists;
};

// Edition predicates for the table; the edition is the main context's, or 0 when there is no
// context.
int NotThreeOrSix(int e) {
    return e != 3 && e != 6;
}
int BelowTwo(int e) {
    return e < 2;
}
int NotThree(int e) {
    return e != 3;
}
int Six(int e) {
    return e == 6;
}
int Four(int e) {
    return e == 4;
}
int Always(int) {
    return 1;
}

// The files other editions of the product install; on this platform they are never
// present, so they are listed as missing.
constexpr RelatedFile kRelatedFiles[] = {
    {NotThreeOrSix, Base::System, "", "wnaspi32.dll", 0},
    {NotThreeOrSix, Base::Windows, "system", "winaspi.dll", 0},
    {NotThreeOrSix, Base::System, "Drivers", "ASPI32.sys", 0},
    {NotThreeOrSix, Base::Windows, "system", "wowpost.exe", 0},
    {NotThreeOrSix, Base::System, "iosubsys", "apix.vxd", 0},
    {NotThreeOrSix, Base::System, "", "aspienum.vxd", 0},
    {BelowTwo, Base::Windows, "", "Twain_32.dll", 0},
    {BelowTwo, Base::Windows, "", "Twain.dll", 0},
    {BelowTwo, Base::System, "", "TWAINDSM.dll", 1},
    {BelowTwo, Base::Windows, "syswow64", "TWAINDSM.dll", 1},
    {BelowTwo, Base::System, "", "Zul_ImgFlt.dll", 1},
    {BelowTwo, Base::System, "", "Wyx_ImgFlt.dll", 1},
    {BelowTwo, Base::System, "", "WyxScnCommUI.dll", 0},
    {Six, Base::Windows, "", "Twain_32.dll", 0},
    {Six, Base::Windows, "", "Twain.dll", 0},
    {BelowTwo, Base::Sibling, "", "TarvScan.exe", 0},
    {BelowTwo, Base::Sibling, "", "TsScan.dll", 0},
    {BelowTwo, Base::Sibling, "", "TarvScan2.exe", 0},
    {BelowTwo, Base::Sibling, "", "TvCorvasse.exe", 0},
    {BelowTwo, Base::Sibling, "", "ocrmng.dll", 0},
    {BelowTwo, Base::Sibling, "", "idrocrmng.dll", 0},
    {BelowTwo, Base::Sibling, "", "FREngine.dll", 0},
    {NotThree, Base::Windows, "system32/drivers", "usbscan.sys", 0},
    {NotThreeOrSix, Base::Windows, "system32/drivers", "scsiscan.sys", 0},
    {NotThreeOrSix, Base::Windows, "system32/drivers", "scsimap.sys", 0},
    {BelowTwo, Base::System, "", "TvScUsb.dll", 0},
    {BelowTwo, Base::System, "", "TvScScsi.dll", 0},
    {BelowTwo, Base::System, "", "TvScUsb64.dll", 0},
    {BelowTwo, Base::System, "", "TvScScsi64.dll", 0},
    {BelowTwo, Base::System, "", "TvScCpl.dll", 0},
    {Always, Base::Program, "", nullptr, 0},
    {BelowTwo, Base::Sibling, "", "YPLMainExe.exe", 0},
    {BelowTwo, Base::System, "", "YPLControl.dll", 0},
    {Four, Base::Windows, "", "Twain_32.dll", 0},
    {Four, Base::Windows, "", "Twain.dll", 0},
    {Four, Base::Sibling, "", "YPLMainExe.exe", 0},
    {Four, Base::System, "", "YPLControlNN.dll", 0},
};

}  // namespace

int CSaveInfoReport::WriteRelatedFiles(os::TextFileWriter& file) {
    m_Section = "<< Related files >>";
    file.Write("<< Related files >>\n");
    const std::string windows = os::GetWindowsFolder();
    const std::string system = windows + "/system32";
    const std::string program = os::GetProgramPath();
    const int edition = m_pContext ? m_pContext->edition : 0;
    for (const RelatedFile& entry : kRelatedFiles) {
        if (!entry.admits(edition))
            continue;
        int ok = 0;
        // Sibling entries get fixed "does not exist" lines with no file lookup.
        if (entry.base == Base::Sibling) {
            file.Printf("Name, %s\nVersion, does not exist\n\n", entry.name);
            ok = 1;
        } else if (entry.base == Base::Program) {
            // The program entry has no name of its own; folder and file name are split out of the
            // program path. With no '/' in it, rfind gives npos, and npos + 1 is 0, so the whole
            // path becomes the name.
            ok = WriteFileVersion(file, os::FolderOf(program), "",
                                  program.substr(program.rfind('/') + 1), 0);
        } else {
            ok = WriteFileVersion(file, entry.base == Base::Windows ? windows : system,
                                  entry.subfolder, entry.name, entry.onlyIfExists);
        }
        if (!ok)
            return 0;
    }
    return 1;
}

// ---- the scanners ---------------------------------------------------------------------

int CSaveInfoReport::WriteScanners(os::TextFileWriter& file) {
    m_Section = "<< Scanner >>";
    // Zeroed so unused records hold no stale bytes; the list fills at most kMaxListedScanners of
    // them.
    DeviceRecord records[kMaxListedScanners] = {};
    int count = 0;
    const int edition = m_pContext ? m_pContext->edition : 0;
    // A nonzero result from the list call is a failure: it shows a message box and fails the
    // report.
    if (GetScannerList(&count, records, edition, m_ServiceFlag) != 0) {
        ui::MessageBox("SDI_GetDeviceList failed.");
        return 0;
    }
    // Having no scanners is not a failure; the section says Not Connected.
    if (count == 0) {
        file.Write("<< Scanner >>\nNot Connected.\n\n");
        return 1;
    }
    int result = 1;
    for (int i = 0; i < count && result; ++i) {
        const DeviceRecord& record = records[i];
        const char* product = reinterpret_cast<const char*>(record.inquiry + 16);
        // Products whose inquiry product field starts with either of these eight-character names
        // are skipped entirely, with no block in the report.
        if (std::strncmp(product, "QT-RR565", 8) == 0 || std::strncmp(product, "QT-RR567", 8) == 0)
            continue;
        // A scanner that cannot be made the current device is skipped silently.
        if (SelectCurrentDevice(&record) != 0)
            continue;
        // A fresh context for each scanner: nothing of the one before may show through.
        CScannerContext ctx;
        ctx.edition = edition;
        ctx.serviceFlag = m_ServiceFlag;
        // A scanner that won't attach is listed from its record alone: vendor from inquiry bytes 8
        // to 15, product from 16 to 31.
        if (!ctx.Attach(&record, 0)) {
            file.Printf("<< Scanner >>\nInterface, %s\nVendor, %s\nProduct, %s\nNot Connected.\n\n",
                        InterfaceTextOf(record).c_str(), InquiryText(record, 8, 8).c_str(),
                        InquiryText(record, 16, 16).c_str());
            continue;
        }
        // The identity result is not assigned to result; if the USB id read fails, the identity
        // block ends after the Product line and the level sections still follow.
        WriteScannerIdentity(file, &ctx);
        const uint8_t code = ctx.modelCode;
        // Sensor-level models get slice and offset pairs, family C gets feed speed only, family D
        // gets no level section, and every other model gets the illuminating and response levels.
        // A feed speed written after the levels does not change result.
        if (InSet(kSensorLevelModels, code)) {
            result = WriteSensorLevels(file, &ctx);
            if (result && InSet(kFeedSpeedAfterLevels, code))
                WriteFeedSpeed(file, &ctx);
        } else if (InSet(kFamilyC, code)) {
            result = WriteFeedSpeed(file, &ctx);
        } else if (!InSet(kFamilyD, code)) {
            result = WriteSensorStatusLevels(file, &ctx);
        }
        // Each && stops at the first failing section, and a result of 0 also ends the loop, so
        // later scanners get no block.
        result = result && WriteCounters(file, &ctx);
        // Family C skips sleep, adjust, test mode, status and SPD, and goes straight to special
        // functions and shading.
        if (result && !InSet(kFamilyC, code)) {
            result = WriteSleepMode(file, &ctx) && WriteAdjustValues(file, &ctx) &&
                     WriteTestMode(file, &ctx) && WriteScannerStatus(file, &ctx) &&
                     WriteSdramSpd(file, &ctx);
        }
        result = result && WriteSpecialFunctions(file, &ctx);
        if (result && InSet(kShadingSourceModels, code))
            result = WriteShadingSource(file, &ctx);
    }
    // Each SelectCurrentDevice above changed the current device, so the main context's device is
    // selected again, even after a failure. If that fails, the main context is marked
    // disconnected; otherwise button forwarding restarts.
    if (m_pContext && m_pContext->connected) {
        if (SelectCurrentDevice(&m_pContext->deviceRecord) != 0)
            m_pContext->connected = 0;
        else
            RestartButtonForwarding();
    }
    return result;
}

int CSaveInfoReport::WriteScannerIdentity(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Scanner >>";
    const uint8_t code = ctx->modelCode;
    file.Printf("<< Scanner >>\nInterface, %s\n", ctx->GetInterfaceText().c_str());
    // Host adapter and SCSI id lines appear only for the ASPI SCSI interface.
    if (ctx->interfaceKind == kInterfaceAspiScsi)
        file.Printf("Host Adapter #, %d\nSCSI ID, %d\n", ctx->hostAdapterId, ctx->targetId);
    std::string product = os::Format("Vendor, %s\nProduct, %s", Line(ctx->vendorId).c_str(),
                                     Line(ctx->productId).c_str());
    if (code == 34 && ctx->colorOption)
        product += " +Color Option";
    file.Printf("%s\n", product.c_str());
    char id[17] = {};
    // A failed USB id read returns 0 after the Product line, so no firmware or option lines are
    // written.
    if (!ctx->ReadUsbId(id, 0))
        return 0;
    file.Printf("USB ID #, %s\n", Line(id).c_str());

    const std::string f = Line(ctx->firmwareVersion), s = Line(ctx->firmwareSuffix);
    const int ga1 = ctx->gateArrayVersion[0], ga2 = ctx->gateArrayVersion[1],
              ga3 = ctx->gateArrayVersion[2];
    const char* fw = f.c_str();
    const char* sx = s.c_str();
    const int control = ctx->controlBoardVersion;
    // The families are tested in this order, so a code in more than one set takes the first block
    // it matches; codes in none of them get the short block at the end.
    if (InSet(kFamilyA, code)) {
        file.Printf(
            "Firm version, %s\nSuffix, %s\nCONTROL Board version, %d\nGA1 version, "
            "%d\nGA2 version, %d\nGA3 version, %d\n",
            fw, sx, control, ga1, ga2, ga3);
        file.Printf("IF board version, %d\nDrive board version, %d\nMemory, %d MB\n",
                    ctx->ifBoardVersion, ctx->driveBoardVersion, ctx->memorySize);
    } else if (InSet(kFrequencyModels, code)) {
        file.Printf(
            "Firm version, %s\nSuffix, %s\nCONTROL Board version, %d\nCenter board "
            "version, %d\nDrive board version, %d\nGA1 version, %d-%d\nGA2 version, "
            "%d-%d\n",
            fw, sx, control, ctx->ifBoardVersion, ctx->driveBoardVersion, ga1,
            ctx->gateArraySecond[0], ga2, ctx->gateArraySecond[1]);
        file.Printf("Front Memory, %d MB\nBack Memory, %d MB\n", ctx->memorySize,
                    ctx->backMemorySize);
    } else if (InSet(kFamilyB2, code)) {
        file.Printf(
            "Firm version, %s\nSuffix, %s\nCONTROL Board version, %d\nDrive board "
            "version, %d\nGA1 version, %d-%d\nGA2 version, %d-%d\nGA3 version, %d\n",
            fw, sx, control, ctx->driveBoardVersion, ga1, ctx->gateArraySecond[0], ga2,
            ctx->gateArraySecond[1], ga3);
        file.Printf("Front Memory, %d MB\nBack Memory, %d MB\n", ctx->memorySize,
                    ctx->backMemorySize);
    } else if (InSet(kFamilyBColor, code)) {
        file.Printf(
            "Firm version, %s\nSuffix, %s\nCONTROL Board version, %d\nCCD (F) Board "
            "Version, %d\nCCD (B) Board Version, %d\nDrive board version, %d\nGA1 "
            "version, %d-%d\nGA2 version, %d-%d\nGA3 version, %d\n",
            fw, sx, control, ctx->frontCcdBoardVersion, ctx->backCcdBoardVersion,
            ctx->driveBoardVersion, ga1, ctx->gateArraySecond[0], ga2, ctx->gateArraySecond[1],
            ga3);
        file.Printf("Front Memory, %d MB\nBack Memory, %d MB\n", ctx->memorySize,
                    ctx->backMemorySize);
    } else if (InSet(kFamilyC, code)) {
        file.Printf(
            "IF Firm version, %s\nSuffix, %s\nIF Boot Firm version, %s\nSuffix, "
            "%s\nMecha Conrol Firm version, %s\nSuffix, %s\n",
            fw, sx, Line(ctx->ifBootVersion).c_str(), Line(ctx->ifBootSuffix).c_str(),
            Line(ctx->mechaVersion).c_str(), Line(ctx->mechaSuffix).c_str());
        file.Printf("Memory, %d MB\n", ctx->memorySize);
        // For code 35 the front line is gated by preImprinter and the back line by postImprinter;
        // any other family C code prints one post imprinter line.
        if (code == 35) {
            if (ctx->preImprinter)
                file.Printf("Post Imprinter Front Firm version, %s\n",
                            Line(ctx->postImprinterFrontVersion).c_str());
            if (ctx->postImprinter)
                file.Printf("Post Imprinter Back Firm version, %s\n",
                            Line(ctx->postImprinterBackVersion).c_str());
        } else if (ctx->postImprinter) {
            file.Printf("Post Imprinter Firm version, %s\n",
                        Line(ctx->postImprinterBackVersion).c_str());
        }
    } else if (code == 42 || code == 43) {
        file.Printf(
            "Firm version, %s\nSuffix, %s\nCONTROL Board version, %d\nSoC Version, "
            "%d\nCONTROL Board Type, %d\nPanel Board Type, %d\n",
            fw, sx, control, ctx->socVersion, ctx->controlBoardType, ctx->panelBoardType);
    } else {
        file.Printf("Firm version, %s\nSuffix, %s\nCONTROL Board version, %d\nGA version, %d\n", fw,
                    sx, control, ga1);
    }

    // The Terminator line appears for every interface except USB 2.0 and USB 1.1.
    if (ctx->interfaceKind != kInterfaceStiUsb20 && ctx->interfaceKind != kInterfaceStiUsb11)
        file.Printf("Terminator, %s\n", ctx->GetTerminatorTextLiteral().c_str());
    if (InSet(kPreImprinterModels, code))
        file.Printf("Pre Imprinter, %s\n", ctx->GetImprinterTextLiteral(0).c_str());
    if (InSet(kPostImprinterModels, code))
        file.Printf("Post Imprinter, %s\n", ctx->GetImprinterTextLiteral(1).c_str());
    if (code == 35) {
        file.Printf("Post Imprinter Front, %s\n", ctx->GetImprinterTextLiteral(0).c_str());
        file.Printf("Post Imprinter Back, %s\n", ctx->GetImprinterTextLiteral(1).c_str());
    }
    // The paper-detect and buzzer-only sets share no code, so Buzzer is printed at most once.
    if (InSet(kPaperDetectModels, code)) {
        file.Printf("Paper detect size, %s\n", ctx->GetPaperDetectSizeText().c_str());
        file.Printf("Buzzer, %s\n", ctx->GetBuzzerText().c_str());
    }
    if (InSet(kBuzzerOnlyModels, code))
        file.Printf("Buzzer, %s\n", ctx->GetBuzzerText().c_str());
    if (InSet(kCompatibleModels, code))
        file.Printf("Compatible, %s\n", ctx->GetCompatibleModeText().c_str());
    file.Write("\n");
    return 1;
}

int CSaveInfoReport::WriteSensorLevels(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Sensor level >>";
    CSensorLevels levels;
    levels.SetScannerContext(ctx);
    // Unreadable levels, or a scanner not connected, drop the section without failing the
    // scanner's block.
    if (!ctx->connected || !levels.Read())
        return 1;
    const uint8_t code = ctx->modelCode;
    // Codes 22 and 23 print Slip Detect, leave out both skews, and name the ending sensor Exit.
    const bool colour = code == 22 || code == 23;
    // Slices first, offsets from 8 on: waiting, skew R, skew L, starting, jam, slip,
    // ending front, ending rear.
    auto pair = [&](const char* name, int index) {
        // For index 6 this prints offset values[14] and slice values[6].
        file.Printf("%s Sensor(Offset), %d\n%s Sensor(Slice), %d\n", name, levels.values[8 + index],
                    name, levels.values[index]);
    };
    file.Write("<< Sensor level >>\n");
    pair("Waiting", 0);
    if (colour)
        pair("Slip Detect", 5);
    pair("Starting", 3);
    if (!colour) {
        pair("Right Skew", 1);
        pair("Left Skew", 2);
    }
    pair(colour ? "Exit" : "Ending", 6);
    // Codes 14 to 16 add Back Ending and Jam; family B2 adds Jam and, when it can be read, the
    // roller pressure level.
    if (InRange(code, 14, 16)) {
        pair("Back Ending", 7);
        pair("Jam", 4);
    } else if (InSet(kFamilyB2, code)) {
        pair("Jam", 4);
        uint16_t level = 0;
        if (ReadRollerPressureLevel(ctx->hostAdapterId, ctx->targetId, &level))
            file.Printf("\nRoller pressure level, %d\n", level);
    }
    file.Write("\n");
    return 1;
}

int CSaveInfoReport::WriteSensorStatusLevels(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Sensor level >>";
    CSensorLevelsEx levels;
    levels.SetScannerContext(ctx);
    if (!ctx->connected || !levels.Read())
        return 1;
    // v[0] to v[2] are waiting, starting and ending responses; v[3] to v[5] are the matching
    // illuminating levels.
    const uint16_t* v = levels.values;  // responses, then illuminating levels
    if (InSet(kFamilyE, ctx->modelCode)) {
        uint8_t status[4] = {};
        // If the status can't be read the section is dropped, although the levels were read.
        if (!ReadSensorStatus4(ctx->hostAdapterId, ctx->targetId, status, 0))
            return 1;
        // Status bits in byte 0: 0x40 waiting, 0x20 starting, 0x80 ending; 0x60 gives ON, ON, OFF.
        file.Printf(
            "<< Sensor level >>\nWaiting Sensor(illuminating), %d\nWaiting "
            "Sensor(Status), %s\nStarting Position Sensor(illuminating), %d\nStarting "
            "Position Sensor(Status), %s\nEnding Sensor(illuminating), %d\nEnding "
            "Sensor(Status), %s\n\n",
            v[3], OnOff(status[0] & 0x40), v[4], OnOff(status[0] & 0x20), v[5],
            OnOff(status[0] & 0x80));
        return 1;
    }
    file.Printf(
        "<< Sensor level >>\nWaiting Sensor(illuminating), %d\nWaiting "
        "Sensor(response), %d\nStarting Position Sensor(illuminating), %d\nStarting "
        "Position Sensor(response), %d\nEnding Sensor(illuminating), %d\nEnding "
        "Sensor(response), %d\n\n",
        v[3], v[0], v[4], v[1], v[5], v[2]);
    return 1;
}

int CSaveInfoReport::WriteFeedSpeed(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Feed Speed >>";
    if (!ctx->connected)
        return 1;
    uint16_t speed = 0;
    // Unlike unread levels, a failed read or a speed of 0 fails the section; that ends the block
    // for family C, where the result counts.
    if (!ReadFeedSpeed(ctx->hostAdapterId, ctx->targetId, &speed, 1) || speed == 0)
        return 0;
    if (InSet(kPercentSpeed, ctx->modelCode))
        file.Printf("<< Feed Speed >>\nFeed Speed, %d %%\n\n", speed);
    else
        file.Printf("<< Feed Speed >>\nFeed Speed, %d PPS\n\n", speed);
    return 1;
}

int CSaveInfoReport::WriteCounters(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Counter >>";
    CRollerCounters counters;
    // Counts that could not be read are written as "-", never as stale or zero numbers.
    const bool read = counters.Attach(ctx, 0) == 1;
    auto n = [&](uint32_t value) {
        // Counts print as signed, so 0xFFFFFFFF prints -1.
        return read ? os::Format("%d", static_cast<int32_t>(value)) : std::string("-");
    };
    const uint8_t code = ctx->modelCode;
    file.Printf("<< Counter >>\nSystem Count, %s\n", n(counters.systemCounter).c_str());
    if (InSet(kFlatbedCounterModels, code))
        file.Printf("Flatbed Count, %s\n", n(counters.flatbedCounter).c_str());
    // Family C stops after the system and flatbed counts.
    if (InSet(kFamilyC, code))
        return 1;
    file.Printf("Roller used count after cleaned, %s  \nRoller-cleaning cycle, %s\n",
                n(counters.afterCleanRoller).c_str(), n(counters.cleanCaution).c_str());
    // Two separate roller kinds are listed only when the model is in the set and its context
    // reports a paper feed roller counter.
    if (InSet(kPaperFeedRollerModels, code) && ctx->paperFeedRollerCounter) {
        file.Printf(
            "Double-feed Prevention Roller used count after replaced, %s  \n"
            "Double-feed Prevention Roller-replacement cycle, %s\n",
            n(counters.afterReplaceRoller).c_str(), n(counters.replaceCaution).c_str());
        file.Printf(
            "Paper Feed Roller used count after replaced, %s  \nPaper Feed "
            "Roller-replacement cycle, %s\n\n",
            n(counters.paperFeedRoller).c_str(), n(counters.paperFeedCaution).c_str());
    } else {
        file.Printf("Roller used count after replaced, %s  \nRoller-replacement cycle, %s\n\n",
                    n(counters.afterReplaceRoller).c_str(), n(counters.replaceCaution).c_str());
    }
    return 1;
}

int CSaveInfoReport::WriteSleepMode(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Sleep Mode >>";
    CSleepTimerSettings sleep;
    sleep.context = ctx;
    // A failed read fails the section, and with it the rest of this scanner's block.
    if (!sleep.Read())
        return 0;
    file.Printf("<< Sleep Mode >>\nSleep Mode, %s\n", sleep.GetSleepMinutesText().c_str());
    if (ctx->powerOffTimerCapability)
        file.Printf("Power Off, %s\n", sleep.GetPowerOffMinutesText().c_str());
    if (ctx->standbyTimerCapability)
        file.Printf("Standby, %s\n", sleep.GetPowerOffMinutesText().c_str());
    file.Write("\n");
    return 1;
}

int CSaveInfoReport::WriteAdjustValues(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Adjust value >>";
    CAdjustValues values(ctx);
    if (!values.Read())
        return 0;
    const uint8_t code = ctx->modelCode;
    // %#2.1f always shows one decimal with its point: -1.5, 0.0.
    file.Printf("<< Adjust value >>\nFront V Position, %#2.1f\n", values.frontVerticalPosition);
    file.Printf("Front H Position, %#2.1f\n", values.frontHorizontalPosition);
    if (InSet(kWidthModels, code))
        file.Printf("Front Width, %#2.1f\n", values.frontPaperWidth);
    // Back values are written only for two-sided scanners.
    if (ctx->numberOfSides == 2) {
        file.Printf("Back V Position, %#2.1f\n", values.backVerticalPosition);
        file.Printf("Back H Position, %#2.1f\n", values.backHorizontalPosition);
        if (InSet(kWidthModels, code))
            file.Printf("Back Width, %#2.1f\n", values.backPaperWidth);
    }
    file.Printf("Paper Length, %#2.1f\n", values.length);
    if (InSet(kEndPositionModels, code))
        file.Printf("Paper End Position, %#2.1f\n", values.paperEndPosition);
    if (InSet(kFlatbedCounterModels, code)) {
        file.Printf("Flatbet V Position, %#2.1f\n", values.flatbedVerticalPosition);
        file.Printf("Flatbed H Position, %#2.1f\n", values.flatbedHorizontalPosition);
        file.Printf("Flatbed Paper Length, %#2.1f\n", values.flatbedLength);
    }
    // A single level for these codes, left, centre and right for the three-level set, and none for
    // any other code.
    if (InSet(kDoubleFeedLevelModels, code)) {
        file.Printf("Double feed sensor level, %d\n", values.doubleFeedCentreLevel);
    } else if (InSet(kDoubleFeedThreeLevels, code)) {
        file.Printf("Double feed sensor level, Left:%d Centter:%d Right:%d \n",
                    values.doubleFeedLeftLevel, values.doubleFeedCentreLevel,
                    values.doubleFeedRightLevel);
    }
    if (InSet(kFrequencyLineModels, code)) {
        // The context's frequency flag picks the nine-entry list over the three-entry one.
        file.Printf("Double feed sensor frequency, %s\n",
                    FrequencyText(static_cast<int8_t>(values.doubleFeedFrequencyCode),
                                  ctx->doubleFeedFrequency != 0)
                        .c_str());
    }
    if (InSet(kBentPaperSix, code) || code == 22 || code == 23) {
        uint8_t l[6] = {};
        // Levels that could not be read are written as "-".
        const bool read = ReadBentPaperLevels(ctx->hostAdapterId, ctx->targetId, l) == 1;
        auto n = [&](int i) { return read ? std::to_string(l[i]) : std::string("-"); };
        if (InSet(kBentPaperSix, code)) {
            file.Printf("Bent paper sensor level, L1:%s L2:%s L3:%s R1:%s R2:%s R3:%s\n",
                        n(0).c_str(), n(1).c_str(), n(2).c_str(), n(3).c_str(), n(4).c_str(),
                        n(5).c_str());
        } else {
            // The four-level form skips L3 and R3, which are indexes 2 and 5.
            file.Printf("Bent paper sensor level, L1:%s L2:%s R1:%s R2:%s\n", n(0).c_str(),
                        n(1).c_str(), n(3).c_str(), n(4).c_str());
        }
    }
    file.Write("\n");
    return 1;
}

int CSaveInfoReport::WriteTestMode(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Test Mode >>";
    CFeedTestSettings t(ctx);
    if (!t.Read())
        return 0;
    const uint8_t code = ctx->modelCode;
    file.Printf("<< Test Mode >>\nTest mode, %s\nResolution, %d\n", t.GetTestModeText().c_str(),
                t.resolution);
    file.Printf("Image type, %s\n", t.GetImageTypeText().c_str());
    file.Printf("Feeding speed, %s\n", t.GetSpeedText().c_str());
    // A multi-stream resolution is written only for image types 4 and 5.
    if (t.imageType == 4 || t.imageType == 5)
        file.Printf("Multi stream resolution , %s\n", t.GetMultiStreamResolutionText().c_str());
    file.Printf("Paper size, %s\nLength control, %s\n", t.GetPaperSizeText().c_str(),
                t.GetLengthControlText().c_str());
    file.Printf("Double Feed Detect, %s\n", t.GetDoubleFeedText().c_str());
    if (InRange(code, 17, 24))
        file.Printf("Detect Stapled Document, %s\n", t.GetStapleDetectText().c_str());
    if (InSet(kPreImprinterModels, code))
        file.Printf("Pre Imprinter, %s\n", t.GetImprinterText(0).c_str());
    if (InSet(kPostImprinterModels, code))
        file.Printf("Post Imprinter, %s\n", t.GetImprinterText(1).c_str());
    if (code == 35) {
        file.Printf("Post Imprinter Front, %s\n", t.GetImprinterText(0).c_str());
        file.Printf("Post Imprinter Back, %s\n", t.GetImprinterText(1).c_str());
    }
    const bool lamp = InSet(kLampModels, code);
    // Image type 3 has no lamp colour line. Lamp models say "Lamp"; the others say "CIS".
    if (t.imageType != 3)
        file.Printf(lamp ? "Lamp color, %s\n" : "CIS LED color, %s\n",
                    t.GetLampColorText().c_str());
    file.Printf(lamp ? "Lamp lightening side, %s\n" : "CIS lightening side, %s\n",
                t.GetLightingSideText().c_str());
    file.Printf("Start/Stop Mode, %s\n\n", t.GetStartStopModeText().c_str());
    return 1;
}

int CSaveInfoReport::WriteScannerStatus(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Scanner status >>";
    CScannerStatus status;
    status.context = ctx;
    if (!status.Read(0))
        return 0;
    // A status matching no table row leaves the error code empty.
    const ErrorTableEntry* row = status.FindErrorEntry();
    file.Printf("<< Scanner status >>\nError code, %s\n", row ? row->label : "");
    // %2x pads to two characters with a space: 5 prints " 5".
    file.Printf("Status, %2x %2x %2x %2x\n\n", status.statusBytes[0], status.statusBytes[1],
                status.statusBytes[2], status.statusBytes[3]);
    return 1;
}

int CSaveInfoReport::WriteSdramSpd(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< PC SDRAM SPD >>";
    const uint8_t code = ctx->modelCode;
    if (InSet(kNoSpdModels, code))
        return 1;
    // Writes 128 bytes as 8 rows of 16 hex values; each row begins with a newline.
    auto dump = [&](const uint8_t* spd) {
        std::string text;
        for (int i = 0; i < 128; ++i) {
            if (i % 16 == 0)
                text += "\n";
            text += os::Format("%02X ", spd[i]);
        }
        file.Printf("%s\n\n", text.c_str());
    };
    if (InSet(kTwoSpdModels, code)) {
        file.Write("<< PC SDRAM SPD (Front)>>\n");
        dump(ctx->frontSpd);
        file.Write("<< PC SDRAM SPD (Back)>>\n");
        dump(ctx->backSpd);
    } else {
        file.Write("<< PC SDRAM SPD >>\n");
        dump(ctx->frontSpd);
    }
    return 1;
}

int CSaveInfoReport::WriteSpecialFunctions(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Special Function >>";
    const uint8_t code = ctx->modelCode;
    const int edition = m_pContext ? m_pContext->edition : 0;
    const bool familyD = InSet(kFamilyD, code);
    // Editions 3 and 6, a disconnected scanner, or a model without support (unless it is family D)
    // drop the section without failing.
    if (edition == 3 || edition == 6 || !ctx->connected ||
        (!ctx->specialFunctionSupport && !familyD)) {
        return 1;
    }
    uint8_t bytes[4] = {};
    const int ok = InSet(kSpecial4Models, code)
                       ? ReadSpecialFunctions4(ctx->hostAdapterId, ctx->targetId, bytes, 0)
                       : ReadSpecialFunctions2(ctx->hostAdapterId, ctx->targetId, bytes, 0);
    if (!ok)
        return 0;
    // Byte 0 holds the modes and byte 2 says which are present, so a mode line prints only when
    // its mask bit is set: mask 0x28 with flags 0x08 on code 18 gives Delicate feed OFF and double
    // width ON.
    const uint8_t flags = bytes[0], mask = bytes[2];
    if (familyD) {
        // Family D reports only the 0x80 bit.
        file.Printf("<< Special Function >>\nVelgrip, %s\n\n", OnOff(flags & 0x80));
        return 1;
    }
    file.Printf("<< Special Function >>\nDouble feeding image output, %s\n", OnOff(flags & 0x40));
    if ((mask & 0x20) && InRange(code, 17, 20))
        file.Printf("Delicate feed mode, %s\n", OnOff(flags & 0x20));
    if ((mask & 0x10) && code == 13)
        file.Printf("MTF mode, %s\n", OnOff(flags & 0x10));
    if (mask & 0x08)
        file.Printf("Imprinter double width mode, %s\n", OnOff(flags & 0x08));
    file.Write("\n");
    return 1;
}

int CSaveInfoReport::WriteShadingSource(os::TextFileWriter& file, CScannerContext* ctx) {
    m_Section = "<< Shading Source >>";
    uint8_t source = 0;
    // An unreadable source drops the section without failing.
    if (!ReadShadingSource(ctx->hostAdapterId, ctx->targetId, &source, 0))
        return 1;
    file.Printf("<< Shading Source >>\n%s",
                source != 0 ? "User Shading Data is used\n\n" : "Factory Shading Data is used\n\n");
    return 1;
}

int CSaveInfoReport::WriteTestChartLines(os::TextFileWriter& file) {
    m_Section = "<< Test Chart A Line Position >>";
    // Reads the Debug section of kpTrem.ini in the module folder, with each key's fallback used
    // when it is absent.
    const std::string ini = GetModuleFolder(true) + "kpTrem.ini";
    struct Key {
        const char* name;
        int fallback;
        const char* format;
    };
    static constexpr Key kKeys[] = {
        {"AdjustTopLine_Y", 300, "Upper Line: %0.1f\n"},
        {"AdjustBottomLine_Y", 2480, "Lower Line: %0.1f\n"},
        {"AdjustLeftLine_X", 250, "Left Line: %0.1f\n"},
        {"AdjustRightLine_X", 1850, "Right Line: %0.1f\n"},
        {"AdjustPaperLenght", 2970, "Paper Length: %0.1f\n"},
        {"AdjustPaperWidth", 2100, "Paper Width: %0.1f\n\n"},
    };
    file.Write("<< Test Chart A Line Position >>\n");
    for (const Key& key : kKeys) {
        int value = os::GetPrivateProfileInt("Debug", key.name, key.fallback, ini.c_str());
        // Values are held in tenths: the fallback 2970 prints "Paper Length: 297.0".
        file.Write(os::Format(key.format, value / 10.0));
    }
    return 1;
}
