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

// Whether a line that could not be read was a value's: its first word said so, or what
// follows it starts as a value's type and size do. Anything else may have been a key's line.
bool WasValueLine(std::string_view line) {
    std::string_view rest = line;
    std::string_view word = NextWord(rest);
    if (word == "value") {
        return true;
    }
    if (word == "key") {
        return false;
    }
    uint32_t number = 0;
    return ParseNumber(NextWord(rest), number) && ParseNumber(NextWord(rest), number);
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
    // The key the lines belong to; null after a key line that could not be read, so that
    // its values are skipped rather than put under another key.
    HiveKey* current = nullptr;
    // While `current` is null: the key that the values after the last unusable line belong to,
    // as far as it is known (null before any key and after a bad key path), and the names set
    // aside since. A value listed there already is listed again, its first
    // listing stands, and so is one set aside already: neither is another setting lost.
    HiveKey* endedKey = nullptr;
    std::set<std::string, CaseInsensitiveLess> setAsideNames;
    std::set<std::string, CaseInsensitiveLess> listed;
    bool endExpected = true;
    bool headerRead = false;
    bool ended = false;
    bool cut = false;
    // A line that cannot be read costs the value it held, or the values of the key it named.
    // Lines of a newer version that are not this one's are skipped: they are no damage, and
    // only a key line ends the key they stand in. `named` is the key the values after a line
    // other than a value line belong to, as far as it is known: the key in hand after an
    // unknown line, the key listed first after its second listing, none after a bad key path.
    auto skip = [&](std::string_view line, const char* reason, HiveKey* named) {
        if (found.newer) {
            if (line.substr(0, 4) == "key ") {
                current = nullptr;
            }
            return;
        }
        note(reason);
        if (WasValueLine(line)) {
            ++found.unreadable;
        } else {
            endedKey = named;
            current = nullptr;
            setAsideNames.clear();
        }
    };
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
        // No line of the file starts with a blank, so a blank one is no line cut short either.
        if (lineNumber > 1 && IsBlank(line)) {
            continue;
        }
        if (ended) {
            if (!found.newer) {
                note("text after the end line");
                found.unreadable += WasValueLine(line) ? 1 : 0;
            }
            continue;
        }
        if (newline == std::string_view::npos) {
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
        std::string_view word = NextWord(rest);
        if (endExpected && line == kEndLine) {
            ended = true;
        } else if (word == "key") {
            if (!IsValidHivePath(rest)) {
                skip(line, "bad key path", nullptr);
            } else if (!listed.insert(std::string(rest)).second) {
                skip(line, "key listed twice", hive.FindKey(rest));
            } else {
                current = &hive.AddKey(rest);
                if (!rest.empty()) {
                    current->path = std::string(rest);
                }
            }
        } else if (word == "value") {
            HiveValue value;
            const char* reason = nullptr;
            if (!ParseValue(rest, value, &reason)) {
                skip(line, reason, current);
            } else if (!current) {
                // A sound value that no key takes is set aside: the damaged copy keeps it.
                if (!found.newer) {
                    note(listed.empty() ? "value outside a key" : "value of an unread key");
                    const bool again = (endedKey && endedKey->FindValue(value.name)) ||
                                       !setAsideNames.insert(value.name).second;
                    found.setAside += again ? 0 : 1;
                }
            } else if (current->FindValue(value.name)) {
                // Its first listing stands: no setting is lost.
                if (!found.newer) {
                    note("value listed twice");
                }
            } else {
                current->values.push_back(std::move(value));
            }
        } else {
            skip(line, "unknown line", current);
        }
    }
    // A version 2 file without its end line may have been cut exactly at a line end.
    if (headerRead && endExpected && !ended && !cut && !found.newer) {
        found.cutAfter = wholeLines;
        lineNumber = wholeLines + 1;
        note("the end line is missing (the file may be cut short)");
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
