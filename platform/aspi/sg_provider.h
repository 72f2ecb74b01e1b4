// The Linux SCSI manager: scanners (peripheral type 6) reached through the kernel's sg
// driver with the pass-through object of libsgutils2. The host adapter id and target id
// are the kernel's host number and SCSI id. The device nodes and the pass-through go
// through SgSystem so that tests can stand in for them; the translation of the
// pass-through's outcome into the manager's statuses is the provider's own.
//
// A pass-through blocks until the command ends, which for a download's last block is the
// scanner's whole flash writing: the provider's own thread runs the commands and completes
// the blocks, so that a caller that pumps its window meanwhile keeps it going.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/aspi/aspi.h"

namespace aspi {

// The kernel's SCSI address and peripheral type of one sg device.
struct SgAddress {
    int hostNumber = 0;
    int channel = 0;
    int scsiId = 0;
    int lun = 0;
    int peripheralType = 0;
};

enum class SgDirection { None, In, Out };

// One command as the pass-through takes it.
struct SgCommand {
    std::span<const uint8_t> cdb;
    SgDirection direction = SgDirection::None;
    std::span<uint8_t> data;   // empty without a data phase
    std::span<uint8_t> sense;  // room for the sense data
    int timeoutSeconds = 0;
};

// What the pass-through reports about one command.
struct SgOutcome {
    int submitResult = 0;  // do_scsi_pt: 0 sent, a negated errno, or SCSI_PT_DO_*
    int category = 0;      // SCSI_PT_RESULT_*
    int status = 0;        // SCSI status byte of the target
    int hostStatus = 0;    // the kernel's host byte (DID_*)
    int driverStatus = 0;  // the kernel's driver byte (DRIVER_*)
    int osError = 0;       // errno of the submission, 0 when none
    int residue = 0;       // requested minus transferred bytes
    int senseLength = 0;   // sense bytes written
};

class SgSystem {
public:
    virtual ~SgSystem() = default;
    // Paths of the sg device nodes (/dev/sg*).
    virtual std::vector<std::string> ListDeviceNodes() = 0;
    // A descriptor, or -1 when the node cannot be opened.
    virtual int Open(const std::string& path) = 0;
    virtual void Close(int fd) = 0;
    // SG_GET_SCSI_ID; false when the ioctl fails.
    virtual bool GetScsiAddress(int fd, SgAddress& address) = 0;
    // Runs one command on the descriptor and waits for its end. Called on the provider's
    // thread.
    virtual SgOutcome Execute(int fd, const SgCommand& command) = 0;
};

// The real device nodes and libsgutils2.
std::unique_ptr<SgSystem> MakeLinuxSgSystem();

class SgProvider : public Provider {
public:
    explicit SgProvider(std::unique_ptr<SgSystem> system);
    // Runs the requests still queued to their end first: their callers wait for them.
    ~SgProvider() override;
    SgProvider(const SgProvider&) = delete;
    SgProvider& operator=(const SgProvider&) = delete;

    // Scans the device nodes again; every call does, as loading the manager did.
    uint32_t GetASPI32SupportInfo() override;
    // A valid request is queued for the provider's thread and returns kStatusPending; the
    // thread completes the block (with its event when the block asks for one). A request
    // refused at once is completed before the call returns.
    uint32_t SendASPI32Command(SRB_ExecSCSICmd& srb) override;
    uint32_t SendASPI32Command(SRB_Abort& srb) override;

private:
    // An open device node. A request holds it for its whole length, so a rescan that
    // drops it from the list never closes a descriptor in use: the last holder closes.
    class Device {
    public:
        Device(SgSystem& system, int fd) : system_(system), fd_(fd) {}
        ~Device() { system_.Close(fd_); }
        Device(const Device&) = delete;
        Device& operator=(const Device&) = delete;
        int fd() const { return fd_; }

    private:
        SgSystem& system_;
        int fd_;
    };

    // A request handed to the provider's thread, with the node it holds to its end.
    struct Job {
        std::shared_ptr<Device> device;
        SRB_ExecSCSICmd* srb = nullptr;
    };

    // Runs the request on the node; returns its request status.
    uint8_t Execute(int fd, SRB_ExecSCSICmd& srb);
    // The provider's thread: takes the jobs in order until told to stop.
    void RunJobs();

    std::unique_ptr<SgSystem> system_;
    std::mutex mutex_;
    // (host, target) -> open node
    std::map<std::pair<uint8_t, uint8_t>, std::shared_ptr<Device>> devices_;
    uint8_t adapterCount_ = 0;

    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    // Last member: started once everything it uses exists.
    std::thread worker_;
};

}  // namespace aspi
