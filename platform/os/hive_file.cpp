#include "platform/os/hive_file.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace os {
namespace {

constexpr std::string_view kHeader = "ombrelay-hive 2";
// Files of the first version have no end line.
constexpr std::string_view kHeaderWithoutEnd = "ombrelay-hive 1";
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

bool ParseHive(std::string_view bytes, Hive& hive, std::string* error) {
    hive = Hive{};
    if (bytes.empty()) {
        if (error) {
            *error = "the file is empty";
        }
        return false;
    }
    unsigned lineNumber = 0;
    auto fail = [&](const char* reason) {
        if (error) {
            *error = "line " + std::to_string(lineNumber) + ": " + reason;
        }
        return false;
    };
    HiveKey* current = nullptr;
    std::set<std::string, CaseInsensitiveLess> listed;
    bool endExpected = false;
    bool ended = false;
    while (!bytes.empty()) {
        ++lineNumber;
        size_t newline = bytes.find('\n');
        if (newline == std::string_view::npos) {
            return fail("the last line has no line end (the file is cut short)");
        }
        std::string_view line = bytes.substr(0, newline);
        bytes.remove_prefix(newline + 1);
        if (lineNumber == 1) {
            if (line != kHeader && line != kHeaderWithoutEnd) {
                return fail("not a hive file");
            }
            endExpected = line == kHeader;
            continue;
        }
        if (ended) {
            return fail("text after the end line");
        }
        std::string_view rest = line;
        std::string_view word = NextWord(rest);
        if (endExpected && line == kEndLine) {
            ended = true;
        } else if (word == "key") {
            if (!IsValidHivePath(rest)) {
                return fail("bad key path");
            }
            if (!listed.insert(std::string(rest)).second) {
                return fail("key listed twice");
            }
            current = &hive.AddKey(rest);
            if (!rest.empty()) {
                current->path = std::string(rest);
            }
        } else if (word == "value") {
            if (!current) {
                return fail("value outside a key");
            }
            HiveValue value;
            uint32_t size = 0;
            if (!ParseNumber(NextWord(rest), value.type) || value.type < 1 || value.type > 4) {
                return fail("bad value type");
            }
            if (!ParseNumber(NextWord(rest), size)) {
                return fail("bad value size");
            }
            std::string_view hex = NextWord(rest);
            if (hex == "-") {
                hex = {};
            }
            // The stated size must match the bytes before it sizes anything.
            if (hex.size() != static_cast<size_t>(size) * 2) {
                return fail("value size does not match its bytes");
            }
            if (value.type == 4 && size != 4) {
                return fail("a 32-bit value is not 4 bytes");
            }
            value.data.reserve(size);
            for (size_t i = 0; i < hex.size(); i += 2) {
                int high = HexDigit(hex[i]);
                int low = HexDigit(hex[i + 1]);
                if (high < 0 || low < 0) {
                    return fail("bad hex digit");
                }
                value.data.push_back(static_cast<uint8_t>(high * 16 + low));
            }
            if (!IsValidHiveName(rest)) {
                return fail("bad value name");
            }
            if (current->FindValue(rest)) {
                return fail("value listed twice");
            }
            value.name = std::string(rest);
            current->values.push_back(std::move(value));
        } else {
            return fail("unknown line");
        }
    }
    if (endExpected && !ended) {
        ++lineNumber;
        return fail("the end line is missing (the file is cut short)");
    }
    return true;
}

std::string SerializeHive(const Hive& hive) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(kHeader);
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
