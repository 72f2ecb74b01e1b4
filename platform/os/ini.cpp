/*
 * Reads and writes ini files by parsing them into an IniDocument that keeps each line's text and
 * line end. Serialize gives back the very bytes that were parsed until something is changed. The
 * readers load and parse the whole file on each call through ReadValue, and use the default when
 * the file, section or key is missing. The writers check names with Writable first. Rewrite then
 * takes the folder's exclusive lock, parses the file, applies Set, DeleteKey or DeleteSection, and
 * replaces the file only when the bytes differ.
 */
#include "platform/os/ini.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/os/file_util.h"
#include "platform/os/hive_file.h"

namespace os {
namespace {

// Strips blanks, tabs and CRs at both ends, and text of nothing else gives an empty view. Parsed
// lines never hold a LF, so none is looked for.
std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// A value in matching quotes is returned without them, as the platform's reader does.
std::string_view Unquote(std::string_view value) {
    // Quotes come off only when the first and last characters are the same quote: 'x' gives x,
    // while 'x" and a lone " stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool HasLineBreak(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; a view built from the literal alone would
    // stop before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The value of the key in the file, or false when the file, section or key is missing.
bool ReadValue(const char* section, const char* key, const char* path, std::string& value) {
    if (!section || !key || !path) {
        return false;
    }
    std::string bytes;
    // A file that cannot be read counts as missing, so the caller gets its default.
    if (ReadWholeFile(path, bytes) != ReadResult::Ok) {
        return false;
    }
    IniDocument document = IniDocument::Parse(bytes);
    const std::string* found = document.Find(section, key);
    if (!found) {
        return false;
    }
    value = *found;
    return true;
}

}  // namespace

// Splits at each LF. Text plus end of every line gives back the input, so an unchanged document
// serializes to the same bytes. Input ending in LF yields no empty last line, and empty input
// yields no lines.
IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument document;
    bool styleKnown = false;
    while (!bytes.empty()) {
        size_t newline = bytes.find('\n');
        std::string_view text = bytes.substr(0, newline);
        // A CR before the newline, or a CR that ends the file, belongs to the line end:
        // "[Debug\r" names the same section as "[Debug\r\n".
        const bool carriageReturn = !text.empty() && text.back() == '\r';
        if (carriageReturn) {
            text.remove_suffix(1);
        }
        std::string_view end;
        if (newline == std::string_view::npos) {
            bytes = {};
            end = carriageReturn ? "\r" : "";
        } else {
            bytes.remove_prefix(newline + 1);
            end = carriageReturn ? "\r\n" : "\n";
            // lineEnd_ takes the end of the first line that has a LF; a file without one keeps
            // CRLF for new lines.
            if (!styleKnown) {
                document.lineEnd_ = std::string(end);
                styleKnown = true;
            }
        }
        Line line;
        line.text = std::string(text);
        line.end = std::string(end);
        std::string_view trimmed = Trim(text);
        // A header's name runs from after '[' to the first ']' or the line's end, trimmed: "  [
        // Debug ]x" names Debug.
        if (!trimmed.empty() && trimmed.front() == '[') {
            line.kind = Line::Kind::Section;
            std::string_view name = trimmed.substr(1);
            name = name.substr(0, name.find(']'));
            line.name = std::string(Trim(name));
        } else if (!trimmed.empty() && trimmed.front() != ';') {
            size_t equals = trimmed.find('=');
            if (equals != std::string_view::npos) {
                line.kind = Line::Kind::Key;
                line.name = std::string(Trim(trimmed.substr(0, equals)));
                line.value = std::string(Unquote(Trim(trimmed.substr(equals + 1))));
            }
        }
        document.lines_.push_back(std::move(line));
    }
    return document;
}

// The first matching header is returned; a later header of the same name is reached only once the
// earlier one is deleted.
long IniDocument::FindSection(std::string_view section) const {
    std::string_view wanted = Trim(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Line::Kind::Section && EqualsNoCase(lines_[i].name, wanted)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// The range ends at the next header line or at the end of the file, so comments and blank lines
// before that belong to the section.
long IniDocument::SectionEnd(long header) const {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Kind::Section) {
        ++i;
    }
    return static_cast<long>(i);
}

const std::string* IniDocument::Find(std::string_view section, std::string_view key) const {
    long header = FindSection(section);
    if (header < 0) {
        return nullptr;
    }
    std::string_view wanted = Trim(key);
    for (long i = header + 1, end = SectionEnd(header); i < end; ++i) {
        const Line& line = lines_[static_cast<size_t>(i)];
        if (line.kind == Line::Kind::Key && EqualsNoCase(line.name, wanted)) {
            return &line.value;
        }
    }
    return nullptr;
}

// A line that another line will follow needs a whole line end.
void IniDocument::EndLine(Line& line) const {
    // Only the file's last line can have no end or a lone CR; it gets the file's style so that a
    // line added after it starts on its own.
    if (line.end.empty() || line.end.back() != '\n') {
        line.end = lineEnd_;
    }
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    long header = FindSection(section);
    if (header < 0) {
        // A new section goes at the end after a blank line. For "[A]\na=1" with no final LF,
        // Set("S","k","v") gives "[A]\na=1\n\n[S]\nk=v\n".
        if (!lines_.empty()) {
            EndLine(lines_.back());
            if (!Trim(lines_.back().text).empty()) {
                lines_.push_back({Line::Kind::Other, "", lineEnd_, "", ""});
            }
        }
        std::string name(Trim(section));
        lines_.push_back({Line::Kind::Section, "[" + name + "]", lineEnd_, name, ""});
        header = static_cast<long>(lines_.size()) - 1;
    }
    std::string keyName(Trim(key));
    long end = SectionEnd(header);
    long insertAt = header + 1;
    // An existing key is rewritten in place as name=value, keeping its position and line end.
    // Otherwise insertAt follows the last line with text: for [S], a=1, a blank line, [T], the new
    // key goes between a=1 and the blank line.
    for (long i = header + 1; i < end; ++i) {
        Line& line = lines_[static_cast<size_t>(i)];
        if (line.kind == Line::Kind::Key && EqualsNoCase(line.name, keyName)) {
            line.text = line.name + "=" + std::string(value);
            line.value = std::string(Unquote(Trim(value)));
            return;
        }
        if (!Trim(line.text).empty()) {
            insertAt = i + 1;  // new keys go after the last line of the section's body
        }
    }
    // insertAt is at least header + 1, so the line before it exists; it must end in a LF for the
    // key to stand alone.
    if (insertAt > 0) {
        EndLine(lines_[static_cast<size_t>(insertAt - 1)]);
    }
    Line line{Line::Kind::Key, keyName + "=" + std::string(value), lineEnd_, keyName,
              std::string(Unquote(Trim(value)))};
    lines_.insert(lines_.begin() + insertAt, std::move(line));
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    long header = FindSection(section);
    if (header < 0) {
        return;
    }
    for (long i = header + 1, end = SectionEnd(header); i < end; ++i) {
        const Line& line = lines_[static_cast<size_t>(i)];
        // Only the first line with this key is removed; a repeated key stays.
        if (line.kind == Line::Kind::Key && EqualsNoCase(line.name, Trim(key))) {
            lines_.erase(lines_.begin() + i);
            return;
        }
    }
}

void IniDocument::DeleteSection(std::string_view section) {
    long header = FindSection(section);
    if (header >= 0) {
        // Removes the header and every line up to the next header, comments and blank lines
        // included.
        lines_.erase(lines_.begin() + header, lines_.begin() + SectionEnd(header));
    }
}

std::string IniDocument::Serialize() const {
    std::string bytes;
    for (const Line& line : lines_) {
        bytes += line.text;
        bytes += line.end;
    }
    return bytes;
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
    std::string value;
    if (!ReadValue(section, key, path, value) || value.empty()) {
        return defaultValue;
    }
    size_t i = 0;
    bool negative = false;
    if (value[i] == '-' || value[i] == '+') {
        negative = value[i] == '-';
        ++i;
    }
    // Wraps at 32 bits like the platform's reader instead of overflowing.
    uint32_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // "4294967297" wraps to 1, and "-5" becomes 0u - 5, which converts back to -5.
        magnitude = magnitude * 10u + static_cast<uint32_t>(value[i] - '0');
    }
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* path) {
    if (!buffer || size == 0) {
        return 0;
    }
    std::string value = GetPrivateProfileString(section, key, defaultValue, path);
    // With size 4 and value "hello", "hel" and a NUL are written and 3 is returned.
    size_t copied = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return static_cast<uint32_t>(copied);
}

std::string GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    const char* path) {
    std::string value;
    if (ReadValue(section, key, path, value)) {
        return value;
    }
    return defaultValue ? std::string(defaultValue) : std::string();
}

namespace {

// A line break in a name or value would plant extra lines in the file (a NUL would cut it
// short), and a key that reads back as a section header or a comment could never be read.
// A key or value left out is one the write deletes.
bool Writable(std::string_view section, std::optional<std::string_view> key,
              std::optional<std::string_view> value) {
    return !HasLineBreak(section) && section.find(']') == std::string_view::npos &&
           (!key ||
            (!HasLineBreak(*key) && key->find('=') == std::string_view::npos &&
             !Trim(*key).empty() && Trim(*key).front() != '[' && Trim(*key).front() != ';')) &&
           (!value || !HasLineBreak(*value));
}

std::optional<std::string_view> Given(const char* text) {
    return text ? std::optional<std::string_view>(text) : std::nullopt;
}

// Why a write failed, for the caller that shows it.
bool Refuse(std::string* error, std::string why) {
    if (error) {
        *error = std::move(why);
    }
    return false;
}

bool RefuseWithErrno(std::string* error, const char* what) {
    // errno is read here, so nothing may run between the failed call and this one.
    return Refuse(error, std::string(what) + ": " + std::strerror(errno));
}

// Reads the file under the folder's exclusive lock, applies `change` and replaces the file
// when that changed it.
bool Rewrite(const char* path, const std::function<void(IniDocument&)>& change,
             std::string* error) {
    // The lock is held from the read to the replace, so the change is made to the latest file. A
    // missing file is parsed as empty and is created by the replace.
    FolderLock lock(path, FolderLock::Kind::Exclusive);
    if (!lock.Held()) {
        return RefuseWithErrno(error, "its folder cannot be opened");
    }
    std::string bytes;
    ReadResult read = ReadWholeFile(path, bytes);
    if (read == ReadResult::Error) {
        return RefuseWithErrno(error, "it cannot be read");
    }
    IniDocument document = IniDocument::Parse(bytes);
    change(document);
    std::string updated = document.Serialize();
    // Unchanged bytes are not written; this relies on an unchanged document serializing to exactly
    // what was read.
    if (read == ReadResult::Ok && updated == bytes) {
        return true;
    }
    if (read == ReadResult::Missing && updated.empty()) {
        return true;  // deleting from a file that does not exist
    }
    // Users keep the ini file elsewhere and link to it: the link stays.
    std::string why;
    if (ReplaceFileAtomically(path, updated, &why, Links::ReplaceTarget)) {
        return true;
    }
    // The writer names the path, which the caller has already.
    const std::string named = std::string(path) + ": ";
    // With path a.ini and why "a.ini: disk full", the caller gets "disk full"; a reason without
    // that prefix is passed on whole.
    return Refuse(error, why.compare(0, named.size(), named) == 0 ? why.substr(named.size()) : why);
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* path) {
    // Section and path must be given. A null key or value only selects a delete, and a refused
    // name fails the call before the file is touched.
    if (!section || !path || !Writable(section, Given(key), Given(value))) {
        return false;
    }
    const auto change = [&](IniDocument& document) {
        if (!key) {
            document.DeleteSection(section);
        } else if (!value) {
            document.DeleteKey(section, key);
        } else {
            document.Set(section, key, value);
        }
    };
    return Rewrite(path, change, nullptr);
}

bool WritePrivateProfileValues(const std::vector<IniValue>& values, const char* path,
                               std::string* error) {
    if (!path) {
        return Refuse(error, "no settings file is named");
    }
    for (const IniValue& v : values) {
        // Key and value are always given here, so every entry is checked as a set, never as a
        // delete.
        if (!Writable(v.section, v.key, v.value)) {
            return Refuse(error, "[" + v.section + "] " + v.key +
                                     " holds a line break or a character the file cannot keep "
                                     "there");
        }
    }
    const auto change = [&](IniDocument& document) {
        // Values are set in order, so a key listed twice ends with its last value.
        for (const IniValue& v : values) {
            document.Set(v.section, v.key, v.value);
        }
    };
    return Rewrite(path, change, error);
}

}  // namespace os
