// The vendor and product filters and the edition filter table.
#include <cstring>

#include "transport/transport.h"

namespace {

constexpr InquiryPattern P(const char* vendor, const char* product) {
    InquiryPattern p{};
    for (size_t i = 0; vendor[i] != '\0' && i < sizeof(p.vendor) - 1; ++i) {
        p.vendor[i] = vendor[i];
    }
    for (size_t i = 0; product[i] != '\0' && i < sizeof(p.product) - 1; ++i) {
        p.product[i] = product[i];
    }
    return p;
}

constexpr StiNamePattern N(const char* vendor, const char* device) {
    StiNamePattern p{};
    for (size_t i = 0; vendor[i] != '\0' && i < sizeof(p.vendorDescription) - 1; ++i) {
        p.vendorDescription[i] = vendor[i];
    }
    for (size_t i = 0; device[i] != '\0' && i < sizeof(p.deviceDescription) - 1; ++i) {
        p.deviceDescription[i] = device[i];
    }
    return p;
}

constexpr StiNamePattern kNames0[] = {N("Tarvelion", "QT-R")};
constexpr InquiryPattern kInquiry0[] = {
    P("VORDANIX", "QT-R1512C"),  P("VORDANIX", "QT-R9542CL"), P("VORDANIX", "QT-R9542CW"),
    P("VORDANIX", "QT-R9562CL"), P("VORDANIX", "QT-R9562CW"), P("VORDANIX", "QT-R2522C"),
    P("VORDANIX", "QT-R7532C"),  P("VORDANIX", "QT-R7535C"),  P("VORDANIX", "QT-R7592C"),
    P("VORDANIX", "QT-R7542C"),  P("VORDANIX", "QT-R7594C"),  P("VORDANIX", "QT-R7534C"),
    P("VORDANIX", "QT-R7572C")};

constexpr StiNamePattern kNames2[] = {N("Corra Wend + Tallis Imaging", "WTG")};
constexpr InquiryPattern kInquiry2[] = {
    P("WT+G", "WTG 7955U"),   P("WT+G", "WTG 7355"), P("WT+G", "WTG 7955"), P("WT+G", "WTG 8355"),
    P("WT+G", "WTG 8455FDX"), P("WT+G", "WTG 8455"), P("WT+G", "WTG 8375"), P("WT+G", "WTG 8475")};

constexpr StiNamePattern kNames3[] = {N("Dapne", "DAPNE"), N("Dapne", "Dapne")};
constexpr InquiryPattern kInquiry3[] = {P("Dapne", "Lumifold 142"), P("Dapne", "Lumifold 9100"),
                                        P("Dapne", "Lumifold 9105"), P("Dapne", "Lumifold 2992"),
                                        P("Dapne", "Lumifold 2945")};

constexpr StiNamePattern kNames4[] = {N("NORELLIA", "HK")};
// The service edition also lists the first model; the user edition starts at the second.
constexpr InquiryPattern kInquiry4[] = {P("NORELLIA", "HK-3555"), P("NORELLIA", "HK-7255"),
                                        P("NORELLIA", "HK-7655")};

constexpr StiNamePattern kNames5[] = {N("Merro", "MERRO")};
constexpr InquiryPattern kInquiry5[] = {P("MERRO", "MERRO 7955U"), P("MERRO", "MERRO 8375"),
                                        P("MERRO", "MERRO 8475")};

constexpr StiNamePattern kNames6[] = {N("Halbrest", "R6502"), N("Halbrest", "R6505"),
                                      N("Halbrest", "R955DC")};
constexpr InquiryPattern kInquiry6[] = {P("Halbrest", "R6502"), P("Halbrest", "R6505"),
                                        P("Halbrest", "R955DC")};

constexpr StiNamePattern kNames1[] = {
    N("Tarvelion", "QT-R"),  N("Merro", "MERRO"),     N("Corra Wend + Tallis Imaging", "WTG"),
    N("Dapne", "DAPNE"),     N("Dapne", "Dapne"),     N("Halbrest", "R6502"),
    N("Halbrest", "R6505"),  N("Halbrest", "R955DC"), N("Halbrest", "YV-025"),
    N("Halbrest", "YV-025"), N("Halbrest", "YV-025"), N("NORELLIA", "HK")};
constexpr InquiryPattern kInquiry1[] = {
    P("Z.U.L.", "QT-R3532"),     P("Z.U.L.", "QT-R3592"),     P("VORDANIX", "QT-R3534"),
    P("VORDANIX", "QT-R3594"),   P("VORDANIX", "QT-R1542C"),  P("VORDANIX", "QT-R1512C"),
    P("VORDANIX", "QT-R8542CL"), P("VORDANIX", "QT-R8542CW"), P("VORDANIX", "QT-R9542CL"),
    P("VORDANIX", "QT-R9542CW"), P("VORDANIX", "QT-R9562CL"), P("VORDANIX", "QT-R9562CW"),
    P("VORDANIX", "QT-R2522C"),  P("Z.U.L.", "QT-R4522W"),    P("Z.U.L.", "QT-R4592W"),
    P("Z.U.L.", "QT-R3522L"),    P("Z.U.L.", "QT-R3542L"),    P("Z.U.L.", "QT-R3522W"),
    P("Z.U.L.", "QT-R3522W"),    P("VORDANIX", "QT-R1545C"),  P("WT+G", "WTG 7955U"),
    P("WT+G", "WTG 7355"),       P("WT+G", "WTG 7955"),       P("WT+G", "WTG 8355"),
    P("WT+G", "WTG 8455FDX"),    P("WT+G", "WTG 8455"),       P("WT+G", "WTG 8375"),
    P("WT+G", "WTG 8475"),       P("MERRO", "MERRO 7955U"),   P("MERRO", "MERRO 8375"),
    P("MERRO", "MERRO 8475"),    P("Dapne", "Lumifold 142"),  P("Dapne", "Lumifold 9100"),
    P("Dapne", "Lumifold 9105"), P("Dapne", "Lumifold 2992"), P("Dapne", "Lumifold 2945"),
    P("Halbrest", "R6502"),      P("Halbrest", "R6505"),      P("Halbrest", "R955DC"),
    P("Halbrest", "YV-025"),     P("Halbrest", "YV-055"),     P("Halbrest", "YV-005"),
    P("VORDANIX", "QT-R8752C"),  P("VORDANIX", "QT-R8562"),   P("NORELLIA", "HK-3555"),
    P("NORELLIA", "HK-7255"),    P("NORELLIA", "HK-7655"),    P("VORDANIX", "QT-R7532C"),
    P("VORDANIX", "QT-R7535C"),  P("VORDANIX", "QT-R7592C"),  P("VORDANIX", "QT-R3596C"),
    P("VORDANIX", "QT-R3536C"),  P("VORDANIX", "QT-R7542C"),  P("VORDANIX", "QT-R7594C"),
    P("VORDANIX", "QT-R7534C"),  P("VORDANIX", "QT-R7572C")};
static_assert(std::size(kInquiry1) == 56);

bool PrefixMatches(const char* pattern, size_t patternSize, const uint8_t* field,
                   size_t fieldSize) {
    for (size_t i = 0; i < patternSize && pattern[i] != '\0'; ++i) {
        if (i >= fieldSize) {
            return false;
        }
        const auto c = static_cast<uint8_t>(pattern[i]);
        if (c != 0xFF && c != field[i]) {
            return false;
        }
    }
    return true;
}

// Agreement up to the end of the shorter string, each cut to `limit` characters.
bool ShorterAgrees(const char* a, const char* b, size_t limit) {
    for (size_t i = 0; i < limit; ++i) {
        if (a[i] == '\0' || b[i] == '\0') {
            return true;
        }
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

EditionFilters GetEditionFilters(int edition, bool serviceFlag) {
    switch (edition) {
        case 0:
            return {kNames0, kInquiry0};
        case 2:
            return {kNames2, kInquiry2};
        case 3:
            return {kNames3, kInquiry3};
        case 4:
            return {kNames4, serviceFlag ? std::span<const InquiryPattern>(kInquiry4)
                                         : std::span<const InquiryPattern>(kInquiry4).subspan(1)};
        case 5:
            return {kNames5, kInquiry5};
        case 6:
            return {kNames6, kInquiry6};
        default:
            return {kNames1, kInquiry1};
    }
}

bool InquiryPatternMatches(const InquiryPattern& pattern, const uint8_t* inquiry) {
    return PrefixMatches(pattern.vendor, sizeof(pattern.vendor), inquiry + 8, 8) &&
           PrefixMatches(pattern.product, sizeof(pattern.product), inquiry + 16, 16);
}

bool StiNamePatternMatches(const StiNamePattern& pattern, const char* vendorDescription,
                           const char* deviceDescription) {
    return ShorterAgrees(pattern.vendorDescription, vendorDescription, 32) &&
           ShorterAgrees(pattern.deviceDescription, deviceDescription, 64);
}
