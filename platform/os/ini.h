// Private-profile ini files with the semantics the system's readers and writers expect:
// case-insensitive sections and keys, defaults for anything missing, signed integers,
// buffer-size truncation, and writes that keep every other line of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Reads an integer value: leading blanks, an optional sign, decimal digits; text after the
// digits is ignored and a value without digits reads as 0. A missing file, section or key,
// or an empty value, gives the default.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path);

// Copies the value (or the default when the key is missing) into the buffer, cut to
// size - 1 characters and always terminated; returns the number of characters copied.
// Blanks around the value are removed, and one pair of enclosing quotes.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* path);

// The same without a fixed buffer.
std::string GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    const char* path);

// Sets key = value in the section (both created when missing). A null value deletes the
// key; a null key deletes the whole section. The file is replaced atomically under a lock,
// so two processes writing in turn lose nothing. Returns false when the file cannot be
// written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* path);

// One key = value of a group that is saved together.
struct IniValue {
    std::string section;
    std::string key;
    std::string value;
};

// Sets every value of the group in one replace of the file, under the lock that
// WritePrivateProfileString takes: a reader, a kill or another writer finds the whole group
// old or new, never a part. Returns false and writes nothing when a name or value would be
// refused by WritePrivateProfileString or the file cannot be written; *error (if given) then
// says why, without the file's path.
bool WritePrivateProfileValues(const std::vector<IniValue>& values, const char* path,
                               std::string* error = nullptr);

// The parsed form of an ini file, kept line by line so that a rewrite changes only the
// lines it must. Parsing never fails: lines that are neither a section, a key nor a comment
// are kept as they are.
class IniDocument {
public:
    static IniDocument Parse(std::string_view bytes);

    // The value of the key, or nullptr when the section or key is missing.
    const std::string* Find(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);
    void DeleteSection(std::string_view section);
    std::string Serialize() const;

private:
    struct Line {
        enum class Kind { Other, Section, Key } kind = Kind::Other;
        std::string text;   // the line as read, without its line end
        std::string end;    // its line end as read ("\r\n", "\n"; at the end "\r" or none)
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed and unquoted
    };
    // Index of the section's header line, or -1; the range runs to the next header.
    long FindSection(std::string_view section) const;
    long SectionEnd(long header) const;
    void EndLine(Line& line) const;

    std::vector<Line> lines_;
    std::string lineEnd_ = "\r\n";  // the style of the file, used for new lines
};

}  // namespace os
