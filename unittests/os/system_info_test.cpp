/*
 * Checks os::SystemInfo two ways. The fixture tests point it at a fake root that
 * testsupport::SystemTree fills with proc, sys and mount files, and they rewrite the tree's
 * machine name and files between cases to steer the per-architecture paths. A SystemInfo over a
 * folder that does not exist is expected to fail its reads. The last test asks os::GetSystemInfo
 * about the running machine and compares the answers with getconf, free, df and os-release.
 */
#include "platform/os/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "unittests/support/shell.h"
#include "unittests/support/system_tree.h"

namespace {

// root_ must be declared before tree_: members are built in declaration order, and tree_'s
// initializer reads root_.path(), so swapping the two would hand tree_ an unbuilt root.
class SystemInfoTree : public ::testing::Test {
protected:
    testsupport::SystemRoot root_;
    testsupport::SystemTree tree_{root_.path()};
};

// The expected values come from the tree's default files, whose memory figures are in kB and so
// are multiplied by 1024 here. The system name ends in a space, as the live test below also
// expects.
TEST_F(SystemInfoTree, ProcessorSystemAndMemoryFromProcFiles) {
    os::CpuFacts cpu;
    ASSERT_TRUE(tree_.Cpu(cpu));
    EXPECT_EQ(cpu.identifier, "Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz");
    EXPECT_EQ(cpu.mhz, 3000);
    EXPECT_EQ(cpu.processors, 5);  // "0-3,6"

    os::OsFacts system;
    ASSERT_TRUE(tree_.Os(system));
    EXPECT_EQ(system.name, "Debian GNU/Linux 12 (bookworm) ");
    EXPECT_EQ(system.major, 6);
    EXPECT_EQ(system.minor, 1);
    EXPECT_EQ(system.build, 0);
    EXPECT_EQ(system.csdVersion, "#1 SMP PREEMPT_DYNAMIC Debian 6.1.55-1 (2023-09-29)");

    os::MemoryFacts memory;
    ASSERT_TRUE(tree_.Memory(memory));
    EXPECT_EQ(memory.totalPhysical, 16303412ull * 1024);
    EXPECT_EQ(memory.availablePhysical, 12227559ull * 1024);
    // Available over total is 12227559 / 16303412, exactly 0.75, so 25 percent is in use.
    EXPECT_EQ(memory.load, 25u);
    EXPECT_EQ(memory.totalPageFile, 24346060ull * 1024);
    EXPECT_EQ(memory.availablePageFile, 0u);  // overcommitted
    // No address-space limit: x86-64's user address space, less the mapped 123456 kB.
    EXPECT_EQ(memory.totalVirtual, (1ull << 47) - 4096);
    EXPECT_EQ(memory.availableVirtual, (1ull << 47) - 4096 - 123456ull * 1024);
}

// The processor as each architecture's /proc/cpuinfo names it, the processor count kept
// wherever the name comes from, and the address space by the machine and its limit.
TEST_F(SystemInfoTree, ProcessorAndAddressSpaceOnEachArchitecture) {
    // These lines follow the /proc/self/limits layout. In the limited case the soft value,
    // 4294967296, becomes totalVirtual in place of the machine's own size.
    constexpr const char* kUnlimited =
        "Max address space         unlimited            unlimited            bytes\n";
    constexpr const char* kLimited =
        "Max address space         4294967296           unlimited            bytes\n";
    // identifier shows where each architecture's name comes from: the model name line on x86-64,
    // the Processor line on arm64 or else the machine string, and uarch on riscv64 or else isa.
    // The mmu line picks the riscv64 size: 2^38 for sv39 and 2^47 for sv48. A null limits means
    // the file is removed.
    const struct {
        const char* what;
        const char* machine;
        const char* cpuinfo;
        const char* limits;
        std::string identifier;
        uint64_t total;
    } cases[] = {
        {"x86-64", "x86_64",
         "processor\t: 0\nmodel name\t: AMD EPYC 7763 64-Core Processor\n\nprocessor\t: 1\n\n",
         kUnlimited, "AMD EPYC 7763 64-Core Processor", (1ull << 47) - 4096},
        {"x86-64 with an address-space limit", "x86_64",
         "processor\t: 0\nmodel name\t: AMD EPYC 7763 64-Core Processor\n\nprocessor\t: 1\n\n",
         kLimited, "AMD EPYC 7763 64-Core Processor", 4294967296ull},
        {"arm64 naming its processor", "aarch64",
         "Processor\t: AArch64 Processor rev 4 (aarch64)\nprocessor\t: 0\nBogoMIPS\t: 38.40\n\n"
         "processor\t: 1\nBogoMIPS\t: 38.40\n\nHardware\t: Qualcomm\n",
         kUnlimited, "AArch64 Processor rev 4 (aarch64)", 1ull << 48},
        {"arm64 without a name", "aarch64",
         "processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd0c\n\n"
         "processor\t: 1\nBogoMIPS\t: 50.00\n\n",
         kUnlimited, "aarch64", 1ull << 48},
        {"riscv64 Sv39", "riscv64",
         "processor\t: 0\nhart\t\t: 1\nisa\t\t: rv64imafdc_zicsr\nmmu\t\t: sv39\n"
         "uarch\t\t: sifive,u74-mc\n\nprocessor\t: 1\nhart\t\t: 2\n\n",
         kUnlimited, "sifive,u74-mc", 1ull << 38},
        {"riscv64 Sv48 without a microarchitecture", "riscv64",
         "processor\t: 0\nhart\t\t: 0\nisa\t\t: rv64imafdcv\nmmu\t\t: sv48\n\n"
         "processor\t: 1\nhart\t\t: 1\n\n",
         nullptr, "rv64imafdcv", 1ull << 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites cpuinfo and the online list, so nothing carries over from the case
        // before. The online list "0-1" makes the expected count 2 for every architecture.
        tree_.machine = c.machine;
        tree_.Put("/proc/cpuinfo", c.cpuinfo);
        tree_.Put("/sys/devices/system/cpu/online", "0-1\n");
        // The file is removed, not just left alone, because an earlier case may have written one,
        // and the fallback to the machine's size must be tested without any limit.
        if (c.limits)
            tree_.Put("/proc/self/limits", c.limits);
        else
            std::filesystem::remove(root_.path() + "/proc/self/limits");
        os::CpuFacts cpu;
        ASSERT_TRUE(tree_.Cpu(cpu));
        EXPECT_EQ(cpu.identifier, c.identifier);
        EXPECT_EQ(cpu.processors, 2);
        os::MemoryFacts memory;
        ASSERT_TRUE(tree_.Memory(memory));
        EXPECT_EQ(memory.totalVirtual, c.total);
        EXPECT_EQ(memory.availableVirtual, c.total - 123456ull * 1024);
    }
    // A machine whose user address space is not known: none of it is said to be free.
    tree_.machine = "s390x";
    // With no limits file and an unknown machine there is nothing to size the address space by, so
    // both the total and the free amount are expected to be 0.
    std::filesystem::remove(root_.path() + "/proc/self/limits");
    os::MemoryFacts memory;
    ASSERT_TRUE(tree_.Memory(memory));
    EXPECT_EQ(memory.totalVirtual, 0u);
    EXPECT_EQ(memory.availableVirtual, 0u);
}

TEST_F(SystemInfoTree, FixedDrivesOnceEachWithTheirMountPoints) {
    // The whole vector is compared, so the order and the count of the roots matter, not only which
    // ones are present.
    std::vector<std::string> roots;
    for (const os::DriveFacts& d : tree_.FixedDrives())
        roots.push_back(d.root);
    // No removable stick, no tmpfs, the bind mount of sda2 not again, /dev/mapper resolved.
    EXPECT_EQ(roots, (std::vector<std::string>{"/", "/boot efi/", "/data/", "/broken/"}));
}

TEST_F(SystemInfoTree, ScsiHostsAndBusDevicesWithTheirDrivers) {
    std::vector<os::ScsiHostFacts> hosts;
    ASSERT_TRUE(tree_.ScsiHosts(hosts));
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].driver, "ahci");
    ASSERT_EQ(hosts[0].buses.size(), 1u);
    EXPECT_EQ(hosts[0].buses[0].units[0].identifier, "ATA     Samsung SSD 860 1B6Q");
    EXPECT_EQ(hosts[1].buses[0].units[0].identifier, "Generic Flash?Disk      8.07");
    EXPECT_EQ(hosts[1].buses[0].units[0].target, 1);

    // The same vector is passed to Devices twice and holds exactly 2 entries after each call, so
    // every call replaces its contents rather than adding to them.
    std::vector<os::DeviceFacts> devices;
    ASSERT_TRUE(tree_.Devices(os::DeviceKind::ScsiAdapter, devices));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].keyName, "0000:00:17.0");
    EXPECT_EQ(devices[0].driver, "ahci");
    EXPECT_EQ(devices[1].driver, "");
    ASSERT_TRUE(tree_.Devices(os::DeviceKind::UsbHub, devices));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].description, "Unbound hub");
    EXPECT_EQ(devices[0].driver, "");
    EXPECT_EQ(devices[1].description, "xHCI Host Controller");
    EXPECT_EQ(devices[1].driver, "usb");
    EXPECT_EQ(tree_.ModuleVersion("ahci"), "3.0");
    // A module name containing "../" yields an empty version.
    EXPECT_EQ(tree_.ModuleVersion("../ahci"), "");

    // A root with no files makes ScsiHosts, Devices and Cpu return false.
    os::SystemInfo empty(root_.path() + "/nothing");
    EXPECT_FALSE(empty.ScsiHosts(hosts));
    EXPECT_FALSE(empty.Devices(os::DeviceKind::UsbHub, devices));
    os::CpuFacts cpu;
    EXPECT_FALSE(empty.Cpu(cpu));
}

using testsupport::Shell;

// The running machine, compared with the system's own tools.
TEST(SystemInfoTrueFacts, MatchGetconfFreeDfAndOsRelease) {
    os::SystemInfo& info = os::GetSystemInfo();
    os::CpuFacts cpu;
    // The processor check runs only when Cpu succeeds, while Memory and Os must succeed on any
    // machine.
    if (info.Cpu(cpu)) {
        EXPECT_EQ(cpu.processors, std::stoi(Shell("getconf _NPROCESSORS_ONLN")));
    }

    os::MemoryFacts memory;
    ASSERT_TRUE(info.Memory(memory));
    // The header line is skipped. The next two tokens are the first row's label and its total in
    // bytes.
    std::istringstream free(Shell("free -b"));
    std::string line, label;
    std::getline(free, line);
    uint64_t total = 0;
    free >> label >> total;
    EXPECT_EQ(memory.totalPhysical, total);

    for (const os::DriveFacts& drive : info.FixedDrives()) {
        uint64_t bytes = 0, freeBytes = 0;
        std::string error;
        ASSERT_TRUE(info.DiskSpace(drive.mountPoint, bytes, freeBytes, error)) << error;
        // The mount point is single-quoted for the shell so that one with spaces stays one
        // argument. After df's header line, the first number is the size in bytes.
        std::istringstream df(Shell("df -B1 --output=size '" + drive.mountPoint + "'"));
        std::getline(df, line);
        uint64_t dfSize = 0;
        df >> dfSize;
        EXPECT_EQ(bytes, dfSize) << drive.mountPoint;
    }

    os::OsFacts system;
    ASSERT_TRUE(info.Os(system));
    // PRETTY_NAME comes from /etc/os-release, or from /usr/lib/os-release if the first cannot be
    // sourced. The name Os reports is that text plus one trailing space.
    std::string pretty = Shell(
        ". /etc/os-release 2>/dev/null || . /usr/lib/os-release; "
        "printf '%s' \"$PRETTY_NAME\"");
    EXPECT_EQ(system.name, pretty + " ");
}

}  // namespace
