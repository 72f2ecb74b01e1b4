// The registry as the system uses it: keys with typed values (string, expandable string,
// 32-bit, binary), the current user's hive writable, the machine hive read-only.
//
// Each hive is one file (format in hive_file.h): the current user's in
// <config folder>/registry/current_user.hive, the machine's in
// /etc/ombrelay/registry/local_machine.hive; with OMBRELAY_REGISTRY_ROOT set, both lie in
// that folder. Every call reads the file afresh under a shared lock and every change
// rewrites it atomically under an exclusive lock, so two programs see each other's
// values at once. A damaged hive file of the current user is salvaged: its bytes are kept
// beside it under a ".damaged" name (never over another file), then what could be read of
// it, every line but the damaged ones, replaces it; a line on stderr and a notice for the
// window (TakeHiveNotices), kept beside the store until it was told, say so. Until the
// salvage is written the damaged file stays where it is: when it cannot be written, the
// program works on what it read and the notice says the store was not repaired; when no copy
// can be kept, the store is left alone and the call fails with ERROR_BADDB. Either is tried
// once a run for the same damage. A damaged machine hive gives ERROR_BADDB. A store of a
// newer version is read as far as it can be and never salvaged or written: a change is
// refused with ERROR_CANTWRITE and says why, and the first program to read the current
// user's such store leaves a notice that it will not change it, told once for that version.
//
// Results are the platform's error numbers: ERROR_SUCCESS (0) or a nonzero reason.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {

struct RegKey;
using HKEY = RegKey*;

extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_BADDB = 1009;
inline constexpr long ERROR_CANTWRITE = 1013;
inline constexpr long ERROR_KEY_DELETED = 1018;
inline constexpr long ERROR_UNSUPPORTED_TYPE = 1630;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// Access rights of an opened key.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Dispositions reported by RegCreateKeyEx.
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Type restrictions of RegGetValue.
inline constexpr uint32_t RRF_RT_REG_SZ = 0x02;
inline constexpr uint32_t RRF_RT_REG_EXPAND_SZ = 0x04;
inline constexpr uint32_t RRF_RT_REG_BINARY = 0x08;
inline constexpr uint32_t RRF_RT_REG_DWORD = 0x10;
inline constexpr uint32_t RRF_RT_ANY = 0xFFFF;

// Key names are separated by backslashes and compared without regard to case. A null or
// empty subkey opens the key itself again.
long RegOpenKeyEx(HKEY key, const char* subKey, uint32_t access, HKEY* result);
// Opens the key, creating it and its missing parents; the machine hive refuses
// (ERROR_ACCESS_DENIED). `disposition` may be null.
long RegCreateKeyEx(HKEY key, const char* subKey, uint32_t access, HKEY* result,
                    uint32_t* disposition = nullptr);
long RegCloseKey(HKEY key);

// Reads a value (a null or empty name is the key's default value). With a null `data`
// only type and size are reported. `size` holds the buffer's length on entry and the
// value's length on return; a buffer too short gives ERROR_MORE_DATA and the length needed.
// Strings are always returned terminated: a string stored without its terminator needs
// one byte more, so a buffer exactly as long as it is reported too short.
long RegQueryValueEx(HKEY key, const char* name, uint32_t* type, void* data, uint32_t* size);
// As RegQueryValueEx on `subKey` of the key (null: the key itself), but a value whose
// type is not among `flags` (RRF_RT_*) is rejected with ERROR_UNSUPPORTED_TYPE.
long RegGetValue(HKEY key, const char* subKey, const char* name, uint32_t flags, uint32_t* type,
                 void* data, uint32_t* size);
// Stores the bytes exactly as given. A REG_DWORD takes exactly 4 bytes.
long RegSetValueEx(HKEY key, const char* name, uint32_t type, const void* data, uint32_t size);
long RegDeleteValue(HKEY key, const char* name);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
long RegDeleteKey(HKEY key, const char* subKey);

// The index-th subkey name (in name order) or value (in the order stored). `nameSize`
// holds the buffer's length on entry and the name's length without terminator on return.
long RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t* nameSize);
long RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type,
                  void* data, uint32_t* dataSize);

// The file that holds a hive (for tests and the information report).
std::string GetHiveFilePath(HKEY root);

class HiveSession;

// Values saved together: the current user's hive is loaded once under the folder's
// exclusive lock, SetValue changes it in memory and Save writes the file once, so that a
// reader or a kill finds the whole group before or after, never a part. Other programs wait
// for the lock while the session lives, and so would any other registry call of this
// process: end the session first. A session not saved changes nothing.
class RegSession {
public:
    RegSession();
    ~RegSession();
    RegSession(const RegSession&) = delete;
    RegSession& operator=(const RegSession&) = delete;

    // Sets a value of `subKey` (a path below the current user's root; the key and its
    // missing parents are created) with the checks of RegSetValueEx.
    long SetValue(const char* subKey, const char* name, uint32_t type, const void* data,
                  uint32_t size);
    // Writes the hive when a value changed. After a failed load or SetValue nothing is
    // written and that failure is returned: the group is saved whole or not at all.
    long Save();
    // Why the session failed, in words for a message; empty while it has not.
    std::string Error() const;

private:
    std::unique_ptr<HiveSession> session_;
    long status_;
    bool changed_ = false;
};

// A store the user is told of: a damaged one, with the name its bytes were kept under, or one
// of a newer version, which is read but never changed.
struct HiveNotice {
    std::string file;
    std::string copy;                  // empty when no copy could be kept, or for a newer store
    unsigned unreadable = 0;           // values of lines that were there but could not be read
    unsigned setAside = 0;             // sound values no key took; the copy holds them (HiveLoss)
    std::optional<unsigned> cutAfter;  // the file may be cut short after this line (HiveLoss)
    bool nothingKept = false;          // no setting could be read back from it
    bool repaired = true;              // false: the store was left as it was, for `reason`
    std::string reason;
    std::optional<uint32_t> newer;  // the version of a newer store; nothing else is set then
};
// The stores not told yet, damaged or newer, in order: those found since the last call, then
// those of the current user's store that an earlier run repaired, or found newer, but did not
// tell (it ended first). The notice of a repaired or newer store stays pending until
// HiveNoticeTold. Each is taken once: the program that takes it claims it, and while that
// program runs no other one, nor a later call of its own, takes it again; a program that ends
// without telling it leaves it for the next one to take. So the program that repaired a store,
// too, tells its notice only while no other program took it from beside the store first. A
// claim is a run's: its pid, when it started and the boot it started in.
std::vector<HiveNotice> TakeHiveNotices();
// The notice was told to the user: no later start tells it again.
void HiveNoticeTold(const HiveNotice& notice);
// A notice taken could not be told (its window is closing): another program, or a later call,
// takes it at once.
void HiveNoticeNotTold(const HiveNotice& notice);

}  // namespace os
