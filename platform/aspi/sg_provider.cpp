#include "platform/aspi/sg_provider.h"

#include <fcntl.h>
#include <glob.h>
#include <scsi/sg.h>
#include <scsi/sg_io_linux.h>
#include <scsi/sg_lib.h>
#include <scsi/sg_pt.h>
#include <scsi/sg_pt_linux.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace aspi {

namespace {

inline constexpr int kPeripheralTypeScanner = 6;

// The kernel keeps at most this much sense data of one command.
inline constexpr size_t kSenseBufferSize = 96;
// Fixed-format sense up to ASC, ASCQ and the sense-key specific bytes.
inline constexpr size_t kFixedSenseSize = 18;

struct CommandTimeout {
    uint8_t opcode;
    int seconds;
};
// Probes end quickly or not at all. The last block of a firmware download answers only
// once the scanner has written its flash, which takes up to 350 s on some units.
inline constexpr CommandTimeout kCommandTimeouts[] = {
    {0x00, 10},   // TEST UNIT READY
    {0x03, 10},   // REQUEST SENSE
    {0x12, 10},   // INQUIRY
    {0x3B, 420},  // WRITE BUFFER
};
// Everything else, image reads included, which wait for the paper to pass.
inline constexpr int kDefaultTimeoutSeconds = 120;

int CommandTimeoutSeconds(uint8_t opcode) {
    for (const CommandTimeout& entry : kCommandTimeouts) {
        if (entry.opcode == opcode) {
            return entry.seconds;
        }
    }
    return kDefaultTimeoutSeconds;
}

// The host-adapter status of a command the transport or the driver failed.
uint8_t HostStatusOf(int hostStatus, int driverStatus) {
    if (hostStatus == SG_LIB_DID_NO_CONNECT || hostStatus == SG_LIB_DID_BAD_TARGET) {
        return kHostStatusSelectionTimeout;
    }
    if (hostStatus == SG_LIB_DID_TIME_OUT ||
        (driverStatus & SG_LIB_DRIVER_MASK) == SG_LIB_DRIVER_TIMEOUT) {
        return kHostStatusTimeout;
    }
    return kHostStatusError;
}

// The manager's statuses of one finished command, by the pass-through's result category.
//
//   category / outcome        request status   host-adapter status        target status
//   good                      completed        ok                         good
//   status (busy, conflict)   completed        ok                         the status
//   sense                     error            ok                         the status
//   transport error           error            by host and driver byte    the status
//   OS error, node gone       error            selection time-out         good
//   OS error, other           error            error                      good
//   not submitted: time-out   error            time-out                   good
//   not submitted: refused    invalid request  ok                         good
struct Statuses {
    uint8_t request = kStatusCompleted;
    uint8_t host = kHostStatusOk;
    uint8_t target = kTargetStatusGood;
};

Statuses TranslateOutcome(const SgOutcome& outcome) {
    if (outcome.submitResult == SCSI_PT_DO_TIMEOUT) {
        return {kStatusError, kHostStatusTimeout, kTargetStatusGood};
    }
    if (outcome.submitResult > 0) {
        return {kStatusInvalidRequest, kHostStatusOk, kTargetStatusGood};
    }
    if (outcome.submitResult < 0 || outcome.category == SCSI_PT_RESULT_OS_ERR) {
        const int error = outcome.osError != 0 ? outcome.osError : -outcome.submitResult;
        const bool gone = error == ENODEV || error == ENXIO || error == EBADF;
        return {kStatusError, gone ? kHostStatusSelectionTimeout : kHostStatusError,
                kTargetStatusGood};
    }
    const auto target = static_cast<uint8_t>(std::clamp(outcome.status, 0, 0xFF));
    switch (outcome.category) {
        case SCSI_PT_RESULT_GOOD:
        case SCSI_PT_RESULT_STATUS:
            return {kStatusCompleted, kHostStatusOk, target};
        case SCSI_PT_RESULT_SENSE:
            return {kStatusError, kHostStatusOk, target};
        default:  // SCSI_PT_RESULT_TRANSPORT_ERR
            return {kStatusError, HostStatusOf(outcome.hostStatus, outcome.driverStatus), target};
    }
}

// The sense data as the request block carries it: fixed format. Fixed-format sense is
// copied as it came; descriptor format is rewritten into fixed format (key, ASC, ASCQ,
// information field, FILEMARK/EOM/ILI). Sense that cannot be read leaves the area as it was.
void ToFixedSense(std::span<const uint8_t> sense, std::span<uint8_t> area) {
    const int length = static_cast<int>(sense.size());
    sg_scsi_sense_hdr header{};
    if (!sg_scsi_normalize_sense(sense.data(), length, &header)) {
        return;
    }
    if (header.response_code == 0x70 || header.response_code == 0x71) {
        std::copy_n(sense.begin(), std::min(sense.size(), area.size()), area.begin());
        return;
    }
    uint8_t fixed[kFixedSenseSize] = {};
    uint64_t information = 0;
    const bool valid =
        sg_get_sense_info_fld(sense.data(), length, &information) && information <= UINT32_MAX;
    bool filemark = false;
    bool eom = false;
    bool ili = false;
    sg_get_sense_filemark_eom_ili(sense.data(), length, &filemark, &eom, &ili);
    // The library reads the stream-commands descriptor; block commands carry ILI as well.
    constexpr int kBlockCommandsDescriptor = 0x05;
    const uint8_t* block = sg_scsi_sense_desc_find(sense.data(), length, kBlockCommandsDescriptor);
    if (block != nullptr && block + 4 <= sense.data() + sense.size() && block[1] >= 2 &&
        (block[3] & 0x20) != 0) {
        ili = true;
    }
    fixed[0] =
        static_cast<uint8_t>((header.response_code == 0x73 ? 0x71 : 0x70) | (valid ? 0x80 : 0x00));
    fixed[2] = static_cast<uint8_t>((header.sense_key & 0x0F) | (filemark ? 0x80 : 0) |
                                    (eom ? 0x40 : 0) | (ili ? 0x20 : 0));
    if (valid) {
        fixed[3] = static_cast<uint8_t>(information >> 24);
        fixed[4] = static_cast<uint8_t>(information >> 16);
        fixed[5] = static_cast<uint8_t>(information >> 8);
        fixed[6] = static_cast<uint8_t>(information);
    }
    fixed[7] = kFixedSenseSize - 8;
    fixed[12] = header.asc;
    fixed[13] = header.ascq;
    std::copy_n(fixed, std::min(sizeof(fixed), area.size()), area.begin());
}

struct PassThroughDeleter {
    void operator()(sg_pt_base* object) const { destruct_scsi_pt_obj(object); }
};

class LinuxSgSystem : public SgSystem {
public:
    std::vector<std::string> ListDeviceNodes() override {
        std::vector<std::string> nodes;
        glob_t found{};
        if (glob("/dev/sg[0-9]*", 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; ++i) {
                nodes.emplace_back(found.gl_pathv[i]);
            }
        }
        globfree(&found);
        return nodes;
    }
    int Open(const std::string& path) override {
        const int fd = scsi_pt_open_flags(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC, 0);
        return fd >= 0 ? fd : -1;
    }
    void Close(int fd) override { scsi_pt_close_device(fd); }
    bool GetScsiAddress(int fd, SgAddress& address) override {
        struct sg_scsi_id id {};
        if (ioctl(fd, SG_GET_SCSI_ID, &id) != 0) {
            return false;
        }
        address.hostNumber = id.host_no;
        address.channel = id.channel;
        address.scsiId = id.scsi_id;
        address.lun = id.lun;
        address.peripheralType = id.scsi_type;
        return true;
    }
    SgOutcome Execute(int fd, const SgCommand& command) override {
        SgOutcome outcome;
        std::unique_ptr<sg_pt_base, PassThroughDeleter> object(construct_scsi_pt_obj());
        if (!object) {
            outcome.submitResult = -ENOMEM;
            outcome.category = SCSI_PT_RESULT_OS_ERR;
            outcome.osError = ENOMEM;
            return outcome;
        }
        sg_pt_base* pt = object.get();
        set_scsi_pt_cdb(pt, command.cdb.data(), static_cast<int>(command.cdb.size()));
        set_scsi_pt_sense(pt, command.sense.data(), static_cast<int>(command.sense.size()));
        if (command.direction == SgDirection::In) {
            set_scsi_pt_data_in(pt, command.data.data(), static_cast<int>(command.data.size()));
        } else if (command.direction == SgDirection::Out) {
            set_scsi_pt_data_out(pt, command.data.data(), static_cast<int>(command.data.size()));
        }
        outcome.submitResult = do_scsi_pt(pt, fd, command.timeoutSeconds, 0);
        outcome.category = get_scsi_pt_result_category(pt);
        outcome.status = get_scsi_pt_status_response(pt);
        outcome.hostStatus = get_scsi_pt_transport_err(pt);
        // The library reads the driver byte into its category but has no getter for it;
        // its Linux object (sg_pt_linux.h) carries it.
        outcome.driverStatus = static_cast<int>(pt->impl.io_hdr.driver_status);
        outcome.osError = get_scsi_pt_os_err(pt);
        outcome.residue = get_scsi_pt_resid(pt);
        outcome.senseLength = get_scsi_pt_sense_len(pt);
        return outcome;
    }
};

}  // namespace

std::unique_ptr<SgSystem> MakeLinuxSgSystem() {
    return std::make_unique<LinuxSgSystem>();
}

SgProvider::SgProvider(std::unique_ptr<SgSystem> system)
    : system_(std::move(system)), worker_([this] { RunJobs(); }) {}

SgProvider::~SgProvider() {
    {
        std::lock_guard lock(jobsMutex_);
        stopping_ = true;
    }
    jobsChanged_.notify_one();
    worker_.join();
}

void SgProvider::RunJobs() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        SRB_ExecSCSICmd& srb = *job.srb;
        const uint8_t status = Execute(job.device->fd(), srb);
        // The node is let go before the caller learns of the end: it may rescan at once.
        job.device.reset();
        CompleteRequest(srb, status);
    }
}

uint32_t SgProvider::GetASPI32SupportInfo() {
    std::map<std::pair<uint8_t, uint8_t>, std::shared_ptr<Device>> found;
    int highestHost = -1;
    for (const std::string& node : system_->ListDeviceNodes()) {
        const int fd = system_->Open(node);
        if (fd < 0) {
            continue;
        }
        auto device = std::make_shared<Device>(*system_, fd);
        SgAddress address;
        // Only LUN 0 of scanners is reachable, and the ids must fit the request block.
        const bool usable = system_->GetScsiAddress(fd, address) &&
                            address.peripheralType == kPeripheralTypeScanner && address.lun == 0 &&
                            address.hostNumber >= 0 && address.hostNumber < 0xFF &&
                            address.scsiId >= 0 && address.scsiId < 16;
        if (!usable) {
            continue;
        }
        const std::pair key{static_cast<uint8_t>(address.hostNumber),
                            static_cast<uint8_t>(address.scsiId)};
        if (found.emplace(key, std::move(device)).second) {
            highestHost = std::max(highestHost, address.hostNumber);
        }
    }
    const auto adapters = static_cast<uint8_t>(highestHost + 1);
    {
        std::lock_guard lock(mutex_);
        // The old list leaves with `found`, outside the lock; a node that a request still
        // holds stays open until that request ends.
        devices_.swap(found);
        adapterCount_ = adapters;
    }
    return (uint32_t{kStatusCompleted} << 8) | adapters;
}

uint32_t SgProvider::SendASPI32Command(SRB_ExecSCSICmd& srb) {
    srb.haStatus = kHostStatusOk;
    srb.targetStatus = kTargetStatusGood;
    srb.residue = srb.bufferLength;
    uint8_t status = kStatusCompleted;
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find({srb.haId, srb.target});
        if (srb.command != kCommandExecuteScsi || srb.cdbLength == 0 || srb.cdbLength > kCdbSize ||
            (srb.bufferLength != 0 && srb.buffer == nullptr) || srb.bufferLength > INT_MAX) {
            status = kStatusInvalidRequest;
        } else if (srb.haId >= adapterCount_) {
            status = kStatusInvalidHostAdapter;
        } else if (it == devices_.end() || srb.lun != 0) {
            status = kStatusNoDevice;
        } else {
            device = it->second;
        }
    }
    if (!device) {
        CompleteAtOnce(srb, status);
        return status;
    }
    // The block belongs to the provider's thread from here until it completes it.
    MarkPending(srb);
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back({std::move(device), &srb});
    }
    jobsChanged_.notify_one();
    return kStatusPending;
}

uint8_t SgProvider::Execute(int fd, SRB_ExecSCSICmd& srb) {
    SgCommand command;
    command.cdb = std::span<const uint8_t>(srb.cdb, srb.cdbLength);
    if (srb.bufferLength != 0 && (srb.flags & kFlagDataIn)) {
        command.direction = SgDirection::In;
    } else if (srb.bufferLength != 0 && (srb.flags & kFlagDataOut)) {
        command.direction = SgDirection::Out;
    }
    if (command.direction != SgDirection::None) {
        command.data = std::span<uint8_t>(srb.buffer, srb.bufferLength);
    }
    uint8_t sense[kSenseBufferSize] = {};
    command.sense = sense;
    command.timeoutSeconds = CommandTimeoutSeconds(srb.cdb[0]);

    const SgOutcome outcome = system_->Execute(fd, command);
    const Statuses statuses = TranslateOutcome(outcome);
    srb.haStatus = statuses.host;
    srb.targetStatus = statuses.target;
    // Residue and sense are known only of a command that reached the device.
    const bool submitted = outcome.submitResult == 0 && outcome.category != SCSI_PT_RESULT_OS_ERR;
    if (submitted) {
        srb.residue =
            command.direction == SgDirection::None
                ? 0
                : static_cast<uint32_t>(std::clamp<int>(outcome.residue, 0, srb.bufferLength));
        const size_t senseLength =
            static_cast<size_t>(std::clamp<int>(outcome.senseLength, 0, sizeof(sense)));
        if (senseLength != 0) {
            // The area holds as much as the request asked for, in fixed format.
            std::memset(srb.senseArea, 0, sizeof(srb.senseArea));
            ToFixedSense(std::span<const uint8_t>(sense, senseLength),
                         std::span<uint8_t>(srb.senseArea,
                                            std::min<size_t>(srb.senseLength, kSenseAreaSize)));
        }
    }
    return statuses.request;
}

uint32_t SgProvider::SendASPI32Command(SRB_Abort& srb) {
    // A pass-through command runs until it ends or its time-out aborts it.
    srb.status = kStatusAbortFailed;
    return srb.status;
}

}  // namespace aspi
