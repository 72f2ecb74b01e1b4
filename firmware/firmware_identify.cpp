// Identification of a firmware image from the texts it carries: model tokens, unit texts,
// versions and suffixes. Every search reads only bytes up to the last index.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "firmware/firmware_downloader.h"

namespace {

// How identification goes on after a first-pass match. IdentifyImage acts only on SecondPass,
// which searches the main area again; Done and ScannerToken keep the first-pass result.
enum class Next : uint8_t { Done, SecondPass, ScannerToken };

// One searchable model token. Its family number later picks the unit rows, the split areas and the
// version rules; its model text is what the dialog shows.
struct ModelToken {
    std::string_view token;
    uint8_t family;
    std::string_view modelText;  // empty: the `textBytes` bytes at the match
    // When modelText is empty, this many image bytes from the match become the model text. That
    // text is then cut at the last loaded byte, at a zero byte and at 24 characters.
    uint8_t textBytes;
    Next next;
};

// In search order: at each offset the first token that matches wins.
constexpr ModelToken kModelTokens[] = {
    {"SCANNER 8375/8475", 21, "WTG 8375/8475", 0, Next::SecondPass},
    {"WTG 7955U", 18, "WTG 7955U", 0, Next::SecondPass},
    {"WTG 7355 ", 17, "WTG 7355/7955", 0, Next::Done},
    {"WTG 7955 ", 17, "WTG 7355/7955", 0, Next::Done},
    {"QT-RR32 ", 1, "QT-RR32 ", 0, Next::Done},
    {"QT-RR622", 2, "QT-RR622", 0, Next::Done},
    {"QT-R3522", 3, "QT-R3522", 0, Next::ScannerToken},
    {"GLT 3255", 3, "GLT 3255", 0, Next::ScannerToken},
    {"QT-R4592", 4, "QT-R4592", 0, Next::Done},
    {"FJ-9565U", 4, "FJ-9565U", 0, Next::Done},
    {"GLT 7255", 4, "GLT 7255", 0, Next::Done},
    {"GLT 3275", 6, "GLT 3275", 0, Next::Done},
    {"QT-R3542", 6, "QT-R3542", 0, Next::Done},
    {"GLT 7275", 7, "GLT 7275", 0, Next::Done},
    {"QT-R4522", 7, "QT-R4522", 0, Next::Done},
    {"FJ-9265U", 7, "FJ-9265U", 0, Next::Done},
    {"QT-RR052", 8, "QT-RR052C", 0, Next::Done},
    {"QT-R3532", 9, "QT-R3532C/QT-R3592C", 0, Next::Done},
    {"QT-R3592", 9, "QT-R3532C/QT-R3592C", 0, Next::Done},
    {"QT-R3534", 17, "QT-R3532C/92C/34C/94C", 0, Next::Done},
    {"QT-R3594", 17, "QT-R3532C/92C/34C/94C", 0, Next::Done},
    {"QT-R3596", 15, "QT-R3596C", 0, Next::SecondPass},
    {"QT-R3536", 16, "QT-R3536C/QT-R3596C", 0, Next::SecondPass},
    {"QT-R7532", 14, "QT-R7535C/QT-R7532C", 0, Next::SecondPass},
    {"QT-R8542", 10, "QT-R8542C", 0, Next::SecondPass},
    {"QT-R9542", 19, "QT-R9542C/QT-R9562C", 0, Next::SecondPass},
    {"QT-R9562", 19, "QT-R9542C/QT-R9562C", 0, Next::SecondPass},
    {"QT-R1542", 11, "QT-R1542C", 0, Next::SecondPass},
    {"QT-R1544", 20, "QT-R1544C", 0, Next::SecondPass},
    {"QT-R1512", 21, "QT-R1512C", 0, Next::SecondPass},
    {"WTG 8355", 11, "WTG 8355", 0, Next::SecondPass},
    {"WTG 8455", 11, "WTG 8355", 0, Next::SecondPass},
    {"Lumifold", 11, "", 12, Next::SecondPass},
    {"QT-R8502", 12, "QT-R8502C/R8562", 0, Next::SecondPass},
    {"QT-R8752", 13, "QT-R8752C/R8562", 0, Next::SecondPass},
    {"HK-3555 ", 13, "HK-3555", 0, Next::SecondPass},
    {"HK-7255 ", 10, "HK-7255", 0, Next::SecondPass},
};

// The second pass over the main area, in its order; family and model text as above.
constexpr std::string_view kSecondPassTokens[] = {
    "SCANNER 8375/8475", "WTG 7955U", "QT-R8542", "QT-R1542", "WTG 8355", "WTG 8455",
    "Lumifold",          "QT-R8502",  "QT-R8752", "QT-R7532", "HK-3555 ", "HK-7255 ",
    "QT-R3596",          "QT-R3536",  "QT-R9542", "QT-R9562", "QT-R1544", "QT-R1512",
};

// The boot area lies below this offset and the main area starts here, so a match at or past it
// places a token in the main area.
constexpr uint32_t kMainArea = 0x20000;

// A unit text that may follow "UNIT = ". It is either a known prefix of its family or, with an
// empty text, a row that takes whatever text is there. The row also gives the unit code, buffer id
// and option flag it sets.
struct UnitText {
    uint8_t family;
    std::string_view text;  // empty: any other text, named by its first `nameBytes` bytes
    uint8_t nameBytes;
    uint8_t unit;
    uint8_t bufferId;
    bool optionUnit;
};

// This many bytes are read after "UNIT = ". "MECHA-CONTROL", the longest known text, fills all 13,
// and the "other" rows of families 4 to 7 keep as many.
constexpr size_t kUnitTextBytes = 13;

// Rows of a family in order; a family with an "other" row takes the first "UNIT = " it
// meets, the others search on past texts they do not know.
constexpr UnitText kUnitTexts[] = {
    {2, "MECHA-CONTROL", 0, 4, 1, false},
    {2, "NUMBERING", 0, 3, 2, true},
    {2, "", 4, 2, 0, false},
    {3, "MECHA-CONTROL", 0, 5, 0, false},
    {3, "", 9, 6, 2, true},
    {4, "MECHA-CONTROL", 0, 7, 0, false},
    {4, "", kUnitTextBytes, 8, 2, true},
    {5, "MECHA-CONTROL", 0, 5, 0, false},
    {5, "", kUnitTextBytes, 9, 2, true},
    {6, "MECHA-CONTROL", 0, 10, 0, false},
    {6, "MECHA-SERVICE", 0, 12, 0, false},
    {6, "", kUnitTextBytes, 6, 2, true},
    {7, "MECHA-CONTROL", 0, 11, 0, false},
    {7, "MECHA-SERVICE", 0, 13, 0, false},
    {7, "", kUnitTextBytes, 8, 2, true},
    {8, "MECHA-CONTROL", 0, 15, 1, false},
    {8, "MECHA-SERVICE", 0, 17, 1, false},
    {8, "SCSI-CONTROL", 0, 14, 0, false},
    {8, "SCSI-SERVICE", 0, 16, 0, false},
    {8, "IMPRINTER", 0, 18, 2, true},
    {9, "MECHA-CONTROL", 0, 19, 0, false},
    {12, "MECHA-CONTROL", 0, 25, 1, false},
    {12, "MECHA-SERVICE", 0, 27, 1, false},
    {12, "IF-CONTROL", 0, 24, 0, false},
    {12, "SCSI-SERVICE", 0, 26, 0, false},
    {12, "IMPRINTER", 0, 28, 2, true},
    {13, "MECHA-CONTROL", 0, 30, 1, false},
    {13, "MECHA-SERVICE", 0, 32, 1, false},
    {13, "IF-CONTROL", 0, 29, 0, false},
    {13, "SCSI-SERVICE", 0, 31, 0, false},
    {13, "IMPRINTER", 0, 33, 2, true},
    {17, "MECHA-CONTROL", 0, 38, 0, false},
};

// Families whose image has a boot area and a main area, with the unit and the token that
// marks their main area.
struct SplitFamily {
    uint8_t family;
    uint8_t unit;
    // Searched from kMainArea on, to tell whether an image whose model token lay in the boot area
    // also has a main area loaded.
    std::string_view mainToken;
};

// Each family appears once here, so at most one row matches; families 15 and 18 share their main
// token.
constexpr SplitFamily kSplitFamilies[] = {
    {10, 20, "QT-R8542"}, {11, 22, "QT-R1542"}, {14, 34, "QT-R7532"}, {15, 36, "QT-R3596"},
    {16, 37, "QT-R3536"}, {18, 39, "QT-R3596"}, {20, 50, "QT-R1544"}, {21, 51, "QT-R1512"},
};

// Family 19 has a unit of its own, 49. Its download area follows from how far the image reaches,
// not from where a token lies.
constexpr uint8_t kUnit49Family = 19;
constexpr uint8_t kUnit49 = 49;

// Longest model text kept.
constexpr size_t kModelTextMax = 24;
// Longest unit name kept.
constexpr size_t kNameMax = 16;

// Searches over the loaded bytes of the image, remembering where the last search stopped.
// Nothing past the last index is ever read.
class Searcher {
public:
    // Only positions 0 to lastIndex are read. A negative lastIndex makes every search miss and
    // every text empty.
    Searcher(const uint8_t* image, int64_t lastIndex) : image_(image), lastIndex_(lastIndex) {}

    // The first offset in [from, limit) where one of the tokens lies wholly inside the
    // loaded bytes and matches (the earlier token at equal offsets); -1 when none. `which`
    // gets the token's index.
    int64_t Find(std::span<const std::string_view> tokens, int64_t from, int64_t limit,
                 size_t* which = nullptr) {
        // A table of the tokens' first bytes lets the search skip, without any comparison, each
        // offset whose byte begins no token.
        std::array<bool, 256> first{};
        for (std::string_view t : tokens)
            first[static_cast<uint8_t>(t[0])] = true;
        // A negative start counts from 0.
        for (int64_t at = std::max<int64_t>(from, 0); at < limit; ++at) {
            if (at > lastIndex_)
                break;
            if (!first[image_[at]])
                continue;
            for (size_t i = 0; i < tokens.size(); ++i) {
                const std::string_view t = tokens[i];
                // The token must end at or before the last loaded byte. With lastIndex 100, an
                // 8-byte token may start at 93 (ending at 100) but not at 94.
                if (at + static_cast<int64_t>(t.size()) - 1 > lastIndex_ ||
                    std::memcmp(image_ + at, t.data(), t.size()))
                    continue;
                // `which` changes only on a match.
                if (which)
                    *which = i;
                position_ = at;
                return at;
            }
        }
        // After a miss the position is the end of the searched range, or its start when the range
        // is empty. Position() thus tells where the latest search stopped.
        position_ = std::max(from, limit);
        return -1;
    }
    int64_t Find(std::string_view token, int64_t from, int64_t limit) {
        return Find(std::span<const std::string_view>(&token, 1), from, limit);
    }
    int64_t Position() const { return position_; }

    // The image's bytes from `at` as text: up to `length`, ending at the last loaded byte
    // and cut at a zero byte.
    std::string Text(int64_t at, size_t length) const {
        // Outside the loaded bytes the text is empty.
        if (at < 0 || at > lastIndex_)
            return {};
        // For example, lastIndex 100, at 95 and length 12 leave 6 bytes.
        length = std::min<size_t>(length, static_cast<size_t>(lastIndex_ - at + 1));
        const char* text = reinterpret_cast<const char*>(image_ + at);
        // strnlen stops at the first zero byte within them.
        return std::string(text, strnlen(text, length));
    }

private:
    const uint8_t* image_;
    int64_t lastIndex_;
    int64_t position_ = 0;
};

// Gives the first-pass row of a second-pass token, so both passes set family and model text from
// the same row.
constexpr const ModelToken& ModelRow(std::string_view token) {
    for (const ModelToken& row : kModelTokens) {
        if (row.token == token)
            return row;
    }
    return kModelTokens[0];  // every second-pass token has its row
}

// The tokens of kModelTokens in their order, so the index Find reports in the first pass is also
// the row's index.
constexpr auto kFirstPassTokens = [] {
    std::array<std::string_view, std::size(kModelTokens)> tokens;
    for (size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = kModelTokens[i].token;
    return tokens;
}();

}  // namespace

int CFirmwareDownloader::IdentifyImage() {
    // Defaults first: every return, the early ones included, leaves these unknown texts and zero
    // codes unless a search below replaces them.
    modelText = "I don't know.";
    unitName = "I don't know.";
    mainVersion = "I don't know.";
    optionUnit = 0;
    aVersion = 0;
    bufferId = 0;
    unitCode = 0;
    slot = 0;
    slotByte = 0;
    // Without a full-size image there is nothing to search.
    if (image.size() != kFirmwareImageSize)
        return 0;

    const uint8_t* data = image.data();
    // Searches end at the last loaded byte and never pass the image's end.
    const int64_t last = std::min<int64_t>(lastIndex, kFirmwareImageSize - 1);
    Searcher search(data, last);
    // A token near the end whose model text would run past the loaded bytes still names
    // the model: the text ends at the last loaded byte.
    auto apply = [&](const ModelToken& row, int64_t at) {
        modelText = row.textBytes ? search.Text(at, row.textBytes) : std::string(row.modelText);
        modelText.resize(std::min(modelText.size(), kModelTextMax));
        return row.family;
    };

    size_t which = 0;
    // Offsets up to last - 10 are tried, and the row of the token found sets family and model
    // text.
    int64_t at = search.Find(kFirstPassTokens, 0, last - 9, &which);
    if (at < 0)
        return 0;
    uint8_t family = apply(kModelTokens[which], at);
    const Next next = kModelTokens[which].next;
    // Only an image that reaches 0x2000A, past the start of the main area, gets the second pass. A
    // token found there replaces the first pass's family and model text, so the main area's model
    // wins over the boot area's.
    if (next == Next::SecondPass && last >= 0x2000a) {
        at = search.Find(kSecondPassTokens, kMainArea, last - 9, &which);
        if (at >= 0)
            family = apply(ModelRow(kSecondPassTokens[which]), at);
    }
    // A family 3 image that also carries this full name becomes family 5, which has unit rows of
    // its own.
    if (family == 3 && search.Find("SCANNER QT-RR622", 0, last - 16) >= 0) {
        family = 5;
        modelText = "QT-RR622/QT-R3522";
    }
    // The plain "WTG 8355" text is refined by the first full name found anywhere: the first name
    // gives the shared text, the second the FDX text.
    if (family == 11 && modelText == "WTG 8355") {
        static constexpr std::string_view kFullNames[] = {"SCANNER 8355/8455", "SCANNER 8455FDX"};
        if (search.Find(kFullNames, 0, last - 17, &which) >= 0)
            modelText = which == 0 ? "WTG 8355/8455" : "WTG 8455FDX";
    }
    downloadArea = 5;
    // Where the latest search stopped: the last match, or the end of the range of a search that
    // missed. The code below uses it to judge whether the model token lay in the main area.
    const int64_t position = search.Position();
    // A load starts from an image of 0xFF bytes. A first byte still 0xFF means only the main area
    // was loaded (4); any other byte means a boot area too (5).
    const uint8_t areaByFirstByte = data[0] != 0xFF ? 5 : 4;

    // Unit, buffer id and download area.
    const SplitFamily* split = nullptr;
    for (const SplitFamily& s : kSplitFamilies) {
        if (s.family == family)
            split = &s;
    }
    // Unit 1's model name is the 9 bytes at the first of three prefixes found from offset 16414
    // on, read only when the image reaches that far.
    if (family == 1) {
        unitCode = 1;
        if (last - 10 > 16414) {
            static constexpr std::string_view kNames[] = {"QT-RR", "GL9W-", "JH-RR"};
            if ((at = search.Find(kNames, 16414, last - 8)) >= 0)
                modelText = search.Text(at, 9);
        }
    } else if (split || family == kUnit49Family) {
        unitCode = split ? split->unit : kUnit49;
        unitName = "MECHA-CONTROL";
        if (family == kUnit49Family) {
            // Unit 49 by extent: a last index up to 0x1FFFF is the boot area (3), up to 0xFFFFF
            // area 6, and beyond that area 7. For example, last 0x150000 gives 7.
            downloadArea = last <= 0x1FFFF ? 3 : last <= 0xFFFFF ? 6 : 7;
        } else if (position >= kMainArea) {
            downloadArea = areaByFirstByte;
        } else {
            // The token lay in the boot area, so only the boot area counts unless the family's
            // main token is also found in a loaded main area.
            downloadArea = 3;
            if (last - 8 >= 0x20001 && search.Find(split->mainToken, kMainArea, last - 8) >= 0)
                downloadArea = 5;
        }
    } else {
        // Families 12 and 13 take a provisional area from where the model token lay; it is settled
        // once the unit is known.
        if (family == 12 || family == 13)
            downloadArea = position < kMainArea ? 3 : 5;
        int64_t from = 11;
        // A family without unit rows skips the unit search. Its unitCode stays 0, which no
        // checksum row lists.
        bool hasRows = false;
        for (const UnitText& u : kUnitTexts)
            hasRows = hasRows || u.family == family;
        // Each "UNIT = " is tried in turn until one matches a row of the family.
        while (hasRows && (at = search.Find("UNIT = ", from, last - 20)) >= 0) {
            const std::string text = search.Text(at + 7, kUnitTextBytes);
            const UnitText* found = nullptr;
            for (const UnitText& u : kUnitTexts) {
                // Rows are tried in table order, and an empty text is a prefix of any text. An
                // "other" row therefore takes whatever the family's earlier rows did not.
                if (u.family == family && text.starts_with(u.text)) {
                    found = &u;
                    break;
                }
            }
            if (found) {
                unitCode = found->unit;
                bufferId = found->bufferId;
                optionUnit = found->optionUnit ? 1 : 0;
                // An "other" row names the unit after the first nameBytes bytes of the text found.
                // Every name is clipped to 16 characters.
                unitName = found->text.empty() ? text.substr(0, found->nameBytes)
                                               : std::string(found->text);
                unitName.resize(std::min(unitName.size(), kNameMax));
                break;
            }
            // An unknown text: the search goes on from the next offset.
            from = at + 1;
        }
        if (family == 12 || family == 13) {
            // In families 12 and 13, only units 24 and 29 have separate boot and main areas; every
            // other unit is downloaded whole (5). Units 24 and 29, when not boot only, take the
            // area by the first byte.
            if (unitCode != 24 && unitCode != 29) {
                downloadArea = 5;
            } else if (downloadArea != 3) {
                downloadArea = areaByFirstByte;
            }
        }
    }

    // Versions.
    static constexpr std::string_view kVersion = "VERSION = ";
    static constexpr std::string_view kSuffix = "SUFFIX = ";
    // Four bytes at `offset` past a "VERSION = " in [from, limit), or empty when there is none.
    auto version = [&](int64_t from, int64_t limit, size_t offset) -> std::string {
        int64_t found = search.Find(kVersion, from, limit);
        return found < 0 ? std::string() : search.Text(found + static_cast<int64_t>(offset), 4);
    };
    // A suffix extends a version that was found.
    auto addSuffix = [&](std::string& text, int64_t from, int64_t limit) {
        // Acts only when suffixes are enabled and a version was found. One character after "SUFFIX
        // = " is appended, so "V123" with suffix "A" becomes "V123-A".
        if (!suffixSearch || text.empty())
            return;
        int64_t found = search.Find(kSuffix, from, limit);
        if (found >= 0)
            text.append("-").append(search.Text(found + static_cast<int64_t>(kSuffix.size()), 1));
    };
    // Only the split branch sets a boot version, and the checksum rules test whether it is empty,
    // so it is cleared first.
    bootVersion.clear();
    // The same images that take split download areas above.
    const bool splitVersions =
        split || family == kUnit49Family ||
        ((family == 12 || family == 13) && (unitCode == 24 || unitCode == 29));
    if (family == 1) {
        if (std::string v = version(0x4000, last - 15, 11); !v.empty())
            mainVersion = v;
    } else if (splitVersions) {
        // The boot version is sought below the main area, the main version from the main area on.
        bootVersion = version(11, 0x1FFF2, kVersion.size());
        addSuffix(bootVersion, 11, 0x1FFF2);
        mainVersion = version(kMainArea, last - 14, kVersion.size());
        addSuffix(mainVersion, kMainArea, last - 14);
    } else if (std::string v = version(11, last - 14, kVersion.size()); !v.empty()) {
        mainVersion = v;
        addSuffix(mainVersion, 11, last - 14);
        // The version is not empty here, so its first character decides: 1 for 'A', else 0.
        if (family == 12 || family == 13)
            aVersion = mainVersion[0] == 'A' ? 1 : 0;
    }
    // A model found is enough for success; the unit and the versions may remain unknown.
    return 1;
}
