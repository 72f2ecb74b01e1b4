// A small machine below a temporary root: /proc and /sys files as the kernel writes them,
// for the system-information readers and the information report. Disk space is fixed.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/system_info.h"

namespace testsupport {

// Stands in for the machine that os::SystemInfo reads: the constructor writes kernel-style files
// under the given root, so the inherited readers parse them there, while disk space and the
// machine name come from the two overrides instead of the file system.
class SystemTree : public os::SystemInfo {
public:
    // The base is built first, so Root() is already set when Build writes every file below it.
    explicit SystemTree(const std::string& root) : os::SystemInfo(root) { Build(); }

    // What uname would say of the machine.
    std::string machine = "x86_64";

    // Gives fixed sizes and never touches a disk. "/" gets its own pair; any other mount point
    // gets 5000000000000 total and 4294967296 free, which is 2^32 and so reads as 0 if cut to 32
    // bits. "/broken" matches the /dev/sdc line of the mounts file and fails with an error text.
    bool DiskSpace(const std::string& mountPoint, uint64_t& total, uint64_t& free,
                   std::string& error) const override {
        if (mountPoint == "/broken") {
            error = "Input/output error";
            return false;
        }
        total = mountPoint == "/" ? 250059350016ull : 5000000000000ull;  // above 32 bits
        free = mountPoint == "/" ? 123456789012ull : 4294967296ull;
        return true;
    }

    // Joins the root and `path` as plain strings, so `path` must begin with '/'. Missing folders
    // are created and an existing file is overwritten; empty text leaves an empty file.
    void Put(const std::string& path, const std::string& text) const {
        std::filesystem::path full = Root() + path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << text;
    }
    // A relative target resolves from the link's own folder. For example, /sys/class/block/sda1
    // with ../../devices/... lands on <root>/sys/devices/pci0/ata1/block/sda/sda1.
    // std::filesystem::create_symlink throws when the link already exists, so Build can run only
    // once on a root.
    void Link(const std::string& path, const std::string& target) const {
        std::filesystem::path full = Root() + path;
        std::filesystem::create_directories(full.parent_path());
        std::filesystem::create_symlink(target, full);
    }

protected:
    // Reads the public `machine` at each call, so a test can change it after construction.
    std::string Machine() const override { return machine; }

private:
    void Build() const {
        Put("/proc/cpuinfo",
            "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) "
            "i5-8500 CPU @ 3.00GHz\ncpu MHz\t\t: 3000.123\n\nprocessor\t: 1\nmodel name\t: "
            "other\n\n");
        // The ranges stand for CPUs 0, 1, 2, 3 and 6, which makes five online. That differs from
        // the two processors in cpuinfo.
        Put("/sys/devices/system/cpu/online", "0-3,6\n");
        Put("/etc/os-release",
            "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
            "(bookworm)\"\nID=debian\n");
        Put("/proc/sys/kernel/osrelease", "6.1.0-13-amd64\n");
        Put("/proc/sys/kernel/version", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.55-1 (2023-09-29)\n");
        // Committed_AS is above CommitLimit, and VmallocTotal is too large for 32 bits.
        Put("/proc/meminfo",
            "MemTotal:       16303412 kB\nMemFree:         1000000 kB\nMemAvailable:   "
            "12227559 kB\nCommitLimit:    24346060 kB\nCommitted_AS:   30000000 kB\n"
            "VmallocTotal:   34359738367 kB\nVmallocUsed:       61234 kB\n");
        Put("/proc/self/limits",
            "Limit                     Soft Limit           Hard Limit           Units     \n"
            "Max stack size            8388608              unlimited            bytes     \n"
            "Max address space         unlimited            unlimited            bytes     \n");
        Put("/proc/self/status", "Name:\tombrelay\nVmPeak:\t  130000 kB\nVmSize:\t  123456 kB\n");
        // sda (fixed) with two partitions, sdb (removable), a bind mount of sda2, a tmpfs,
        // a mount point with a blank and a fixed disk that fails its query.
        Put("/proc/self/mounts",
            "/dev/sda2 / ext4 rw 0 0\nproc /proc proc rw 0 0\ntmpfs /run tmpfs rw 0 0\n"
            "/dev/sda1 /boot\\040efi vfat rw 0 0\n/dev/sdb1 /media/stick vfat rw 0 0\n"
            "/dev/sda2 /srv/bind ext4 rw 0 0\n/dev/mapper/data /data ext4 rw 0 0\n"
            "/dev/sdc /broken ext4 rw 0 0\n");
        Put("/sys/devices/pci0/ata1/block/sda/removable", "0\n");
        Put("/sys/devices/pci0/ata1/block/sda/sda1/partition", "1\n");
        Put("/sys/devices/pci0/ata1/block/sda/sda2/partition", "2\n");
        Put("/sys/devices/usb1/block/sdb/removable", "1\n");
        Put("/sys/devices/usb1/block/sdb/sdb1/partition", "1\n");
        Put("/sys/devices/virtual/block/dm-0/removable", "0\n");
        Put("/sys/devices/pci0/ata2/block/sdc/removable", "0\n");
        Link("/sys/class/block/sda1", "../../devices/pci0/ata1/block/sda/sda1");
        Link("/sys/class/block/sda2", "../../devices/pci0/ata1/block/sda/sda2");
        Link("/sys/class/block/sdb1", "../../devices/usb1/block/sdb/sdb1");
        Link("/sys/class/block/dm-0", "../../devices/virtual/block/dm-0");
        Link("/sys/class/block/sdc", "../../devices/pci0/ata2/block/sdc");
        // An existing dm-0 node lets the /dev/mapper/data link below resolve, so the /data mount
        // can be followed to its block device.
        Put("/dev/dm-0", "");
        Link("/dev/mapper/data", "../dm-0");
        // Two SCSI hosts: ahci with a disk, usb-storage with a control character in the
        // product id; an unbound PCI storage controller and a USB controller.
        Put("/sys/class/scsi_host/host0/proc_name", "ahci\n");
        Put("/sys/class/scsi_host/host2/proc_name", "usb-storage\n");
        Put("/sys/bus/scsi/devices/0:0:0:0/vendor", "ATA     \n");
        Put("/sys/bus/scsi/devices/0:0:0:0/model", "Samsung SSD 860 \n");
        Put("/sys/bus/scsi/devices/0:0:0:0/rev", "1B6Q\n");
        Link("/sys/bus/scsi/devices/0:0:0:0/driver", "../../../bus/scsi/drivers/sd");
        Put("/sys/bus/scsi/devices/2:0:1:0/vendor", "Generic\n");
        // The string is split after \x07 because a hex escape keeps taking hex digits, and
        // "\x07Disk" would absorb the D.
        Put("/sys/bus/scsi/devices/2:0:1:0/model",
            "Flash\x07"
            "Disk\nsecond line\n");
        Put("/sys/bus/scsi/devices/2:0:1:0/rev", "8.07\n");
        Put("/sys/bus/scsi/devices/host0/uevent", "");
        Put("/sys/module/ahci/version", "3.0\n");
        // Present but empty, so the reader gets a module with no version text.
        Put("/sys/module/usbcore/version", "");
        Put("/sys/bus/pci/devices/0000:00:17.0/class", "0x010601\n");
        Put("/sys/bus/pci/devices/0000:00:17.0/vendor", "0x8086\n");
        Put("/sys/bus/pci/devices/0000:00:17.0/device", "0xa352\n");
        Link("/sys/bus/pci/devices/0000:00:17.0/driver", "../../../bus/pci/drivers/ahci");
        // This storage controller has no driver link, so it is the unbound one.
        Put("/sys/bus/pci/devices/0000:03:00.0/class", "0x010700\n");
        Put("/sys/bus/pci/devices/0000:03:00.0/vendor", "0x1000\n");
        Put("/sys/bus/pci/devices/0000:03:00.0/device", "0x0097\n");
        Put("/sys/bus/pci/devices/0000:00:14.0/class", "0x0c0330\n");
        Put("/sys/bus/pci/devices/0000:00:14.0/vendor", "0x8086\n");
        Put("/sys/bus/pci/devices/0000:00:14.0/device", "0xa36d\n");
        Link("/sys/bus/pci/devices/0000:00:14.0/driver", "../../../bus/pci/drivers/xhci_hcd");
        Put("/sys/bus/usb/devices/usb1/bDeviceClass", "09\n");
        Put("/sys/bus/usb/devices/usb1/product", "xHCI Host Controller\n");
        Link("/sys/bus/usb/devices/usb1/driver", "../../../bus/usb/drivers/usb");
        Put("/sys/bus/usb/devices/1-1/bDeviceClass", "00\n");
        Put("/sys/bus/usb/devices/1-1/product", "Scanner\n");
        // This interface has a class but no product file.
        Put("/sys/bus/usb/devices/1-0:1.0/bDeviceClass", "09\n");
        // This hub has a product but no driver link.
        Put("/sys/bus/usb/devices/1-4/bDeviceClass", "09\n");
        Put("/sys/bus/usb/devices/1-4/product", "Unbound hub\n");
    }
};

// A temporary root, removed afterwards.
class SystemRoot {
public:
    // mkdtemp writes the created name into `pattern` in place. On failure `path_` stays empty.
    SystemRoot() {
        char pattern[] = "/tmp/ombrelay-sys-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~SystemRoot() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace testsupport
