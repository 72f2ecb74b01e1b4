/*
 * Decides which images a connected scanner takes and how long it writes afterwards. A product id
 * maps to a group through the longest matching prefix in the group table. GateAccepts then applies
 * that group's rule to the image's unit, model text, main version, product id and imprinter
 * presence. PostTransferWaitSeconds looks the unit up in a wait table, with a default for units
 * not listed.
 */
#include "firmware/transfer_groups.h"

#include <algorithm>
#include <initializer_list>

namespace firmware {
namespace {

struct GroupPrefix {
    std::string_view prefix;
    int group;
};

// Some prefixes extend others: an id beginning "WTG 8455FDX" matches both 15 and 16 and gets 16.
constexpr GroupPrefix kGroups[] = {
    {"QT-RR052", 7},     {"QT-RR622", 7},  {"QT-R3532", 8},  {"QT-R3534", 8},      {"QT-R3536", 8},
    {"QT-R3592", 8},     {"QT-R3594", 8},  {"QT-R3596", 8},  {"WTG 7355", 8},      {"WTG 7955", 8},
    {"QT-R8542", 9},     {"HK-7255", 9},   {"QT-R850", 11},  {"QT-R856", 12},      {"QT-R875", 13},
    {"HK-3555", 13},     {"QT-R7532", 14}, {"QT-R7535", 14}, {"WTG 8355", 15},     {"WTG 8455", 15},
    {"WTG 8455FDX", 16}, {"QT-R9542", 17}, {"QT-R9562", 17}, {"Lumifold 142", 18}, {"QT-R1512", 19},
    {"QT-R1544", 20},    {"WTG 8375", 21}, {"WTG 8475", 21},
};

struct UnitWait {
    std::initializer_list<uint8_t> units;
    int seconds;
};

// Each unit appears in at most one row, so row order does not change the result; an unlisted unit
// such as 10 gets kOtherWait.
const UnitWait kWaits[] = {
    {{2}, 11},
    {{3}, 350},
    {{4}, 130},
    {{5, 7}, 16},
    {{6, 8, 9, 18}, 240},
    {{15}, 150},
    {{19, 36, 37, 38, 39}, 30},
    {{20, 22, 24, 25, 28, 29, 30, 34}, 110},
    {{33}, 120},
    {{49, 50, 51}, 200},
};
constexpr int kOtherWait = 50;

bool OneOf(uint8_t unit, std::initializer_list<uint8_t> units) {
    return std::ranges::find(units, unit) != units.end();
}

// Units 19 and 38 are refused for the exact combined model text or for the three product prefixes.
// Beyond that, 38 passes, while 19 still fails for the four older prefixes. Units 36 and 37 pass
// only on their listed prefixes.
bool Group8Accepts(const GateQuery& q) {
    const std::string_view product = q.productId;
    switch (q.unit) {
        case 19:
        case 38:
            if (q.modelText == "WTG 7355/7955" ||
                StartsWithAny(product, {"QT-R3536", "QT-R3596", "WTG 7955U"}))
                return false;
            return q.unit == 38 ||
                   !StartsWithAny(product, {"QT-R3534", "QT-R3594", "WTG 7355", "WTG 7955"});
        case 36:
            return StartsWithAny(product, {"QT-R3596", "WTG 7955U"});
        case 37:
            return StartsWithAny(product, {"QT-R3536", "QT-R3596", "WTG 7955U"});
        default:
            // Unit 39 included: every one of its images names "WTG 7955U", which the row refuses.
            return false;
    }
}

}  // namespace

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::ranges::any_of(prefixes, [&](std::string_view p) { return text.starts_with(p); });
}

int TransferGroup(std::string_view productId) {
    const GroupPrefix* best = nullptr;
    for (const GroupPrefix& row : kGroups) {
        // The strict > keeps the first row when two prefixes have equal length; an id that matches
        // no row gives 0.
        if (productId.starts_with(row.prefix) && (!best || row.prefix.size() > best->prefix.size()))
            best = &row;
    }
    return best ? best->group : 0;
}

// Group 0 and unlisted groups such as 10 refuse every image.
bool GateAccepts(const GateQuery& q) {
    switch (q.group) {
        case 7:
            return OneOf(q.unit, {3, 9, 14, 15}) || (q.unit == 18 && q.imprinterPresent);
        case 8:
            return Group8Accepts(q);
        case 9:
            return q.unit == 20 &&
                   !(q.modelText.starts_with("HK-7255") && q.productId.starts_with("QT-R8542"));
        case 11:
        case 12:
        case 13:
            // In groups 11 to 13, units 24 and 25 always pass, 29 and 30 pass unless the model and
            // product pair is excluded, and 28 and 33 need an imprinter.
            if (OneOf(q.unit, {24, 25}))
                return true;
            if (OneOf(q.unit, {29, 30}))
                return !(q.modelText.starts_with("HK-3555") &&
                         StartsWithAny(q.productId, {"QT-R8752", "QT-R8562"}));
            return OneOf(q.unit, {28, 33}) && q.imprinterPresent;
        case 14:
            return q.unit == 34;
        case 15:
            // The model text is compared whole here; the T.30 main version applies only to the
            // single-model text.
            return q.unit == 22 && (q.modelText == "WTG 8355/8455" ||
                                    (q.modelText == "WTG 8355" && q.mainVersion == "T.30"));
        case 16:
            return q.unit == 22 && q.modelText == "WTG 8455FDX";
        case 17:
            return q.unit == 49;
        case 18:
            // The image family of the model: unit 22 naming it.
            return q.unit == 22 && q.modelText == "Lumifold 142";
        case 19:
        case 20:
            return OneOf(q.unit, {50, 51}) && q.modelText != "WTG 8375/8475";
        case 21:
            return q.unit == 51;
        default:
            return false;
    }
}

int PostTransferWaitSeconds(uint8_t unit) {
    for (const UnitWait& row : kWaits) {
        if (OneOf(unit, row.units))
            return row.seconds;
    }
    return kOtherWait;
}

}  // namespace firmware
