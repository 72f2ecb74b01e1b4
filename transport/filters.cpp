// The vendor and product filters and the edition filter table.
#include <array>
#include <cstring>

#include "common/model_names.h"
#include "common/table_join.h"
#include "transport/transport.h"

namespace {

// Copies a text into a fixed field, cut to leave its terminating zero.
template <size_t N>
constexpr void CopyText(char (&field)[N], const char* text) {
    // Copies at most N-1 characters; P and N zero the whole field first, so the rest and the last
    // byte stay zero. With N = 8, "ABCDEFGHIJ" becomes "ABCDEFG" and a zero.
    for (size_t i = 0; text[i] != '\0' && i < N - 1; ++i) {
        field[i] = text[i];
    }
}

constexpr InquiryPattern P(const char* vendor, const char* product) {
    InquiryPattern p{};
    // Vendor and product go into fields of InquiryPattern's own sizes, with no checking beyond the
    // cut.
    CopyText(p.vendor, vendor);
    CopyText(p.product, product);
    return p;
}

constexpr StiNamePattern N(const char* vendor, const char* device) {
    StiNamePattern p{};
    CopyText(p.vendorDescription, vendor);
    CopyText(p.deviceDescription, device);
    return p;
}

namespace M = model_names;

template <size_t K>
using Inquiries = std::array<InquiryPattern, K>;
template <size_t K>
using Names = std::array<StiNamePattern, K>;

// Runs of product rows that several editions list; edition 1 lists them all.
constexpr Inquiries<5> kVordanix95 = {
    P(M::kVendorVordanix, M::kQtR9542Cl), P(M::kVendorVordanix, M::kQtR9542Cw),
    P(M::kVendorVordanix, M::kQtR9562Cl), P(M::kVendorVordanix, M::kQtR9562Cw),
    P(M::kVendorVordanix, M::kQtR2522C)};
// Shared between edition 0's table and the general table kInquiry1.
constexpr Inquiries<3> kVordanix753 = {P(M::kVendorVordanix, M::kQtR7532C),
                                       P(M::kVendorVordanix, M::kQtR7535C),
                                       P(M::kVendorVordanix, M::kQtR7592C)};
constexpr Inquiries<4> kVordanix754 = {
    P(M::kVendorVordanix, M::kQtR7542C), P(M::kVendorVordanix, M::kQtR7594C),
    P(M::kVendorVordanix, M::kQtR7534C), P(M::kVendorVordanix, M::kQtR7572C)};

constexpr Names<1> kNames0 = {N("Tarvelion", "QT-R")};
// One leading row and then the three shared runs: 1 + 5 + 3 + 4 = 13 rows.
constexpr auto kInquiry0 = JoinRows(Inquiries<1>{P(M::kVendorVordanix, M::kQtR1512C)}, kVordanix95,
                                    kVordanix753, kVordanix754);

constexpr Names<1> kNames2 = {N("Corra Wend + Tallis Imaging", "WTG")};
constexpr Inquiries<8> kInquiry2 = {
    P(M::kVendorWtG, M::kWtg7955U), P(M::kVendorWtG, M::kWtg7355),    P(M::kVendorWtG, M::kWtg7955),
    P(M::kVendorWtG, M::kWtg8355),  P(M::kVendorWtG, M::kWtg8455Fdx), P(M::kVendorWtG, M::kWtg8455),
    P(M::kVendorWtG, M::kWtg8375),  P(M::kVendorWtG, M::kWtg8475)};

// The two rows differ only in case, because ShorterAgrees compares bytes exactly.
constexpr Names<2> kNames3 = {N("Dapne", "DAPNE"), N("Dapne", "Dapne")};
constexpr Inquiries<5> kInquiry3 = {
    P(M::kVendorDapne, M::kLumifold142), P(M::kVendorDapne, M::kLumifold9100),
    P(M::kVendorDapne, M::kLumifold9105), P(M::kVendorDapne, M::kLumifold2992),
    P(M::kVendorDapne, M::kLumifold2945)};

constexpr Names<1> kNames4 = {N("NORELLIA", "HK")};
// The service edition also lists the first model; the user edition starts at the second.
constexpr Inquiries<3> kInquiry4 = {P(M::kVendorNorellia, M::kHk3555),
                                    P(M::kVendorNorellia, M::kHk7255),
                                    P(M::kVendorNorellia, M::kHk7655)};

constexpr Names<1> kNames5 = {N("Merro", "MERRO")};
constexpr Inquiries<3> kInquiry5 = {P(M::kVendorMerro, M::kMerro7955U),
                                    P(M::kVendorMerro, M::kMerro8375),
                                    P(M::kVendorMerro, M::kMerro8475)};

constexpr Names<3> kNames6 = {N("Halbrest", "R6502"), N("Halbrest", "R6505"),
                              N("Halbrest", "R955DC")};
constexpr Inquiries<3> kInquiry6 = {P(M::kVendorHalbrest, M::kR6502),
                                    P(M::kVendorHalbrest, M::kR6505),
                                    P(M::kVendorHalbrest, M::kR955Dc)};

// All editions' names in one table for edition 1 and unknown editions: 1 + 1 + 1 + 2 + 3 + 3 + 1 =
// 12 rows.
constexpr auto kNames1 = JoinRows(
    kNames0, kNames5, kNames2, kNames3, kNames6,
    Names<3>{N("Halbrest", "YV-025"), N("Halbrest", "YV-025"), N("Halbrest", "YV-025")}, kNames4);
// Also lists every row of kInquiry4, including its first model, whatever the service flag is.
constexpr auto kInquiry1 = JoinRows(
    Inquiries<8>{P(M::kVendorZUL, M::kQtR3532), P(M::kVendorZUL, M::kQtR3592),
                 P(M::kVendorVordanix, M::kQtR3534), P(M::kVendorVordanix, M::kQtR3594),
                 P(M::kVendorVordanix, M::kQtR1542C), P(M::kVendorVordanix, M::kQtR1512C),
                 P(M::kVendorVordanix, M::kQtR8542Cl), P(M::kVendorVordanix, M::kQtR8542Cw)},
    kVordanix95,
    Inquiries<7>{P(M::kVendorZUL, M::kQtR4522W), P(M::kVendorZUL, M::kQtR4592W),
                 P(M::kVendorZUL, M::kQtR3522L), P(M::kVendorZUL, M::kQtR3542L),
                 P(M::kVendorZUL, M::kQtR3522W), P(M::kVendorZUL, M::kQtR3522W),
                 P(M::kVendorVordanix, M::kQtR1545C)},
    kInquiry2, kInquiry5, kInquiry3, kInquiry6,
    Inquiries<5>{P(M::kVendorHalbrest, M::kYv025), P(M::kVendorHalbrest, M::kYv055),
                 P(M::kVendorHalbrest, M::kYv005), P(M::kVendorVordanix, M::kQtR8752C),
                 P(M::kVendorVordanix, M::kQtR8562)},
    kInquiry4, kVordanix753,
    Inquiries<2>{P(M::kVendorVordanix, M::kQtR3596C), P(M::kVendorVordanix, M::kQtR3536C)},
    kVordanix754);
// 8 + 5 + 7 + 8 + 3 + 5 + 3 + 5 + 3 + 3 + 2 + 4 = 56; this assertion catches a run that is changed
// without its count.
static_assert(std::size(kInquiry1) == 56);

bool PrefixMatches(const char* pattern, size_t patternSize, const uint8_t* field,
                   size_t fieldSize) {
    // The pattern ends at its first zero or at its field size; an empty pattern matches any field.
    for (size_t i = 0; i < patternSize && pattern[i] != '\0'; ++i) {
        // A pattern character beyond the inquiry field can never match.
        if (i >= fieldSize) {
            return false;
        }
        const auto c = static_cast<uint8_t>(pattern[i]);
        // A pattern byte of 0xFF matches any field byte; any other byte must be equal. For
        // example, "QT" matches the product field "QT-R1512C" followed by spaces.
        if (c != 0xFF && c != field[i]) {
            return false;
        }
    }
    return true;
}

// Agreement up to the end of the shorter string, each cut to `limit` characters.
bool ShorterAgrees(const char* a, const char* b, size_t limit) {
    // Either string may be empty, which always agrees: "Dapne" agrees with "Dapne Imaging", but
    // not with "DAPNE".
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
    // Edition 1 and any unlisted edition number fall through to the combined tables.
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
    // Vendor sits at byte 8 (8 bytes) and product at byte 16 (16 bytes) of the standard INQUIRY
    // data, so `inquiry` must hold at least 32 bytes.
    return PrefixMatches(pattern.vendor, sizeof(pattern.vendor), inquiry + 8, 8) &&
           PrefixMatches(pattern.product, sizeof(pattern.product), inquiry + 16, 16);
}

bool StiNamePatternMatches(const StiNamePattern& pattern, const char* vendorDescription,
                           const char* deviceDescription) {
    // The limits 32 and 64 match the lengths EnumerateStiScanners cuts the descriptions to.
    return ShorterAgrees(pattern.vendorDescription, vendorDescription, 32) &&
           ShorterAgrees(pattern.deviceDescription, deviceDescription, 64);
}
