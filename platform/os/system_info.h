// Facts about this machine for the information report: processor, system, drives,
// memory, SCSI hosts and the adapters and hubs with their drivers. Everything is read
// below a root folder ("/" on a running system, a fixture tree in tests) from /proc and
// /sys. Texts come out one value per line, control characters turned into "?".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct CpuFacts {
    // "model name" of the first processor; else "Processor", "uarch" or "isa", else the
    // machine name
    std::string identifier;
    int mhz = 0;             // 0: not known
    int processors = 0;      // processors online
};

struct OsFacts {
    std::string name;  // os-release PRETTY_NAME
    int major = 0;     // the kernel release "6.1.0-13-amd64" gives 6, 1, 0
    int minor = 0;
    int build = 0;
    std::string csdVersion;  // the kernel version text (uname -v)
};

struct MemoryFacts {
    uint32_t load = 0;  // per cent of physical memory in use
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalPageFile = 0;  // the commit limit
    uint64_t availablePageFile = 0;
    uint64_t totalVirtual = 0;      // the program's user address space
    uint64_t availableVirtual = 0;  // that less the program's mapped size
};

// A mounted file system on a fixed (non-removable) block device.
struct DriveFacts {
    std::string root;  // the mount point with a trailing "/"
    std::string mountPoint;
};

struct ScsiUnitFacts {
    int target = 0;
    int lun = 0;
    std::string identifier;  // vendor, product and revision as the device gives them
};

struct ScsiBusFacts {
    int bus = 0;
    std::vector<ScsiUnitFacts> units;
};

struct ScsiHostFacts {
    int host = 0;
    std::string driver;  // empty when the host names none
    std::vector<ScsiBusFacts> buses;
};

// A device of a bus, with the driver bound to it (empty: none).
struct DeviceFacts {
    std::string keyName;  // the bus's name of the device ("0000:00:17.0", "1-2")
    std::string description;
    std::string driver;
};

enum class DeviceKind { ScsiAdapter, UsbController, UsbHub, ScsiDevice };

class SystemInfo {
public:
    // `root` "" or "/" reads the running system.
    explicit SystemInfo(std::string root = {});
    virtual ~SystemInfo() = default;

    // False when /proc/cpuinfo cannot be read.
    bool Cpu(CpuFacts& facts) const;
    // False when neither the kernel release nor os-release can be read.
    bool Os(OsFacts& facts) const;
    bool Memory(MemoryFacts& facts) const;
    std::vector<DriveFacts> FixedDrives() const;
    // Total and free bytes of the file system at the mount point; false with the reason.
    virtual bool DiskSpace(const std::string& mountPoint, uint64_t& total, uint64_t& free,
                           std::string& error) const;
    // False when the system has no SCSI layer at all.
    bool ScsiHosts(std::vector<ScsiHostFacts>& hosts) const;
    // False when the bus of the kind is not there.
    bool Devices(DeviceKind kind, std::vector<DeviceFacts>& devices) const;
    // The version a loaded module states, or empty.
    std::string ModuleVersion(const std::string& module) const;

    const std::string& Root() const { return root_; }

protected:
    // The machine name uname gives ("x86_64", "aarch64", "riscv64").
    virtual std::string Machine() const;

private:
    // The address space the program may use: its limit where one is set, else the user
    // address space of the machine's kernel; 0 when neither is known.
    uint64_t UserAddressSpace() const;
    std::string Path(const std::string& absolute) const;
    std::string root_;
};

// The text with control characters as "?" and nothing from the first line end on.
std::string CleanLine(std::string_view text);

}  // namespace os

namespace os {

// The machine the program reports on; tests install a fixture (null: the running system).
SystemInfo& GetSystemInfo();
void SetSystemInfo(SystemInfo* info);

}  // namespace os
