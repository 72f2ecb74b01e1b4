#include "platform/os/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/os/file_util.h"
#include "platform/os/folders.h"
#include "platform/os/hive_file.h"

namespace os {

enum class HiveRoot { CurrentUser, LocalMachine };

struct RegKey {
    HiveRoot root;
    std::string path;  // backslash-separated, empty for the hive's root
    uint32_t access;
    bool predefined;
};

namespace {

RegKey g_currentUser{HiveRoot::CurrentUser, "", KEY_ALL_ACCESS, true};
RegKey g_localMachine{HiveRoot::LocalMachine, "", KEY_READ, true};

constexpr uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

std::string HivePath(HiveRoot root) {
    const char* override = std::getenv("OMBRELAY_REGISTRY_ROOT");
    const char* name = root == HiveRoot::CurrentUser ? "current_user.hive" : "local_machine.hive";
    if (override && *override) {
        return std::string(override) + "/" + name;
    }
    if (root == HiveRoot::CurrentUser) {
        return GetConfigFolder() + "/registry/" + name;
    }
    return std::string("/etc/ombrelay/registry/") + name;
}

bool Valid(HKEY key) {
    return key != nullptr;
}

std::string Join(const std::string& path, const char* subKey) {
    if (!subKey || !*subKey) {
        return path;
    }
    return path.empty() ? std::string(subKey) : path + "\\" + subKey;
}

std::mutex g_noticeMutex;
// The notices this run found, and whether each waits in the record beside its store too.
struct FoundNotice {
    HiveNotice notice;
    bool recorded = false;
};
std::vector<FoundNotice> g_notices;
// Notices told whose pending record could not be removed: not told again in this run.
std::set<std::string> g_toldNotRemoved;

std::string NoticeKey(const HiveNotice& notice) {
    return notice.file + '\n' + notice.copy;
}

// A repaired store's notice waits beside the store until a window has told it, so that a
// program closed or killed first leaves it for the next start. The file is a hive of its
// own: a key for each notice.
std::string PendingNoticesPath(const std::string& store) {
    return store + ".notices";
}

// The files kept beside the store name its paths: they are no more open to others than the
// store is, and always the owner's to read and write, as the programs rewrite them.
std::optional<unsigned> StoreMode(const std::string& store) {
    struct stat st {};
    if (stat(store.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return (st.st_mode & 0777) | 0600;
}

// The record's root holds, as NewerNoticed, the newer version of the store whose notice was
// left already: a store of that version is not noticed again. Keys of one notice each hold a
// damaged store's Copy, Unreadable, SetAside, CutAfter, Cut and NothingKept, or a newer
// store's Newer, and the Claimer of either with its ClaimerStart (8 bytes, little-endian) and
// ClaimerBoot (the boot id as the kernel gives it, a string).
// Unreadable counts the values set aside too, as builds before SetAside tell every value lost.
constexpr char kNewerNoticed[] = "NewerNoticed";

// A notice of the record, and the run that claimed it to tell it: its pid, 0 for none, the
// start of that run, 0 where it is not named (a claim of a build before ClaimerStart), and the
// boot it started in, empty where it is not named (a claim of a build before ClaimerBoot).
struct PendingNotice {
    HiveNotice notice;
    uint32_t claimer = 0;
    uint64_t claimerStart = 0;
    std::string claimerBoot;
};

// The boot this process runs in. A start is counted from the boot, so a run after a reboot
// may have the pid and start of one that ended before it; the boot tells them apart. Empty
// where the kernel does not say.
const std::string& ThisBoot() {
    static const std::string boot = [] {
        std::string id;
        if (ReadWholeFile("/proc/sys/kernel/random/boot_id", id) != ReadResult::Ok) {
            return std::string();
        }
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
            id.pop_back();
        }
        // A UUID in text; anything else is no id this build can compare.
        const bool usable = !id.empty() && id.size() <= 64 &&
                            id.find_first_not_of("0123456789abcdef-") == std::string::npos;
        return usable ? id : std::string();
    }();
    return boot;
}

// Whether the claim may be of a run of this boot: one that names another boot is not.
bool OfThisBoot(const PendingNotice& entry) {
    return entry.claimerBoot.empty() || ThisBoot().empty() || entry.claimerBoot == ThisBoot();
}

// When the run of a process started (field 22 of /proc/<pid>/stat, in clock ticks since the
// boot): with the pid it names one run, where a pid alone may be a later program's. 0 where
// it cannot be read.
uint64_t RunStart(uint32_t pid) {
    std::string stat;
    if (ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat) != ReadResult::Ok) {
        return 0;
    }
    // The program's name, field 2, is in parentheses and may hold blanks and parentheses.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) {
        return 0;
    }
    const char* at = stat.c_str() + nameEnd + 1;
    for (int field = 3; field < 22 && *at; ++field) {
        at = std::strchr(at + 1, ' ');
        if (!at) {
            return 0;
        }
    }
    return std::strtoull(at, nullptr, 10);
}

// The store's pending notices; *newerNoticed (if given) gets the version noticed, 0 for none,
// and *read (if given) how the record was read.
std::vector<PendingNotice> ReadPendingNotices(const std::string& store,
                                              uint32_t* newerNoticed = nullptr,
                                              ReadResult* read = nullptr) {
    std::vector<PendingNotice> notices;
    if (newerNoticed) {
        *newerNoticed = 0;
    }
    std::string bytes;
    const ReadResult result = ReadWholeFile(PendingNoticesPath(store), bytes);
    if (read) {
        *read = result;
    }
    if (result != ReadResult::Ok) {
        return notices;
    }
    Hive pending;
    ParseHive(bytes, pending, nullptr);  // a damaged record still tells what it holds
    auto number = [](HiveKey& key, const char* name) {
        const HiveValue* value = key.FindValue(name);
        uint32_t n = 0;
        if (value && value->type == REG_DWORD && value->data.size() == 4) {
            std::memcpy(&n, value->data.data(), 4);
        }
        return n;
    };
    for (auto& [path, key] : pending.keys) {
        if (path.empty()) {
            if (newerNoticed) {
                *newerNoticed = number(key, kNewerNoticed);
            }
            continue;
        }
        PendingNotice entry;
        HiveNotice& notice = entry.notice;
        notice.file = store;
        entry.claimer = number(key, "Claimer");
        if (const HiveValue* start = key.FindValue("ClaimerStart");
            start && start->type == REG_BINARY && start->data.size() == 8) {
            for (size_t i = 0; i < 8; ++i) {
                entry.claimerStart |= uint64_t{start->data[i]} << (8 * i);  // little-endian
            }
        }
        if (const HiveValue* boot = key.FindValue("ClaimerBoot"); boot && boot->type == REG_SZ) {
            entry.claimerBoot.assign(boot->data.begin(), boot->data.end());
        }
        if (const uint32_t newer = number(key, "Newer")) {
            notice.newer = newer;
            notices.push_back(std::move(entry));
            continue;
        }
        const HiveValue* copy = key.FindValue("Copy");
        if (!copy || copy->type != REG_SZ) {
            continue;
        }
        notice.copy.assign(copy->data.begin(), copy->data.end());
        const uint32_t lost = number(key, "Unreadable");
        notice.setAside = std::min(number(key, "SetAside"), lost);
        notice.unreadable = lost - notice.setAside;
        // Records of builds before Cut have CutAfter alone, 0 for no cut.
        if (number(key, "Cut") != 0 || number(key, "CutAfter") != 0) {
            notice.cutAfter = number(key, "CutAfter");
        }
        notice.nothingKept = number(key, "NothingKept") != 0;
        notices.push_back(std::move(entry));
    }
    return notices;
}

// Writes the store's pending notices and the newer version noticed (0: none); with neither,
// the file is removed. False with the reason.
bool WritePendingNotices(const std::string& store, const std::vector<PendingNotice>& notices,
                         uint32_t newerNoticed, std::string* error) {
    const std::string path = PendingNoticesPath(store);
    if (notices.empty() && newerNoticed == 0) {
        if (unlink(path.c_str()) == 0 || errno == ENOENT) {
            return true;
        }
        *error = path + ": cannot remove: " + std::strerror(errno);
        return false;
    }
    Hive pending;
    auto put = [](HiveKey& key, const char* name, uint32_t n) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&n);
        key.values.push_back(HiveValue{name, REG_DWORD, {bytes, bytes + 4}});
    };
    if (newerNoticed != 0) {
        put(*pending.FindKey(""), kNewerNoticed, newerNoticed);
    }
    for (size_t i = 0; i < notices.size(); ++i) {
        const HiveNotice& notice = notices[i].notice;
        HiveKey& key = pending.AddKey(std::to_string(i + 1));
        if (notices[i].claimer != 0) {
            put(key, "Claimer", notices[i].claimer);
        }
        if (notices[i].claimer != 0 && notices[i].claimerStart != 0) {
            std::vector<uint8_t> start(8);
            for (size_t b = 0; b < 8; ++b) {
                start[b] = static_cast<uint8_t>(notices[i].claimerStart >> (8 * b));
            }
            key.values.push_back(HiveValue{"ClaimerStart", REG_BINARY, std::move(start)});
        }
        if (notices[i].claimer != 0 && !notices[i].claimerBoot.empty()) {
            const std::string& boot = notices[i].claimerBoot;
            key.values.push_back(HiveValue{"ClaimerBoot", REG_SZ, {boot.begin(), boot.end()}});
        }
        if (notice.newer) {
            put(key, "Newer", *notice.newer);  // builds before it skip a key without Copy
            continue;
        }
        key.values.push_back(HiveValue{"Copy", REG_SZ, {notice.copy.begin(), notice.copy.end()}});
        put(key, "Unreadable", notice.unreadable + notice.setAside);
        if (notice.setAside != 0) {
            put(key, "SetAside", notice.setAside);
        }
        put(key, "CutAfter", notice.cutAfter.value_or(0));  // as builds before Cut read it
        if (notice.cutAfter) {
            put(key, "Cut", 1);
        }
        put(key, "NothingKept", notice.nothingKept ? 1 : 0);
    }
    // A record an earlier build left more open than the store is brought to the store's mode
    // first: the rewrite keeps the mode of the file it replaces.
    const std::optional<unsigned> mode = StoreMode(store);
    if (const int fd = mode ? OpenRegularFile(path, O_RDONLY | O_NOFOLLOW) : -1; fd >= 0) {
        fchmod(fd, *mode);
        close(fd);
    }
    return ReplaceFileAtomically(path, SerializeHive(pending), error, Links::Refuse, mode);
}

// Adds the notice to the store's pending ones, unclaimed, or takes it out again; one of the
// same copy (a newer store's has none) is replaced. A newer store's notice added is noticed
// for its version. Called under the store's exclusive lock.
bool UpdatePendingNotices(const HiveNotice& notice, bool pending, std::string* error) {
    uint32_t newerNoticed = 0;
    std::vector<PendingNotice> notices = ReadPendingNotices(notice.file, &newerNoticed);
    const size_t before = notices.size();
    std::erase_if(notices, [&](const PendingNotice& n) { return n.notice.copy == notice.copy; });
    if (!pending && notices.size() == before) {
        return true;
    }
    if (pending) {
        notices.push_back({notice, 0});
        newerNoticed = notice.newer.value_or(newerNoticed);
    }
    return WritePendingNotices(notice.file, notices, newerNoticed, error);
}

// A program claims the notices it is to tell with a write lock on the byte at its pid in the
// store's claims file, held as long as it runs: the kernel lets go of it when the program
// ends, however it ends, and the next program to look finds those notices free. One
// descriptor a file stays open for the whole run, since closing any descriptor of the file
// would drop the process's lock. Under g_noticeMutex.
struct ClaimsFile {
    int fd = -1;
    pid_t holder = 0;  // the process that holds its lock through fd; 0 for none yet
};
std::map<std::string, ClaimsFile> g_claimsFiles;

// The store's claims file, opened once; one that was removed or replaced since is opened
// anew, as the others find it.
ClaimsFile& OpenClaims(const std::string& store) {
    const std::string path = store + ".claims";
    ClaimsFile& claims = g_claimsFiles[path];
    struct stat open {};
    struct stat there {};
    if (claims.fd >= 0 && (fstat(claims.fd, &open) != 0 || stat(path.c_str(), &there) != 0 ||
                           open.st_dev != there.st_dev || open.st_ino != there.st_ino)) {
        close(claims.fd);
        claims = ClaimsFile{};
    }
    if (claims.fd < 0) {
        const std::optional<unsigned> mode = StoreMode(store);
        claims.fd =
            OpenRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, mode.value_or(kNewFileMode));
        // Exactly the store's mode, whatever the umask gave a new file or an earlier build
        // left on this one: the file is never removed.
        if (claims.fd >= 0 && mode) {
            fchmod(claims.fd, *mode);
        }
    }
    return claims;
}

struct flock ClaimByte(uint32_t pid, short type) {
    struct flock byte {};
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = pid;
    byte.l_len = 1;
    return byte;
}

// Whether this process holds the lock on its byte of the store's claims file.
bool HasClaimLock(const std::string& store) {
    return OpenClaims(store).holder == getpid();
}

// Takes the lock on this process's byte; false when the claims file cannot be had.
bool TakeClaimLock(const std::string& store) {
    ClaimsFile& claims = OpenClaims(store);
    if (claims.fd < 0) {
        return false;
    }
    // A child forked after its parent claimed shares the descriptor but not the lock.
    if (claims.holder != getpid()) {
        struct flock byte = ClaimByte(static_cast<uint32_t>(getpid()), F_WRLCK);
        if (fcntl(claims.fd, F_SETLK, &byte) != 0) {
            return false;
        }
        claims.holder = getpid();
    }
    return true;
}

// Whether `claimer`, another process, holds the lock on its byte: the program lives.
bool ClaimLockHeldBy(const std::string& store, uint32_t claimer) {
    ClaimsFile& claims = OpenClaims(store);
    struct flock byte = ClaimByte(claimer, F_WRLCK);
    return claims.fd >= 0 && fcntl(claims.fd, F_GETLK, &byte) == 0 && byte.l_type != F_UNLCK;
}

// Whether the entry is claimed by this run, whose start is `selfStart`. A claim that names
// the pid alone is this run's while this process holds its claim.
bool OwnClaim(const std::string& store, const PendingNotice& entry, uint64_t selfStart) {
    if (entry.claimer != static_cast<uint32_t>(getpid()) || !OfThisBoot(entry)) {
        return false;
    }
    return entry.claimerStart == 0 ? HasClaimLock(store) : entry.claimerStart == selfStart;
}

// Whether the entry is claimed by another run that still goes on: its pid holds a claim,
// and is still that run's.
bool ClaimedByAnother(const std::string& store, const PendingNotice& entry) {
    if (entry.claimer == 0 || entry.claimer == static_cast<uint32_t>(getpid()) ||
        !OfThisBoot(entry) || !ClaimLockHeldBy(store, entry.claimer)) {
        return false;
    }
    const uint64_t start = entry.claimerStart == 0 ? 0 : RunStart(entry.claimer);
    return start == 0 || start == entry.claimerStart;
}

// A notice for this run's windows; one `recorded` in the record beside its store is told as
// the record says, since another program may take it from there first.
void Tell(const HiveNotice& notice, bool recorded) {
    std::lock_guard<std::mutex> hold(g_noticeMutex);
    g_toldNotRemoved.erase(NoticeKey(notice));
    g_notices.push_back({notice, recorded});
}

// Stores this run has dealt with, by file and bytes, with what was returned for them: a
// salvage that failed or could not write its repair, a damaged machine store said, a newer
// store noticed. The same bytes are not dealt with again at every call.
struct HandledStore {
    std::string file;
    size_t size;
    size_t hash;
    long result;
};
std::vector<HandledStore> g_handledStores;

std::optional<long> FindHandledStore(const std::string& file, const std::string& bytes) {
    std::lock_guard<std::mutex> hold(g_noticeMutex);
    const size_t hash = std::hash<std::string>{}(bytes);
    for (const HandledStore& handled : g_handledStores) {
        if (handled.file == file && handled.size == bytes.size() && handled.hash == hash) {
            return handled.result;
        }
    }
    return std::nullopt;
}

long RememberHandledStore(const std::string& file, const std::string& bytes, long result) {
    std::lock_guard<std::mutex> hold(g_noticeMutex);
    g_handledStores.push_back({file, bytes.size(), std::hash<std::string>{}(bytes), result});
    return result;
}

// Where a store's bytes really are: a store linked from elsewhere is kept and repaired where
// it lives, so that the link goes on working.
std::string StoreTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) {
            return resolved;
        }
    }
    return path;
}

constexpr int kDamagedNames = 999;  // ".damaged", then ".damaged.2" to ".damaged.999"

// Keeps the damaged store's bytes under the first free name beside it: a hard link where
// the file system has them (no space needed), else a copy. Nothing is ever overwritten. A
// copy of these same bytes made already, by a salvage killed before it could replace the
// store, is taken again. False with the reason when no copy could be kept.
bool KeepDamagedCopy(const std::string& target, const std::string& bytes, std::string& copy,
                     std::string& why) {
    struct stat store {};
    if (stat(target.c_str(), &store) != 0) {
        why = std::string("cannot look at it: ") + std::strerror(errno);
        return false;
    }
    for (int n = 1; n <= kDamagedNames; ++n) {
        std::string name = target + ".damaged";
        if (n > 1) {
            name += '.';
            name += std::to_string(n);
        }
        struct stat taken {};
        if (lstat(name.c_str(), &taken) == 0) {
            std::string held;
            const bool same =
                (taken.st_dev == store.st_dev && taken.st_ino == store.st_ino) ||
                (S_ISREG(taken.st_mode) && static_cast<size_t>(taken.st_size) == bytes.size() &&
                 ReadWholeFile(name, held) == ReadResult::Ok && held == bytes);
            if (same) {
                copy = name;
                return true;
            }
            continue;
        }
        // Under the folder's exclusive lock no other salvage takes the name meanwhile; link
        // refuses a name that appeared all the same.
        if (link(target.c_str(), name.c_str()) == 0) {
            copy = name;
            return true;
        }
        if (errno == EEXIST) {
            continue;
        }
        // A copy is as private as the store: no more readable to others than its bytes were.
        std::string error;
        if (!ReplaceFileAtomically(name, bytes, &error, Links::Refuse, store.st_mode & 0777)) {
            why = "cannot keep a copy: " + error;
            return false;
        }
        copy = name;
        return true;
    }
    why = "no free name is left for a copy of it";
    return false;
}

// "<path>: <reason>" of the file writer, without the path the notice names already.
std::string WithoutPath(const std::string& error, const std::string& path) {
    const std::string prefix = path + ": ";
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
}

}  // namespace

// One operation on a hive: the file read under its lock, and written back when changed.
class HiveSession {
public:
    HiveSession(HiveRoot root, bool write)
        : root_(root),
          path_(HivePath(root)),
          prepared_(!write || CreateFolders(FolderOf(path_))),
          lock_(path_, write ? FolderLock::Kind::Exclusive : FolderLock::Kind::Shared) {}

    // ERROR_SUCCESS with the hive loaded (empty when there is no file yet), or the reason.
    // A damaged store of the current user is salvaged: what could be read of it becomes the
    // store, so that a later save cannot drop it, and its bytes are kept aside first.
    long Load() {
        std::string bytes;
        ReadResult read = ReadWholeFile(path_, bytes);
        if (read == ReadResult::Missing) {
            return ERROR_SUCCESS;  // a first run: the new hive is empty
        }
        if (read == ReadResult::Error) {
            return ERROR_ACCESS_DENIED;
        }
        std::string reason;
        HiveLoss loss;
        if (Usable(bytes, reason, loss)) {
            return ERROR_SUCCESS;
        }
        if (root_ == HiveRoot::CurrentUser) {
            // Only under the exclusive lock may the file be repaired; a reader looks again.
            if (lock_.MakeExclusive() && ReadWholeFile(path_, bytes) == ReadResult::Ok) {
                if (Usable(bytes, reason, loss)) {
                    return ERROR_SUCCESS;  // replaced meanwhile by a sound file
                }
                // The same damage is tried once a run: later calls work on what was read.
                if (std::optional<long> handled = FindHandledStore(path_, bytes)) {
                    if (*handled != ERROR_SUCCESS) {
                        hive_ = Hive{};
                    }
                    return *handled;
                }
                return Salvage(bytes, reason, loss);
            }
        } else if (!FindHandledStore(path_, bytes)) {
            // The machine's store is never repaired here: its damage is said once a run.
            std::fprintf(stderr, "The settings file %s is damaged (%s).\n", path_.c_str(),
                         reason.c_str());
            RememberHandledStore(path_, bytes, ERROR_BADDB);
        }
        hive_ = Hive{};
        return ERROR_BADDB;
    }

    long Save() {
        if (!newer_.empty()) {
            // This build would cut a newer store down to what it understands.
            error_ = path_ + ": " + newer_ + ", which this version of the program does not change";
            return ERROR_CANTWRITE;
        }
        if (!prepared_ || !lock_.Held()) {
            return ERROR_CANTWRITE;
        }
        // Users link the store to a place of their own; the link is kept.
        return ReplaceFileAtomically(path_, SerializeHive(hive_), &error_, Links::ReplaceTarget)
                   ? ERROR_SUCCESS
                   : ERROR_CANTWRITE;
    }

    Hive& hive() { return hive_; }
    const std::string& error() const { return error_; }

private:
    // Parses the file into the hive; true when it is used as it is: sound, or of a newer
    // version, which is read as far as it can be, never written over, and noticed.
    bool Usable(const std::string& bytes, std::string& reason, HiveLoss& loss) {
        if (ParseHive(bytes, hive_, &reason, &loss)) {
            return true;
        }
        if (loss.newer) {
            newer_ = reason.substr(reason.find(": ") + 2);
            NoticeNewer(bytes, *loss.newer);
        }
        return loss.newer.has_value();
    }

    // The first read of the current user's newer store leaves a notice for a window, once for
    // that version: the user is to know why the program changes nothing in it. Where the
    // notice cannot be left, this run still tells it.
    void NoticeNewer(const std::string& bytes, uint32_t version) {
        if (root_ != HiveRoot::CurrentUser || FindHandledStore(path_, bytes)) {
            return;
        }
        RememberHandledStore(path_, bytes, ERROR_SUCCESS);
        std::fprintf(stderr, "The settings file %s: %s; it is read but not changed.\n",
                     path_.c_str(), newer_.c_str());
        uint32_t noticed = 0;
        ReadPendingNotices(path_, &noticed);
        if (noticed == version || !lock_.MakeExclusive()) {
            return;
        }
        ReadPendingNotices(path_, &noticed);  // again, under the exclusive lock
        if (noticed == version) {
            return;
        }
        HiveNotice notice;
        notice.file = path_;
        notice.newer = version;
        std::string error;
        const bool recorded = UpdatePendingNotices(notice, true, &error);
        if (!recorded) {
            std::fprintf(stderr, "The notice of the newer settings file %s cannot be kept: %s\n",
                         path_.c_str(), error.c_str());
        }
        Tell(notice, recorded);
    }

    // The damaged store stays where it is until what was read of it is written over it: a
    // kill or a full disk meanwhile leaves the store as it was. Without a copy of its bytes
    // it is not touched, and nothing of it is used: a save would drop what was not read.
    long Salvage(const std::string& bytes, const std::string& reason, const HiveLoss& loss) {
        HiveNotice notice;
        notice.file = path_;
        notice.unreadable = loss.unreadable;
        notice.setAside = loss.setAside;
        notice.cutAfter = loss.cutAfter;
        notice.nothingKept = std::all_of(hive_.keys.begin(), hive_.keys.end(),
                                         [](const auto& key) { return key.second.values.empty(); });
        if (!KeepDamagedCopy(StoreTarget(path_), bytes, notice.copy, notice.reason)) {
            std::fprintf(stderr, "The settings file %s is damaged (%s) and is left as it is: %s.\n",
                         path_.c_str(), reason.c_str(), notice.reason.c_str());
            notice.repaired = false;
            Tell(notice, false);
            hive_ = Hive{};
            return RememberHandledStore(path_, bytes, ERROR_BADDB);
        }
        // The notice waits for a window before the store is repaired: a kill after the repair
        // must not take the only word of it. Where it cannot wait, this run still tells it.
        std::string ignored;
        const bool recorded = UpdatePendingNotices(notice, true, &ignored);
        std::string error;
        if (!ReplaceFileAtomically(path_, SerializeHive(hive_), &error, Links::ReplaceTarget)) {
            std::fprintf(stderr,
                         "The settings file %s is damaged (%s); it was kept as %s, but cannot be "
                         "repaired: %s\n",
                         path_.c_str(), reason.c_str(), notice.copy.c_str(), error.c_str());
            UpdatePendingNotices(notice, false, &ignored);
            notice.repaired = false;
            notice.reason = WithoutPath(error, path_);
            Tell(notice, false);
            // The program goes on with what it read.
            return RememberHandledStore(path_, bytes, ERROR_SUCCESS);
        }
        std::fprintf(stderr, "The settings file %s is damaged (%s); it was kept as %s.\n",
                     path_.c_str(), reason.c_str(), notice.copy.c_str());
        Tell(notice, recorded);
        return ERROR_SUCCESS;
    }

    HiveRoot root_;
    std::string path_;
    bool prepared_;
    FolderLock lock_;
    Hive hive_;
    std::string error_;
    std::string newer_;  // why a newer version's store is read but never written
};

namespace {

uint32_t TypeFlag(uint32_t type) {
    switch (type) {
        case REG_SZ:
            return RRF_RT_REG_SZ;
        case REG_EXPAND_SZ:
            return RRF_RT_REG_EXPAND_SZ;
        case REG_BINARY:
            return RRF_RT_REG_BINARY;
        case REG_DWORD:
            return RRF_RT_REG_DWORD;
        default:
            return 0;
    }
}

bool ValidValue(const std::string& name, uint32_t type, const void* data, uint32_t size) {
    return IsValidHiveName(name) && TypeFlag(type) != 0 && (type != REG_DWORD || size == 4) &&
           (data || size == 0);
}

// Stores the bytes as the key's value; false when they were stored so already, so that the
// hive file is left as it is (the last scanner is saved at every start).
bool PutValue(HiveKey& node, const std::string& name, uint32_t type, const void* data,
              uint32_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    HiveValue* value = node.FindValue(name);
    if (value && value->type == type && value->data.size() == size &&
        std::equal(bytes, bytes + size, value->data.begin())) {
        return false;
    }
    if (!value) {
        node.values.push_back(HiveValue{name, type, {}});
        value = &node.values.back();
    }
    value->type = type;
    value->data.assign(bytes, bytes + size);
    return true;
}

// Hands a value to a reader's buffer. A string must come back terminated, so one stored
// without its terminator needs a byte more than its data.
long CopyValue(const HiveValue& value, uint32_t* type, void* data, uint32_t* size) {
    bool isString = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
    bool addTerminator = isString && (value.data.empty() || value.data.back() != 0);
    uint32_t needed = static_cast<uint32_t>(value.data.size()) + (addTerminator ? 1 : 0);
    if (type) {
        *type = value.type;
    }
    if (!data) {
        if (size) {
            *size = needed;
        }
        return ERROR_SUCCESS;
    }
    if (!size) {
        return ERROR_INVALID_PARAMETER;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (!value.data.empty()) {
        std::memcpy(data, value.data.data(), value.data.size());
    }
    if (addTerminator) {
        static_cast<char*>(data)[value.data.size()] = '\0';
    }
    *size = needed;
    return ERROR_SUCCESS;
}

long CopyName(const std::string& name, char* buffer, uint32_t* nameSize) {
    if (!buffer || !nameSize) {
        return ERROR_INVALID_PARAMETER;
    }
    if (name.size() + 1 > *nameSize) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *nameSize = static_cast<uint32_t>(name.size());
    return ERROR_SUCCESS;
}

// The key's node in the loaded hive; a key deleted since it was opened is gone.
long FindOpenKey(HiveSession& session, HKEY key, HiveKey** node) {
    long loaded = session.Load();
    if (loaded != ERROR_SUCCESS) {
        return loaded;
    }
    *node = session.hive().FindKey(key->path);
    return *node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Whether an open key may be used with this right; changes never reach the machine hive.
long CheckUse(HKEY key, uint32_t right, bool changes) {
    if (!Valid(key)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((changes && key->root == HiveRoot::LocalMachine) || !(key->access & right)) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

}  // namespace

const HKEY HKEY_CURRENT_USER = &g_currentUser;
const HKEY HKEY_LOCAL_MACHINE = &g_localMachine;

std::vector<HiveNotice> TakeHiveNotices() {
    std::vector<FoundNotice> found;
    {
        std::lock_guard<std::mutex> hold(g_noticeMutex);
        found.swap(g_notices);
    }
    // This run's notices that wait in the record are told only as long as they wait there
    // unclaimed, or their claim is this run's: another program may have told them meanwhile.
    std::vector<HiveNotice> taken;
    std::vector<HiveNotice> recorded;
    for (FoundNotice& notice : found) {
        (notice.recorded ? recorded : taken).push_back(std::move(notice.notice));
    }
    // A record that cannot be read says nothing of them: they are told.
    auto unread = [&](ReadResult read) {
        if (read == ReadResult::Error) {
            taken.insert(taken.end(), recorded.begin(), recorded.end());
        }
        return taken;
    };
    const std::string store = HivePath(HiveRoot::CurrentUser);
    // Written whole by a rename, the record is read without a lock first: nearly always
    // there is none, and a poll then costs one failed open.
    ReadResult read = ReadResult::Ok;
    if (ReadPendingNotices(store, nullptr, &read).empty()) {
        return unread(read);
    }
    // Under the store's lock one program at a time claims what waits, so that each notice
    // is told by one program: the first to find it, or the next after it ended untold.
    FolderLock lock(store, FolderLock::Kind::Exclusive);
    uint32_t newerNoticed = 0;
    std::vector<PendingNotice> pending = ReadPendingNotices(store, &newerNoticed, &read);
    if (read != ReadResult::Ok) {
        return unread(read);
    }
    std::lock_guard<std::mutex> hold(g_noticeMutex);
    const uint32_t self = static_cast<uint32_t>(getpid());
    const uint64_t selfStart = RunStart(self);
    bool claimed = false;
    for (PendingNotice& entry : pending) {
        const std::string key = NoticeKey(entry.notice);
        auto found = std::find_if(taken.begin(), taken.end(),
                                  [&](const auto& n) { return NoticeKey(n) == key; });
        // Taken already by this run, or claimed by another run that still goes on. Any other
        // claim is one of an ended run's, whatever program has its pid now.
        const bool claimedAlready =
            OwnClaim(store, entry, selfStart) || ClaimedByAnother(store, entry);
        if (claimedAlready || g_toldNotRemoved.count(key)) {
            if (found != taken.end()) {
                taken.erase(found);
            }
            continue;
        }
        // Where no claim can be held the notice is told all the same.
        if (lock.Held() && TakeClaimLock(store)) {
            entry.claimer = self;
            entry.claimerStart = selfStart;
            entry.claimerBoot = ThisBoot();
            claimed = true;
        }
        if (found == taken.end()) {
            taken.push_back(entry.notice);
        }
    }
    std::string ignored;
    if (claimed) {
        WritePendingNotices(store, pending, newerNoticed, &ignored);
    }
    return taken;
}

void HiveNoticeTold(const HiveNotice& notice) {
    if (!notice.repaired) {
        return;  // never kept: the store is still damaged and the next start finds it
    }
    std::string error;
    bool removed = false;
    {
        FolderLock lock(notice.file, FolderLock::Kind::Exclusive);
        removed = lock.Held() && UpdatePendingNotices(notice, false, &error);
    }
    if (!removed) {
        std::fprintf(stderr, "The notice of the %s settings file %s stays pending: %s\n",
                     notice.newer ? "newer" : "damaged", notice.file.c_str(),
                     error.empty() ? "the folder cannot be locked" : error.c_str());
        std::lock_guard<std::mutex> hold(g_noticeMutex);
        g_toldNotRemoved.insert(NoticeKey(notice));
    }
}

void HiveNoticeNotTold(const HiveNotice& notice) {
    if (!notice.repaired) {
        return;  // the store is still damaged and the next start finds it
    }
    FolderLock lock(notice.file, FolderLock::Kind::Exclusive);
    uint32_t newerNoticed = 0;
    std::vector<PendingNotice> pending = ReadPendingNotices(notice.file, &newerNoticed);
    const uint64_t selfStart = RunStart(static_cast<uint32_t>(getpid()));
    bool released = false;
    {
        std::lock_guard<std::mutex> hold(g_noticeMutex);
        for (PendingNotice& entry : pending) {
            if (entry.notice.copy == notice.copy && OwnClaim(notice.file, entry, selfStart)) {
                entry.claimer = 0;
                entry.claimerStart = 0;
                entry.claimerBoot.clear();
                released = true;
            }
        }
    }
    std::string ignored;
    if (lock.Held() && released) {
        WritePendingNotices(notice.file, pending, newerNoticed, &ignored);
    }
}

std::string GetHiveFilePath(HKEY root) {
    return Valid(root) ? HivePath(root->root) : std::string();
}

long RegOpenKeyEx(HKEY key, const char* subKey, uint32_t access, HKEY* result) {
    if (!Valid(key) || !result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    std::string path = Join(key->path, subKey);
    if (!IsValidHivePath(path)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (key->root == HiveRoot::LocalMachine && (access & kWriteRights)) {
        return ERROR_ACCESS_DENIED;
    }
    HiveSession session(key->root, false);
    long loaded = session.Load();
    if (loaded != ERROR_SUCCESS) {
        return loaded;
    }
    HiveKey* node = session.hive().FindKey(path);
    if (!node) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = new RegKey{key->root, node->path, access, false};
    return ERROR_SUCCESS;
}

long RegCreateKeyEx(HKEY key, const char* subKey, uint32_t access, HKEY* result,
                    uint32_t* disposition) {
    if (!Valid(key) || !result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    std::string path = Join(key->path, subKey);
    if (!IsValidHivePath(path)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (key->root == HiveRoot::LocalMachine) {
        return ERROR_ACCESS_DENIED;
    }
    HiveSession session(key->root, true);
    long loaded = session.Load();
    if (loaded != ERROR_SUCCESS) {
        return loaded;
    }
    HiveKey* node = session.hive().FindKey(path);
    uint32_t how = REG_OPENED_EXISTING_KEY;
    if (!node) {
        node = &session.hive().AddKey(path);
        long saved = session.Save();
        if (saved != ERROR_SUCCESS) {
            return saved;
        }
        how = REG_CREATED_NEW_KEY;
    }
    if (disposition) {
        *disposition = how;
    }
    *result = new RegKey{key->root, node->path, access, false};
    return ERROR_SUCCESS;
}

long RegCloseKey(HKEY key) {
    if (!Valid(key)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!key->predefined) {
        delete key;
    }
    return ERROR_SUCCESS;
}

long RegQueryValueEx(HKEY key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    return RegGetValue(key, nullptr, name, RRF_RT_ANY, type, data, size);
}

long RegGetValue(HKEY key, const char* subKey, const char* name, uint32_t flags, uint32_t* type,
                 void* data, uint32_t* size) {
    long usable = CheckUse(key, KEY_QUERY_VALUE, false);
    if (usable != ERROR_SUCCESS) {
        return usable;
    }
    std::string path = Join(key->path, subKey);
    if (!IsValidHivePath(path)) {
        return ERROR_INVALID_PARAMETER;
    }
    HiveSession session(key->root, false);
    long loaded = session.Load();
    if (loaded != ERROR_SUCCESS) {
        return loaded;
    }
    HiveKey* node = session.hive().FindKey(path);
    if (!node) {
        return subKey && *subKey ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    HiveValue* value = node->FindValue(name ? name : "");
    if (!value) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!(TypeFlag(value->type) & flags)) {
        return ERROR_UNSUPPORTED_TYPE;
    }
    return CopyValue(*value, type, data, size);
}

long RegSetValueEx(HKEY key, const char* name, uint32_t type, const void* data, uint32_t size) {
    long usable = CheckUse(key, KEY_SET_VALUE, true);
    if (usable != ERROR_SUCCESS) {
        return usable;
    }
    std::string valueName = name ? name : "";
    if (!ValidValue(valueName, type, data, size)) {
        return ERROR_INVALID_PARAMETER;
    }
    HiveSession session(key->root, true);
    HiveKey* node = nullptr;
    long found = FindOpenKey(session, key, &node);
    if (found != ERROR_SUCCESS) {
        return found;
    }
    return PutValue(*node, valueName, type, data, size) ? session.Save() : ERROR_SUCCESS;
}

RegSession::RegSession() : session_(std::make_unique<HiveSession>(HiveRoot::CurrentUser, true)) {
    status_ = session_->Load();
}

RegSession::~RegSession() = default;

long RegSession::SetValue(const char* subKey, const char* name, uint32_t type, const void* data,
                          uint32_t size) {
    std::string path = subKey ? subKey : "";
    std::string valueName = name ? name : "";
    if (status_ == ERROR_SUCCESS &&
        (!IsValidHivePath(path) || !ValidValue(valueName, type, data, size))) {
        status_ = ERROR_INVALID_PARAMETER;
    }
    if (status_ != ERROR_SUCCESS) {
        return status_;
    }
    Hive& hive = session_->hive();
    HiveKey* node = hive.FindKey(path);
    if (!node) {
        node = &hive.AddKey(path);
        changed_ = true;
    }
    changed_ = PutValue(*node, valueName, type, data, size) || changed_;
    return ERROR_SUCCESS;
}

long RegSession::Save() {
    if (status_ != ERROR_SUCCESS || !changed_) {
        return status_;
    }
    status_ = session_->Save();
    changed_ = status_ != ERROR_SUCCESS;
    return status_;
}

std::string RegSession::Error() const {
    switch (status_) {
        case ERROR_SUCCESS:
            return {};
        case ERROR_CANTWRITE:
            return session_->error().empty() ? "the registry folder cannot be created"
                                             : session_->error();
        case ERROR_BADDB:
            return "the registry file is damaged";
        case ERROR_INVALID_PARAMETER:
            return "a value cannot be stored";
        default:
            return "the registry file cannot be read";
    }
}

long RegDeleteValue(HKEY key, const char* name) {
    long usable = CheckUse(key, KEY_SET_VALUE, true);
    if (usable != ERROR_SUCCESS) {
        return usable;
    }
    HiveSession session(key->root, true);
    HiveKey* node = nullptr;
    long found = FindOpenKey(session, key, &node);
    if (found != ERROR_SUCCESS) {
        return found;
    }
    HiveValue* value = node->FindValue(name ? name : "");
    if (!value) {
        return ERROR_FILE_NOT_FOUND;
    }
    node->values.erase(node->values.begin() + (value - node->values.data()));
    return session.Save();
}

long RegDeleteKey(HKEY key, const char* subKey) {
    if (!Valid(key)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!subKey || !*subKey) {
        return ERROR_INVALID_PARAMETER;
    }
    if (key->root == HiveRoot::LocalMachine) {
        return ERROR_ACCESS_DENIED;
    }
    std::string path = Join(key->path, subKey);
    if (!IsValidHivePath(path)) {
        return ERROR_INVALID_PARAMETER;
    }
    HiveSession session(key->root, true);
    long loaded = session.Load();
    if (loaded != ERROR_SUCCESS) {
        return loaded;
    }
    Hive& hive = session.hive();
    auto found = hive.keys.find(path);
    if (found == hive.keys.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    std::string prefix = path + "\\";
    for (const auto& [name, unused] : hive.keys) {
        if (name.size() > prefix.size() &&
            EqualsNoCase(std::string_view(name).substr(0, prefix.size()), prefix)) {
            return ERROR_ACCESS_DENIED;  // only keys without subkeys may go
        }
    }
    hive.keys.erase(found);
    return session.Save();
}

long RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t* nameSize) {
    long usable = CheckUse(key, KEY_ENUMERATE_SUB_KEYS, false);
    if (usable != ERROR_SUCCESS) {
        return usable;
    }
    HiveSession session(key->root, false);
    HiveKey* node = nullptr;
    long found = FindOpenKey(session, key, &node);
    if (found != ERROR_SUCCESS) {
        return found;
    }
    std::string prefix = key->path.empty() ? std::string() : key->path + "\\";
    uint32_t seen = 0;
    for (const auto& [path, child] : session.hive().keys) {
        if (path.size() <= prefix.size() ||
            !EqualsNoCase(std::string_view(path).substr(0, prefix.size()), prefix)) {
            continue;
        }
        std::string_view rest = std::string_view(child.path).substr(prefix.size());
        if (rest.find('\\') != std::string_view::npos) {
            continue;
        }
        if (seen++ == index) {
            return CopyName(std::string(rest), name, nameSize);
        }
    }
    return ERROR_NO_MORE_ITEMS;
}

long RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type,
                  void* data, uint32_t* dataSize) {
    long usable = CheckUse(key, KEY_QUERY_VALUE, false);
    if (usable != ERROR_SUCCESS) {
        return usable;
    }
    HiveSession session(key->root, false);
    HiveKey* node = nullptr;
    long found = FindOpenKey(session, key, &node);
    if (found != ERROR_SUCCESS) {
        return found;
    }
    if (index >= node->values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const HiveValue& value = node->values[index];
    long copied = CopyName(value.name, name, nameSize);
    if (copied != ERROR_SUCCESS) {
        return copied;
    }
    return CopyValue(value, type, data, dataSize);
}

}  // namespace os
