// The registry hive file: a text file, one item a line, LF line ends. A CR before an LF is read
// as part of the line end, so that a file an editor saved with CR LF line ends reads as it was.
//
//   ombrelay-hive 2
//   key Software\Ostravine\Scanner
//   value 4 4 2a000000 SystemCounter
//   value 3 0 - Empty
//   end
//
// "key <path>" starts a key (the empty path is the root); every line "value <type> <size> <hex
// bytes or -> <name>" that follows belongs to it. The name is the rest of the line and may be empty
// (the default value). Types are the platform's numbers (1 REG_SZ, 2 REG_EXPAND_SZ, 3 REG_BINARY, 4
// REG_DWORD); data is kept byte for byte, a REG_DWORD in 4 little-endian bytes. A blank line
// (empty, or white space only, a lone CR too, as an editor may leave) is passed over. Anything else
// (bad header, unknown type, size that does not match the bytes, a name twice) makes the file
// damaged; the lines around the damage still read. A key's line listed again right after its
// first listing names that key again; listed again elsewhere, the values after it that the key
// does not hold are set aside, since it may be a damaged path that became this one. The line "end"
// closes a version 2 file, so that a file cut exactly at a line end is found too; the end line's
// own line end may be missing, as an editor may save it. Version 1 files, written before there was
// an end line, have none and are read as they are. A file of a later version is read as far as its
// lines are these: a line this build does not know is skipped, and the key it stands in goes on
// after it. Such a file is never written over.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
bool EqualsNoCase(std::string_view a, std::string_view b);

struct HiveValue {
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

struct HiveKey {
    std::string path;  // as first created, backslash-separated
    std::vector<HiveValue> values;
    HiveValue* FindValue(std::string_view name);
};

struct Hive {
    // By path; the root, path "", is always there, so a new hive is an empty store.
    std::map<std::string, HiveKey, CaseInsensitiveLess> keys{{std::string(), HiveKey{}}};

    HiveKey* FindKey(std::string_view path);
    // Adds the key and its missing parents; returns the key.
    HiveKey& AddKey(std::string_view path);
};

// True for a usable key or value name: no line break, no NUL; key paths have no empty
// component.
bool IsValidHiveName(std::string_view name);
bool IsValidHivePath(std::string_view path);

// What a read of a file left out, besides the lines it kept: the settings that the file names,
// by key and value name as far as they can be read, and the hive does not hold, each once
// however often it is named. Values after a line that may have been another key's are named
// by the key line before it; those after a bad key path, or before any key, by a key that
// cannot be told, which the hive never holds. A setting whose first listing stands is no loss.
struct HiveLoss {
    // Settings of lines that are there but bad, or that stand after the end line, and each
    // line whose name cannot be read.
    unsigned unreadable = 0;
    // Settings read whole that no key took: they followed a line that ended their key (one
    // that could not be read, or a key's that cannot be used), or stood before any key.
    unsigned setAside = 0;
    // The file ends where it should not: a last line without its line end (other than the end
    // line), or a version 2 file without its end line. Holds the last whole line, 0 when not
    // even the header is whole; empty when the file ends as it should. What stood after it,
    // if anything did, is not known.
    std::optional<unsigned> cutAfter;
    // The version its header names, where it is above the one this build writes: the lines
    // are read as far as they are this version's, the others skipped, and the file must not
    // be written over.
    std::optional<uint32_t> newer;
};

// Parses the file's bytes; false with a reason (the first damage met) for a damaged file or
// a newer version's. Reading goes on past the damage: the hive then holds every line that
// could be read, and *loss (if given) says what it does not hold, apart from what a cut took.
// No bytes at all is damage too: every file written has its header.
bool ParseHive(std::string_view bytes, Hive& hive, std::string* error, HiveLoss* loss = nullptr);
// A version 2 file, end line included.
std::string SerializeHive(const Hive& hive);

}  // namespace os
