// The vendor and product filters and the edition filter table.
#include <cstring>

#include "common/model_names.h"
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
constexpr InquiryPattern kInquiry0[] = {P(model_names::kVendorVordanix, model_names::kQtR1512C),
                                        P(model_names::kVendorVordanix, model_names::kQtR9542Cl),
                                        P(model_names::kVendorVordanix, model_names::kQtR9542Cw),
                                        P(model_names::kVendorVordanix, model_names::kQtR9562Cl),
                                        P(model_names::kVendorVordanix, model_names::kQtR9562Cw),
                                        P(model_names::kVendorVordanix, model_names::kQtR2522C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7532C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7535C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7592C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7542C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7594C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7534C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7572C)};

constexpr StiNamePattern kNames2[] = {N("Corra Wend + Tallis Imaging", "WTG")};
constexpr InquiryPattern kInquiry2[] = {P(model_names::kVendorWtG, model_names::kWtg7955U),
                                        P(model_names::kVendorWtG, model_names::kWtg7355),
                                        P(model_names::kVendorWtG, model_names::kWtg7955),
                                        P(model_names::kVendorWtG, model_names::kWtg8355),
                                        P(model_names::kVendorWtG, model_names::kWtg8455Fdx),
                                        P(model_names::kVendorWtG, model_names::kWtg8455),
                                        P(model_names::kVendorWtG, model_names::kWtg8375),
                                        P(model_names::kVendorWtG, model_names::kWtg8475)};

constexpr StiNamePattern kNames3[] = {N("Dapne", "DAPNE"), N("Dapne", "Dapne")};
constexpr InquiryPattern kInquiry3[] = {P(model_names::kVendorDapne, model_names::kLumifold142),
                                        P(model_names::kVendorDapne, model_names::kLumifold9100),
                                        P(model_names::kVendorDapne, model_names::kLumifold9105),
                                        P(model_names::kVendorDapne, model_names::kLumifold2992),
                                        P(model_names::kVendorDapne, model_names::kLumifold2945)};

constexpr StiNamePattern kNames4[] = {N("NORELLIA", "HK")};
// The service edition also lists the first model; the user edition starts at the second.
constexpr InquiryPattern kInquiry4[] = {P(model_names::kVendorNorellia, model_names::kHk3555),
                                        P(model_names::kVendorNorellia, model_names::kHk7255),
                                        P(model_names::kVendorNorellia, model_names::kHk7655)};

constexpr StiNamePattern kNames5[] = {N("Merro", "MERRO")};
constexpr InquiryPattern kInquiry5[] = {P(model_names::kVendorMerro, model_names::kMerro7955U),
                                        P(model_names::kVendorMerro, model_names::kMerro8375),
                                        P(model_names::kVendorMerro, model_names::kMerro8475)};

constexpr StiNamePattern kNames6[] = {N("Halbrest", "R6502"), N("Halbrest", "R6505"),
                                      N("Halbrest", "R955DC")};
constexpr InquiryPattern kInquiry6[] = {P(model_names::kVendorHalbrest, model_names::kR6502),
                                        P(model_names::kVendorHalbrest, model_names::kR6505),
                                        P(model_names::kVendorHalbrest, model_names::kR955Dc)};

constexpr StiNamePattern kNames1[] = {
    N("Tarvelion", "QT-R"),  N("Merro", "MERRO"),     N("Corra Wend + Tallis Imaging", "WTG"),
    N("Dapne", "DAPNE"),     N("Dapne", "Dapne"),     N("Halbrest", "R6502"),
    N("Halbrest", "R6505"),  N("Halbrest", "R955DC"), N("Halbrest", "YV-025"),
    N("Halbrest", "YV-025"), N("Halbrest", "YV-025"), N("NORELLIA", "HK")};
constexpr InquiryPattern kInquiry1[] = {P(model_names::kVendorZUL, model_names::kQtR3532),
                                        P(model_names::kVendorZUL, model_names::kQtR3592),
                                        P(model_names::kVendorVordanix, model_names::kQtR3534),
                                        P(model_names::kVendorVordanix, model_names::kQtR3594),
                                        P(model_names::kVendorVordanix, model_names::kQtR1542C),
                                        P(model_names::kVendorVordanix, model_names::kQtR1512C),
                                        P(model_names::kVendorVordanix, model_names::kQtR8542Cl),
                                        P(model_names::kVendorVordanix, model_names::kQtR8542Cw),
                                        P(model_names::kVendorVordanix, model_names::kQtR9542Cl),
                                        P(model_names::kVendorVordanix, model_names::kQtR9542Cw),
                                        P(model_names::kVendorVordanix, model_names::kQtR9562Cl),
                                        P(model_names::kVendorVordanix, model_names::kQtR9562Cw),
                                        P(model_names::kVendorVordanix, model_names::kQtR2522C),
                                        P(model_names::kVendorZUL, model_names::kQtR4522W),
                                        P(model_names::kVendorZUL, model_names::kQtR4592W),
                                        P(model_names::kVendorZUL, model_names::kQtR3522L),
                                        P(model_names::kVendorZUL, model_names::kQtR3542L),
                                        P(model_names::kVendorZUL, model_names::kQtR3522W),
                                        P(model_names::kVendorZUL, model_names::kQtR3522W),
                                        P(model_names::kVendorVordanix, model_names::kQtR1545C),
                                        P(model_names::kVendorWtG, model_names::kWtg7955U),
                                        P(model_names::kVendorWtG, model_names::kWtg7355),
                                        P(model_names::kVendorWtG, model_names::kWtg7955),
                                        P(model_names::kVendorWtG, model_names::kWtg8355),
                                        P(model_names::kVendorWtG, model_names::kWtg8455Fdx),
                                        P(model_names::kVendorWtG, model_names::kWtg8455),
                                        P(model_names::kVendorWtG, model_names::kWtg8375),
                                        P(model_names::kVendorWtG, model_names::kWtg8475),
                                        P(model_names::kVendorMerro, model_names::kMerro7955U),
                                        P(model_names::kVendorMerro, model_names::kMerro8375),
                                        P(model_names::kVendorMerro, model_names::kMerro8475),
                                        P(model_names::kVendorDapne, model_names::kLumifold142),
                                        P(model_names::kVendorDapne, model_names::kLumifold9100),
                                        P(model_names::kVendorDapne, model_names::kLumifold9105),
                                        P(model_names::kVendorDapne, model_names::kLumifold2992),
                                        P(model_names::kVendorDapne, model_names::kLumifold2945),
                                        P(model_names::kVendorHalbrest, model_names::kR6502),
                                        P(model_names::kVendorHalbrest, model_names::kR6505),
                                        P(model_names::kVendorHalbrest, model_names::kR955Dc),
                                        P(model_names::kVendorHalbrest, model_names::kYv025),
                                        P(model_names::kVendorHalbrest, model_names::kYv055),
                                        P(model_names::kVendorHalbrest, model_names::kYv005),
                                        P(model_names::kVendorVordanix, model_names::kQtR8752C),
                                        P(model_names::kVendorVordanix, model_names::kQtR8562),
                                        P(model_names::kVendorNorellia, model_names::kHk3555),
                                        P(model_names::kVendorNorellia, model_names::kHk7255),
                                        P(model_names::kVendorNorellia, model_names::kHk7655),
                                        P(model_names::kVendorVordanix, model_names::kQtR7532C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7535C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7592C),
                                        P(model_names::kVendorVordanix, model_names::kQtR3596C),
                                        P(model_names::kVendorVordanix, model_names::kQtR3536C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7542C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7594C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7534C),
                                        P(model_names::kVendorVordanix, model_names::kQtR7572C)};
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
