#include "platform/os/hive_file.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace os {
namespace {

constexpr std::string_view kHeaderWord = "ombrelay-hive ";
constexpr uint32_t kVersion = 2;
// Files of the first version have no end line.
constexpr uint32_t kVersionWithoutEnd = 1;
constexpr std::string_view kEndLine = "end";

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& rest) {
    size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return word;
}

// Empty, or white space only: an editor may leave such a line (a lone CR in a file it saved
// with CR LF line ends), and it holds nothing.
bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

bool ParseNumber(std::string_view text, uint32_t& number) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) {
        return false;
    }
    number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

HiveValue* HiveKey::FindValue(std::string_view name) {
    for (HiveValue& value : values) {
        if (EqualsNoCase(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

HiveKey* Hive::FindKey(std::string_view path) {
    auto found = keys.find(path);
    return found == keys.end() ? nullptr : &found->second;
}

HiveKey& Hive::AddKey(std::string_view path) {
    for (size_t slash = path.find('\\');; slash = path.find('\\', slash + 1)) {
        std::string_view part = path.substr(0, slash);
        if (keys.find(part) == keys.end()) {
            keys.emplace(std::string(part), HiveKey{std::string(part), {}});
        }
        if (slash == std::string_view::npos) {
            break;
        }
    }
    return keys.find(path)->second;
}

bool IsValidHiveName(std::string_view name) {
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IsValidHivePath(std::string_view path) {
    if (path.empty()) {
        return true;
    }
    if (!IsValidHiveName(path) || path.front() == '\\' || path.back() == '\\' ||
        path.find("\\\\") != std::string_view::npos) {
        return false;
    }
    return true;
}

namespace {

// Reads one value line's fields after its first word; false with the reason.
bool ParseValue(std::string_view rest, HiveValue& value, const char** reason) {
    uint32_t size = 0;
    if (!ParseNumber(NextWord(rest), value.type) || value.type < 1 || value.type > 4) {
        *reason = "bad value type";
        return false;
    }
    if (!ParseNumber(NextWord(rest), size)) {
        *reason = "bad value size";
        return false;
    }
    std::string_view hex = NextWord(rest);
    if (hex == "-") {
        hex = {};
    }
    // The stated size must match the bytes before it sizes anything.
    if (hex.size() != static_cast<size_t>(size) * 2) {
        *reason = "value size does not match its bytes";
        return false;
    }
    if (value.type == 4 && size != 4) {
        *reason = "a 32-bit value is not 4 bytes";
        return false;
    }
    value.data.reserve(size);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            *reason = "bad hex digit";
            return false;
        }
        value.data.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    if (!IsValidHiveName(rest)) {
        *reason = "bad value name";
        return false;
    }
    value.name = std::string(rest);
    return true;
}

// Whether a line of no kind this build writes was a value's: what follows its first word starts
// as a value's type and size do. Anything else may have been a key's line.
bool WasValueLine(std::string_view line) {
    std::string_view rest = line;
    NextWord(rest);
    uint32_t number = 0;
    return ParseNumber(NextWord(rest), number) && ParseNumber(NextWord(rest), number);
}

// The name a value's line gives that could not be read otherwise: the rest of the line after
// its first four words, as a sound line has it; none where the line has not that many words,
// or where the rest is no name.
std::optional<std::string> NameOfBadValueLine(std::string_view line) {
    std::string_view rest = line;
    for (int word = 0; word < 4; ++word) {
        const size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(blank + 1);
    }
    return IsValidHiveName(rest) ? std::optional<std::string>(rest) : std::nullopt;
}

// A value's line that the hive did not take, and the setting it names as far as it can be
// read: the path of its key, or a name no path has ("\" and a number) for a key that cannot be
// told, and the value's name, none where it cannot be read.
struct UntakenValue {
    std::string key;
    std::optional<std::string> name;
    bool setAside;  // the line was read whole, but no key took it
};

// "\1", "\2", ...: a key whose path cannot be told. No key's path starts with a backslash, so
// it names none of the hive's keys, and no other key of the file.
std::string UnknownKey(unsigned& count) {
    std::string key(1, '\\');
    key += std::to_string(++count);
    return key;
}

}  // namespace

bool ParseHive(std::string_view bytes, Hive& hive, std::string* error, HiveLoss* loss) {
    hive = Hive{};
    HiveLoss found;
    bool damaged = false;
    unsigned lineNumber = 0;
    // The first damage is the reason given; reading goes on after every one.
    auto note = [&](const std::string& reason) {
        if (!damaged && error) {
            *error =
                lineNumber == 0 ? reason : "line " + std::to_string(lineNumber) + ": " + reason;
        }
        damaged = true;
    };
    if (bytes.empty()) {
        note("the file is empty");
    }
    // Lines of a newer version that are not this one's are skipped: they are no damage, and
    // nothing the file holds is told as lost.
    auto damage = [&](const char* reason) {
        if (!found.newer) {
            note(reason);
        }
    };
    std::vector<UntakenValue> untaken;
    auto leave = [&](std::string_view key, std::optional<std::string> name, bool setAside) {
        if (!found.newer) {
            untaken.push_back({std::string(key), std::move(name), setAside});
        }
    };
    // The key that takes the values that follow; null where none does: after a line that may
    // have been another key's, and after the end line.
    HiveKey* current = nullptr;
    // The key the values that follow belong to, as far as it can be read: the path of the last
    // key line, kept past a line that may have been another key's, or one that cannot be told
    // (before any key, after a bad key path).
    unsigned unknownKeys = 0;
    std::string named = UnknownKey(unknownKeys);
    // The key taken on the line before: a key line listed again right after it names it again.
    HiveKey* keyAbove = nullptr;
    std::set<std::string, CaseInsensitiveLess> listed;
    bool endExpected = true;
    bool headerRead = false;
    bool ended = false;
    bool cut = false;
    // The last line that ended with its line end.
    unsigned wholeLines = 0;
    while (!bytes.empty()) {
        ++lineNumber;
        size_t newline = bytes.find('\n');
        std::string_view line = bytes.substr(0, newline);
        bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
        if (newline != std::string_view::npos) {
            wholeLines = lineNumber;
        }
        // A CR that ends a line is part of its line end, as an editor set to CR LF saves it
        // (the last line's LF may be missing); no name holds a CR.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // No line of the file starts with a blank, so a blank one is no line cut short either.
        if (lineNumber > 1 && IsBlank(line)) {
            continue;
        }
        if (ended) {
            // Nothing after the end line is taken, but what its lines name is told as lost
            // where the hive does not hold it.
            if (found.newer) {
                continue;
            }
            note("text after the end line");
        } else if (newline == std::string_view::npos) {
            if (lineNumber > 1 && endExpected && line == kEndLine) {
                ended = true;  // the end line as an editor may save it
                break;
            }
            // What the cut took is told as the cut, not as a bad line.
            note("the last line has no line end (the file is cut short)");
            cut = true;
            if (!found.newer) {
                found.cutAfter = lineNumber - 1;
            }
            break;
        }
        if (lineNumber == 1) {
            uint32_t version = 0;
            const std::string_view number = line.substr(std::min(line.size(), kHeaderWord.size()));
            if (line.substr(0, kHeaderWord.size()) == kHeaderWord && ParseNumber(number, version) &&
                version >= 1 && number == std::to_string(version)) {
                headerRead = true;
                endExpected = version != kVersionWithoutEnd;
                if (version > kVersion) {
                    found.newer = version;
                    note("the file is of a newer version (" + std::string(line) + ")");
                }
                continue;
            }
            // A damaged header still leads lines that can be read; they are read as the
            // current version's.
            note("not a hive file");
            if (line.substr(0, 4) != "key " && line.substr(0, 6) != "value ") {
                continue;
            }
        }
        std::string_view rest = line;
        const std::string_view word = NextWord(rest);
        HiveKey* const above = keyAbove;
        keyAbove = nullptr;
        if (endExpected && line == kEndLine) {
            ended = true;
            current = nullptr;
        } else if (word == "key") {
            if (!IsValidHivePath(rest)) {
                damage("bad key path");
                current = nullptr;
                named = UnknownKey(unknownKeys);
                continue;
            }
            named = std::string(rest);
            if (ended) {
                continue;
            }
            if (!listed.insert(std::string(rest)).second) {
                // Right after its own line it is that key again. Elsewhere it may be a damaged
                // path that became this one: its values are not this key's to gain, and those
                // the key holds are listed again.
                damage("key listed twice");
                HiveKey* first = hive.FindKey(rest);
                current = first == above ? first : nullptr;
            } else {
                current = &hive.AddKey(rest);
                if (!rest.empty()) {
                    current->path = std::string(rest);
                }
            }
            keyAbove = current;
        } else if (word == "value") {
            HiveValue value;
            const char* reason = nullptr;
            if (!ParseValue(rest, value, &reason)) {
                damage(reason);
                leave(named, NameOfBadValueLine(line), false);
            } else if (!current) {
                // A sound value that no key takes is set aside: the damaged copy keeps it.
                if (!ended) {
                    damage(listed.empty() ? "value outside a key" : "value of an unread key");
                }
                leave(named, value.name, !ended);
            } else if (current->FindValue(value.name)) {
                damage("value listed twice");  // its first listing stands
            } else {
                current->values.push_back(std::move(value));
            }
        } else if (!found.newer) {
            // A line this build does not know is skipped in a newer file, within its key.
            damage("unknown line");
            if (WasValueLine(line)) {
                leave(named, NameOfBadValueLine(line), false);
            } else if (!ended) {
                current = nullptr;  // it may have been another key's line
            }
        }
    }
    // A version 2 file without its end line may have been cut exactly at a line end.
    if (headerRead && endExpected && !ended && !cut && !found.newer) {
        found.cutAfter = wholeLines;
        lineNumber = wholeLines + 1;
        note("the end line is missing (the file may be cut short)");
    }
    // What was lost is told from what the hive holds: a setting a line names that the hive
    // does not hold, once however often it is named, and a line whose name cannot be read.
    std::set<std::string, CaseInsensitiveLess> told;
    for (const UntakenValue& value : untaken) {
        if (!value.name) {
            ++found.unreadable;
            continue;
        }
        HiveKey* key = hive.FindKey(value.key);
        if ((key && key->FindValue(*value.name)) ||
            !told.insert(value.key + '\n' + *value.name).second) {
            continue;
        }
        ++(value.setAside ? found.setAside : found.unreadable);
    }
    if (loss) {
        *loss = found;
    }
    return !damaged;
}

std::string SerializeHive(const Hive& hive) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(kHeaderWord);
    text += std::to_string(kVersion);
    text += '\n';
    for (const auto& [unused, key] : hive.keys) {
        text += "key ";
        text += key.path;
        text += '\n';
        for (const HiveValue& value : key.values) {
            text += "value " + std::to_string(value.type) + " " +
                    std::to_string(value.data.size()) + " ";
            if (value.data.empty()) {
                text += '-';
            }
            for (uint8_t byte : value.data) {
                text += kDigits[byte >> 4];
                text += kDigits[byte & 15];
            }
            text += ' ';
            text += value.name;
            text += '\n';
        }
    }
    text += kEndLine;
    text += '\n';
    return text;
}

}  // namespace os
