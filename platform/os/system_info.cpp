/*
 * Gathers facts about the processor, kernel and distribution, memory, fixed drives, SCSI hosts and
 * devices from /proc, /sys and uname, for a SystemInfo whose root is put before each file path it
 * reads, so a copy of those trees can stand in for the real ones. Each fact file is read whole and
 * cut at 1 MiB, then parsed by small helpers: KeyValues for "key:value" and "key=value" lines,
 * CountCpuList for CPU lists, UnescapeMount for mount tables and ParseScsiAddress for H:C:T:L
 * names. Most text taken from the files passes through CleanLine, which keeps one line and
 * replaces control bytes by '?'. GetSystemInfo returns the instance set with SetSystemInfo, or
 * else one over the real root.
 */
#include "platform/os/system_info.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/os/file_util.h"

namespace os {

namespace {

// Files of /proc and /sys are small; more than this is not one of them.
constexpr size_t kMaxFactFile = 1 << 20;

// Fails when ReadWholeFile does not return Ok; otherwise the text is cut to kMaxFactFile bytes, so
// an oversized file is parsed only in part.
bool ReadFact(const std::string& path, std::string& text) {
    if (ReadWholeFile(path, text) != ReadResult::Ok)
        return false;
    if (text.size() > kMaxFactFile)
        text.resize(kMaxFactFile);
    return true;
}

// Strips spaces and tabs only, not line ends; empty or all-blank text gives an empty string. For "
// a b\t", begin is 1 and end is 3, giving "a b".
std::string TrimmedCopy(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// The first line of a sysfs attribute, cleaned and trimmed; empty when missing.
std::string ReadAttribute(const std::string& path) {
    std::string text;
    if (!ReadFact(path, text))
        return {};
    // CleanLine first cuts at the first CR or LF, so the attribute's trailing newline is gone
    // before the trim.
    return TrimmedCopy(CleanLine(text));
}

// Entries other than "." and ".." in byte order; a missing or unreadable folder gives an empty
// list.
std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last component of a link's target ("../../bus/pci/drivers/ahci" gives "ahci").
std::string LinkName(const std::string& path) {
    char target[4096];
    // readlink does not terminate the text; one byte is left spare and n bounds the copy. A
    // missing link or an empty target gives an empty name.
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    std::string text(target, static_cast<size_t>(n));
    size_t slash = text.rfind('/');
    return CleanLine(slash == std::string::npos ? text : text.substr(slash + 1));
}

// "key<sep>value" lines of /proc files.
std::map<std::string, std::string> KeyValues(const std::string& text, char separator,
                                             bool firstBlockOnly) {
    // Each line is split at its first separator and both sides are trimmed of blanks; a line
    // without the separator is skipped.
    std::map<std::string, std::string> values;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        // Empty lines before the first pair are passed over; with firstBlockOnly the first empty
        // line after one ends the scan, which in /proc/cpuinfo keeps only the first processor's
        // block.
        if (line.empty()) {
            if (firstBlockOnly && !values.empty())
                break;
            continue;
        }
        size_t sep = line.find(separator);
        if (sep == std::string_view::npos)
            continue;
        std::string key = TrimmedCopy(line.substr(0, sep));
        // The first occurrence of a key wins; later blocks never overwrite it.
        if (!values.count(key))
            values[key] = TrimmedCopy(line.substr(sep + 1));
    }
    return values;
}

// "1234 kB" in bytes.
uint64_t KiloBytes(const std::map<std::string, std::string>& values, const char* key) {
    // A missing key gives 0. strtoull stops at " kB", so "1234 kB" gives 1234 * 1024 = 1263616
    // bytes.
    auto it = values.find(key);
    if (it == values.end())
        return 0;
    return std::strtoull(it->second.c_str(), nullptr, 10) * 1024;
}

// A kernel CPU list ("0-3,8,10-11") as a count.
int CountCpuList(std::string_view list) {
    // "0-3,8,10-11" counts 4, then 1, then 2, giving 7. An item with no leading number is skipped,
    // and a reversed range or one of 65536 or more adds nothing.
    int count = 0;
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string item(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        char* end = nullptr;
        long first = std::strtol(item.c_str(), &end, 10);
        if (end == item.c_str())
            continue;
        long last = first;
        if (*end == '-')
            last = std::strtol(end + 1, nullptr, 10);
        if (last >= first && last - first < 65536)
            count += static_cast<int>(last - first + 1);
    }
    return count;
}

// Mount points in /proc/self/mounts escape blanks and the like as "\040".
std::string UnescapeMount(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash and three octal digits become the byte they give: "\040" is 32, a blank. The
        // test i + 3 < size keeps all three digits inside the text; anything else is copied as it
        // is.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + i + 1, text.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>(
                std::strtol(std::string(text.substr(i + 1, 3)).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "H:C:T:L" of a SCSI device name.
bool ParseScsiAddress(const std::string& name, int address[4]) {
    // sscanf alone would accept signs, leading blanks or a tail such as "1:0:0:0a"; the second
    // test lets through only digits and colons.
    return std::sscanf(name.c_str(), "%d:%d:%d:%d", &address[0], &address[1], &address[2],
                       &address[3]) == 4 &&
           name.find_first_not_of("0123456789:") == std::string::npos;
}

}  // namespace

// Keeps the text before the first CR or LF (all of it when there is none) and turns every other
// control byte and DEL into '?'; bytes from 0x80 up are kept.
std::string CleanLine(std::string_view text) {
    size_t end = text.find_first_of("\r\n");
    std::string line(text.substr(0, end));
    for (char& c : line) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = '?';
    }
    return line;
}

SystemInfo::SystemInfo(std::string root) : root_(std::move(root)) {
    // Trailing slashes go so that Path can append an absolute path: root "/tmp/fake/" and
    // "/proc/meminfo" give "/tmp/fake/proc/meminfo"; "/" and "" both read the real files.
    while (!root_.empty() && root_.back() == '/')
        root_.pop_back();
}

std::string SystemInfo::Path(const std::string& absolute) const {
    return root_ + absolute;
}

bool SystemInfo::Cpu(CpuFacts& facts) const {
    std::string text;
    if (!ReadFact(Path("/proc/cpuinfo"), text))
        return false;
    // The model name and MHz come from the first processor's block, the other names from any
    // block.
    auto first = KeyValues(text, ':', true);
    auto all = KeyValues(text, ':', false);
    facts.identifier.clear();
    auto name = first.find("model name");
    if (name != first.end())
        facts.identifier = CleanLine(name->second);
    // Systems without "model name" (arm64, riscv64) name the processor otherwise, if at all.
    for (const char* key : {"Processor", "uarch", "isa"}) {
        auto other = all.find(key);
        if (facts.identifier.empty() && other != all.end())
            facts.identifier = CleanLine(other->second);
    }
    if (facts.identifier.empty())
        facts.identifier = CleanLine(Machine());
    auto mhz = first.find("cpu MHz");
    // atoi keeps whole megahertz: "2399.998" gives 2399, and a missing line gives 0.
    facts.mhz = mhz == first.end() ? 0 : std::atoi(mhz->second.c_str());
    std::string online;
    // The kernel's online list is counted first; when it is missing or counts 0, lines of cpuinfo
    // that begin with "processor" are counted instead.
    facts.processors = ReadFact(Path("/sys/devices/system/cpu/online"), online)
                           ? CountCpuList(CleanLine(online))
                           : 0;
    if (facts.processors == 0) {
        for (size_t pos = 0; (pos = text.find("processor", pos)) != std::string::npos; ++pos) {
            // Only a match at the start of a line counts, so the word inside a value is not taken
            // for a processor.
            if (pos == 0 || text[pos - 1] == '\n')
                ++facts.processors;
        }
    }
    return true;
}

std::string SystemInfo::Machine() const {
    struct utsname name {};
    return uname(&name) == 0 ? std::string(name.machine) : std::string();
}

uint64_t SystemInfo::UserAddressSpace() const {
    // The soft limit of the address space, where one is set.
    std::string limits;
    if (ReadFact(Path("/proc/self/limits"), limits)) {
        constexpr std::string_view kLimit = "Max address space";
        // The row reads like "Max address space  unlimited  unlimited  bytes"; strtoull skips the
        // blanks, and "unlimited" reads no digits, so the kernel's size below is used.
        const size_t at = limits.find(kLimit);
        if (at != std::string::npos) {
            const char* value = limits.c_str() + at + kLimit.size();
            char* end = nullptr;
            const unsigned long long soft = std::strtoull(value, &end, 10);
            if (end != value)
                return soft;
        }
    }
    // The kernel's user address space: below the 47-bit canonical half on x86-64 (less the
    // guard page), 48-bit virtual addresses on arm64; on riscv64 the window of its paging
    // mode that the kernel maps into unless asked for more (Sv39: 38 bits, else 47).
    const std::string machine = Machine();
    if (machine == "x86_64")
        return (uint64_t{1} << 47) - 4096;
    if (machine == "aarch64")
        return uint64_t{1} << 48;
    if (machine == "riscv64") {
        std::string cpuinfo;
        // Any mmu other than "sv39", or an unreadable cpuinfo, gives 47 bits.
        const bool sv39 = ReadFact(Path("/proc/cpuinfo"), cpuinfo) &&
                          KeyValues(cpuinfo, ':', true)["mmu"] == "sv39";
        return uint64_t{1} << (sv39 ? 38 : 47);
    }
    // Other machines give 0, an unknown size, and Memory then reports 0 available virtual bytes.
    return 0;
}

bool SystemInfo::Os(OsFacts& facts) const {
    std::string release, version, osRelease;
    bool haveRelease = ReadFact(Path("/proc/sys/kernel/osrelease"), release);
    ReadFact(Path("/proc/sys/kernel/version"), version);
    // The os-release file of /etc is tried first, then that of /usr/lib; either this or the kernel
    // release is enough to succeed.
    bool haveName = ReadFact(Path("/etc/os-release"), osRelease) ||
                    ReadFact(Path("/usr/lib/os-release"), osRelease);
    if (!haveRelease && !haveName)
        return false;
    std::string pretty = haveName ? KeyValues(osRelease, '=', false)["PRETTY_NAME"] : "";
    // Quotes are removed only when both ends carry the same mark: PRETTY_NAME="Example 1" gives
    // Example 1.
    if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'') &&
        pretty.back() == pretty.front()) {
        pretty = pretty.substr(1, pretty.size() - 2);
    }
    // A missing or empty name becomes "Linux"; a blank always follows the name.
    facts.name = CleanLine(pretty.empty() ? std::string("Linux") : pretty) + " ";
    facts.major = facts.minor = facts.build = 0;
    // Fields sscanf cannot read stay 0: "6.1.0-13-amd64" gives 6, 1 and 0, and "6.8" leaves build
    // at 0.
    std::sscanf(CleanLine(release).c_str(), "%d.%d.%d", &facts.major, &facts.minor, &facts.build);
    facts.csdVersion = TrimmedCopy(CleanLine(version));
    return true;
}

bool SystemInfo::Memory(MemoryFacts& facts) const {
    std::string text;
    if (!ReadFact(Path("/proc/meminfo"), text))
        return false;
    auto values = KeyValues(text, ':', false);
    // MemTotal is required; MemAvailable is used where the kernel has it, else MemFree, capped at
    // the total.
    if (!values.count("MemTotal"))
        return false;
    facts.totalPhysical = KiloBytes(values, "MemTotal");
    facts.availablePhysical = values.count("MemAvailable") ? KiloBytes(values, "MemAvailable")
                                                           : KiloBytes(values, "MemFree");
    facts.availablePhysical = std::min(facts.availablePhysical, facts.totalPhysical);
    // Load is the used share in whole percent: a total of 8000000 kB with 2000000 kB available
    // gives 75.
    facts.load = facts.totalPhysical == 0
                     ? 0
                     : static_cast<uint32_t>((facts.totalPhysical - facts.availablePhysical) * 100 /
                                             facts.totalPhysical);
    // The commit limit stands for the page file; when more is committed than the limit, 0 is
    // reported rather than an unsigned wrap.
    facts.totalPageFile = KiloBytes(values, "CommitLimit");
    uint64_t committed = KiloBytes(values, "Committed_AS");
    facts.availablePageFile = facts.totalPageFile > committed ? facts.totalPageFile - committed : 0;
    // The program's own address space, less what it has mapped.
    facts.totalVirtual = UserAddressSpace();
    std::string status;
    const uint64_t mapped = ReadFact(Path("/proc/self/status"), status)
                                ? KiloBytes(KeyValues(status, ':', false), "VmSize")
                                : 0;
    // VmSize is what the program has mapped; the guard keeps an unknown total of 0 from wrapping.
    facts.availableVirtual = facts.totalVirtual > mapped ? facts.totalVirtual - mapped : 0;
    return true;
}

std::vector<DriveFacts> SystemInfo::FixedDrives() const {
    std::vector<DriveFacts> drives;
    std::string text;
    if (!ReadFact(Path("/proc/self/mounts"), text))
        return drives;
    std::set<std::string> seen;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        char source[4096], mount[4096];
        // The first two fields of a mount line are its source and its mount point; a line with
        // fewer is skipped.
        if (std::sscanf(line.c_str(), "%4095s %4095s", source, mount) != 2)
            continue;
        std::string device = UnescapeMount(source);
        // Only sources under /dev/ are kept, which drops pseudo file systems whose source is a
        // plain word.
        if (device.rfind("/dev/", 0) != 0)
            continue;
        // /dev/mapper/... and /dev/disk/by-... are links to the kernel's device name.
        char resolved[4096];
        std::string name;
        if (realpath(Path(device).c_str(), resolved))
            name = resolved;
        else
            name = device;
        // With no slash rfind gives npos and npos + 1 is 0, so the whole name is kept.
        name = name.substr(name.rfind('/') + 1);
        std::string block = Path("/sys/class/block/" + name);
        if (name.empty() || !IsFolder(block))
            continue;
        // A partition is as removable as the disk it is on.
        std::string removable = access((block + "/partition").c_str(), F_OK) == 0
                                    ? ReadAttribute(block + "/../removable")
                                    : ReadAttribute(block + "/removable");
        // Only a removable attribute of exactly "0" passes, so an unreadable one counts as
        // removable; seen keeps a device mounted at several points to its first mount line.
        if (removable != "0" || !seen.insert(name).second)
            continue;
        DriveFacts drive;
        drive.mountPoint = CleanLine(UnescapeMount(mount));
        // root ends in exactly one slash: "/home" gives "/home/", and "/" stays "/".
        drive.root = drive.mountPoint.ends_with('/') ? drive.mountPoint : drive.mountPoint + "/";
        drives.push_back(drive);
    }
    return drives;
}

// Sizes are block counts times the fragment size, and free uses f_bfree, which includes blocks
// reserved for the superuser. On failure error holds strerror of errno, and total and free are
// left unchanged.
bool SystemInfo::DiskSpace(const std::string& mountPoint, uint64_t& total, uint64_t& free,
                           std::string& error) const {
    struct statvfs fs {};
    if (statvfs(Path(mountPoint).c_str(), &fs) != 0) {
        error = std::strerror(errno);
        return false;
    }
    total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    free = static_cast<uint64_t>(fs.f_bfree) * fs.f_frsize;
    return true;
}

bool SystemInfo::ScsiHosts(std::vector<ScsiHostFacts>& hosts) const {
    hosts.clear();
    std::string hostFolder = Path("/sys/class/scsi_host");
    // False only when the scsi_host folder is missing; a folder with no hosts still gives true
    // with an empty list.
    if (!IsFolder(hostFolder))
        return false;
    for (const std::string& name : ListFolder(hostFolder)) {
        int number = 0;
        if (std::sscanf(name.c_str(), "host%d", &number) != 1)
            continue;
        ScsiHostFacts host;
        host.host = number;
        host.driver = ReadAttribute(hostFolder + "/" + name + "/proc_name");
        hosts.push_back(host);
    }
    // ListFolder orders by text, where "host10" comes before "host2", so the hosts are sorted by
    // number.
    std::sort(hosts.begin(), hosts.end(),
              [](const ScsiHostFacts& a, const ScsiHostFacts& b) { return a.host < b.host; });
    std::string devices = Path("/sys/bus/scsi/devices");
    std::vector<std::string> names = ListFolder(devices);
    std::vector<std::pair<std::vector<int>, std::string>> units;
    for (const std::string& name : names) {
        int a[4];
        if (ParseScsiAddress(name, a))
            units.push_back({{a[0], a[1], a[2], a[3]}, name});
    }
    // Addresses compare as integer vectors, so units come in host, channel, target, lun order; a
    // host's units of one channel therefore arrive together, and a new bus starts whenever the
    // channel differs from the last one.
    std::sort(units.begin(), units.end());
    for (const auto& unit : units) {
        const std::vector<int>& address = unit.first;
        const std::string& name = unit.second;
        const int hostNumber = address[0];
        auto host = std::find_if(hosts.begin(), hosts.end(), [hostNumber](const ScsiHostFacts& h) {
            return h.host == hostNumber;
        });
        // Units of a host that scsi_host does not list are dropped.
        if (host == hosts.end())
            continue;
        if (host->buses.empty() || host->buses.back().bus != address[1])
            host->buses.push_back({address[1], {}});
        std::string base = devices + "/" + name + "/";
        char id[64];
        // Vendor, model and revision take fixed columns of 8, 16 and 4 characters, longer text
        // cut, and trailing blanks are trimmed afterwards; the 28 characters fit the 64-byte
        // buffer.
        std::snprintf(id, sizeof id, "%-8.8s%-16.16s%-4.4s", ReadAttribute(base + "vendor").c_str(),
                      ReadAttribute(base + "model").c_str(), ReadAttribute(base + "rev").c_str());
        host->buses.back().units.push_back({address[2], address[3], TrimmedCopy(id)});
    }
    return true;
}

bool SystemInfo::Devices(DeviceKind kind, std::vector<DeviceFacts>& devices) const {
    devices.clear();
    bool pci = kind == DeviceKind::ScsiAdapter || kind == DeviceKind::UsbController;
    std::string folder = Path(pci                          ? "/sys/bus/pci/devices"
                              : kind == DeviceKind::UsbHub ? "/sys/bus/usb/devices"
                                                           : "/sys/bus/scsi/devices");
    if (!IsFolder(folder))
        return false;
    for (const std::string& name : ListFolder(folder)) {
        std::string base = folder + "/" + name + "/";
        DeviceFacts device;
        device.keyName = CleanLine(name);
        // A device bound to no driver has no driver link and gets an empty driver name.
        device.driver = LinkName(base + "driver");
        if (pci) {
            unsigned long cls = std::strtoul(ReadAttribute(base + "class").c_str(), nullptr, 16);
            // The PCI class is read as hex: a top byte of 0x01 is a mass-storage controller, top
            // bytes 0x0C03 a USB controller; "0x010601" >> 16 gives 0x01.
            bool wanted =
                kind == DeviceKind::ScsiAdapter ? (cls >> 16) == 0x01 : (cls >> 8) == 0x0C03;
            if (!wanted)
                continue;
            auto hex = [&](const char* attribute) {
                std::string text = ReadAttribute(base + attribute);
                // The "0x" prefix is dropped, so "0x1234" reads "1234" in the description.
                return text.rfind("0x", 0) == 0 ? text.substr(2) : text;
            };
            device.description =
                "PCI " + hex("vendor") + ":" + hex("device") + " class " + hex("class");
        } else if (kind == DeviceKind::UsbHub) {
            // Devices only (interfaces carry a ":"), and of them the hubs.
            if (name.find(':') != std::string::npos ||
                ReadAttribute(base + "bDeviceClass") != "09") {
                continue;
            }
            device.description = ReadAttribute(base + "product");
            if (device.description.empty())
                device.description = "USB Hub";
        } else {
            int a[4];
            // Entries whose names are not H:C:T:L addresses are skipped.
            if (!ParseScsiAddress(name, a))
                continue;
            device.description =
                TrimmedCopy(ReadAttribute(base + "vendor") + " " + ReadAttribute(base + "model"));
        }
        devices.push_back(device);
    }
    return true;
}

std::string SystemInfo::ModuleVersion(const std::string& module) const {
    // An empty name, one with a slash or one starting with a dot is refused, so the path stays one
    // folder below /sys/module; a module without a version file gives empty.
    if (module.empty() || module.find('/') != std::string::npos || module[0] == '.')
        return {};
    return ReadAttribute(Path("/sys/module/" + module + "/version"));
}

}  // namespace os

namespace os {

namespace {
// Not owned: a SystemInfo set here must outlive its use through GetSystemInfo.
SystemInfo* g_installed = nullptr;
}

SystemInfo& GetSystemInfo() {
    static SystemInfo running;
    // The default reads the real system with an empty root; SetSystemInfo(nullptr) returns to it.
    return g_installed ? *g_installed : running;
}

void SetSystemInfo(SystemInfo* info) {
    g_installed = info;
}

}  // namespace os
