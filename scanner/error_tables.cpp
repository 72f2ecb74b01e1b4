#include <cstring>

#include "scanner/model_table.h"
#include "scanner/scanner_status.h"

namespace {

// Message and remedy string ids.
constexpr uint32_t kNoError = 5073, kBlank = 5114, kJam = 5120, kJamOrDouble = 5125,
                   kRemains = 5126, kSkew = 5128, kDoubleFeed = 5028, kMultifeed = 5137,
                   kStapleSkew = 5138, kStapleDouble = 5139, kStapleBent = 5140, kDoorOpen = 5021,
                   kSystemError = 5031, kJamShort = 5056, kRemainsShort = 5091, kSkewShort = 5105,
                   kDoubleShort = 5027, kFlatbedNoStart = 5144, kFlatbedSystem = 5146,
                   kOpenDoorRemove = 5121, kCloseDoor = 5004, kConsult = 5005, kRemovePaper = 5009,
                   kUnlock = 5145;

#define ROW(code, label, msg, rem) \
    { code, label, msg, rem }
#define END ROW(0xFF, "F", kBlank, kBlank)

const ErrorTableEntry kTable1[] = {
    ROW(0, "", kNoError, kBlank),
    ROW(10, "", kNoError, kBlank),
    ROW(11, "", kNoError, kBlank),
    ROW(8, "", kNoError, kBlank),
    ROW(16, "", kNoError, kBlank),
    ROW(17, "U11", kJam, kOpenDoorRemove),
    ROW(18, "U12", kJam, kOpenDoorRemove),
    ROW(19, "U13", kJam, kOpenDoorRemove),
    ROW(20, "U14", kJam, kOpenDoorRemove),
    ROW(21, "U15", kJam, kOpenDoorRemove),
    ROW(22, "U16", kJam, kOpenDoorRemove),
    ROW(23, "U17", kJam, kOpenDoorRemove),
    ROW(24, "U18", kRemains, kOpenDoorRemove),
    ROW(25, "U20", kSkew, kOpenDoorRemove),
    ROW(28, "U23", kDoubleFeed, kOpenDoorRemove),
    ROW(29, "U24", kStapleSkew, kOpenDoorRemove),
    ROW(30, "U25", kStapleDouble, kOpenDoorRemove),
    ROW(31, "U26", kStapleBent, kOpenDoorRemove),
    ROW(32, "U30", kDoorOpen, kCloseDoor),
    ROW(34, "U32", kDoorOpen, kCloseDoor),
    ROW(36, "U34", kDoorOpen, kCloseDoor),
    ROW(48, "F40", kSystemError, kConsult),
    ROW(49, "F41", kSystemError, kConsult),
    ROW(50, "F42", kSystemError, kConsult),
    ROW(64, "F50", kSystemError, kConsult),
    ROW(65, "F51", kSystemError, kConsult),
    ROW(66, "F52", kSystemError, kConsult),
    ROW(67, "F53", kSystemError, kConsult),
    ROW(68, "F54", kSystemError, kConsult),
    ROW(69, "F55", kSystemError, kConsult),
    ROW(70, "F56", kSystemError, kConsult),
    ROW(80, "F60", kSystemError, kConsult),
    ROW(81, "F61", kSystemError, kConsult),
    ROW(82, "F62", kSystemError, kConsult),
    ROW(83, "F63", kSystemError, kConsult),
    ROW(84, "F68", kSystemError, kConsult),
    ROW(85, "F69", kSystemError, kConsult),
    ROW(135, "F17", kSystemError, kConsult),
    ROW(136, "F18", kSystemError, kConsult),
    ROW(137, "F19", kSystemError, kConsult),
    ROW(138, "F20", kSystemError, kConsult),
    ROW(139, "F21", kSystemError, kConsult),
    ROW(140, "F22", kSystemError, kConsult),
    ROW(141, "F23", kSystemError, kConsult),
    ROW(142, "F24", kSystemError, kConsult),
    ROW(143, "F25", kSystemError, kConsult),
    ROW(144, "F26", kSystemError, kConsult),
    ROW(145, "F27", kSystemError, kConsult),
    ROW(146, "F28", kSystemError, kConsult),
    ROW(147, "F29", kSystemError, kConsult),
    ROW(148, "F30", kSystemError, kConsult),
    ROW(149, "F31", kSystemError, kConsult),
    ROW(150, "F32", kSystemError, kConsult),
    ROW(151, "F33", kSystemError, kConsult),
    ROW(152, "F34", kSystemError, kConsult),
    ROW(153, "F35", kSystemError, kConsult),
    ROW(154, "F36", kSystemError, kConsult),
    ROW(155, "F37", kSystemError, kConsult),
    ROW(156, "F38", kSystemError, kConsult),
    ROW(96, "F80", kSystemError, kConsult),
    ROW(97, "F81", kSystemError, kConsult),
    ROW(158, "F90", kSystemError, kConsult),
    ROW(159, "F71", kSystemError, kConsult),
    END,
};

const ErrorTableEntry kTable2[] = {
    ROW(0, "", kNoError, kBlank),
    ROW(10, "", kNoError, kBlank),
    ROW(11, "", kNoError, kBlank),
    ROW(8, "", kNoError, kBlank),
    ROW(16, "", kNoError, kBlank),
    ROW(17, "U11", kJam, kOpenDoorRemove),
    ROW(18, "U12", kJam, kOpenDoorRemove),
    ROW(19, "U13", kJam, kOpenDoorRemove),
    ROW(20, "U14", kJam, kOpenDoorRemove),
    ROW(21, "U15", kJam, kOpenDoorRemove),
    ROW(22, "U16", kJam, kOpenDoorRemove),
    ROW(23, "U17", kJam, kOpenDoorRemove),
    ROW(24, "U18", kRemains, kOpenDoorRemove),
    ROW(25, "U20", kSkew, kOpenDoorRemove),
    ROW(28, "U23", kMultifeed, kOpenDoorRemove),
    ROW(29, "U24", kStapleSkew, kOpenDoorRemove),
    ROW(30, "U25", kStapleDouble, kOpenDoorRemove),
    ROW(31, "U26", kStapleBent, kOpenDoorRemove),
    ROW(32, "U30", kDoorOpen, kCloseDoor),
    ROW(34, "U32", kDoorOpen, kCloseDoor),
    ROW(36, "U34", kDoorOpen, kCloseDoor),
    ROW(48, "F40", kSystemError, kConsult),
    ROW(49, "F41", kSystemError, kConsult),
    ROW(50, "F42", kSystemError, kConsult),
    ROW(64, "F50", kSystemError, kConsult),
    ROW(65, "F51", kSystemError, kConsult),
    ROW(66, "F52", kSystemError, kConsult),
    ROW(67, "F53", kSystemError, kConsult),
    ROW(68, "F54", kSystemError, kConsult),
    ROW(69, "F55", kSystemError, kConsult),
    ROW(70, "F56", kSystemError, kConsult),
    ROW(80, "F60", kSystemError, kConsult),
    ROW(81, "F61", kSystemError, kConsult),
    ROW(82, "F62", kSystemError, kConsult),
    ROW(83, "F63", kSystemError, kConsult),
    ROW(84, "F68", kSystemError, kConsult),
    ROW(85, "F69", kSystemError, kConsult),
    ROW(135, "F17", kSystemError, kConsult),
    ROW(136, "F18", kSystemError, kConsult),
    ROW(137, "F19", kSystemError, kConsult),
    ROW(138, "F20", kSystemError, kConsult),
    ROW(139, "F21", kSystemError, kConsult),
    ROW(140, "F22", kSystemError, kConsult),
    ROW(141, "F23", kSystemError, kConsult),
    ROW(142, "F24", kSystemError, kConsult),
    ROW(143, "F25", kSystemError, kConsult),
    ROW(144, "F26", kSystemError, kConsult),
    ROW(145, "F27", kSystemError, kConsult),
    ROW(146, "F28", kSystemError, kConsult),
    ROW(147, "F29", kSystemError, kConsult),
    ROW(148, "F30", kSystemError, kConsult),
    ROW(149, "F31", kSystemError, kConsult),
    ROW(150, "F32", kSystemError, kConsult),
    ROW(151, "F33", kSystemError, kConsult),
    ROW(152, "F34", kSystemError, kConsult),
    ROW(153, "F35", kSystemError, kConsult),
    ROW(154, "F36", kSystemError, kConsult),
    ROW(155, "F37", kSystemError, kConsult),
    ROW(156, "F38", kSystemError, kConsult),
    ROW(157, "F39", kSystemError, kConsult),
    ROW(96, "F80", kSystemError, kConsult),
    ROW(97, "F81", kSystemError, kConsult),
    ROW(158, "F90", kSystemError, kConsult),
    END,
};

const ErrorTableEntry kTable3[] = {
    ROW(0, "", kNoError, kBlank),
    ROW(10, "", kNoError, kBlank),
    ROW(11, "", kNoError, kBlank),
    ROW(16, "", kNoError, kBlank),
    ROW(17, "U11", kJamOrDouble, kOpenDoorRemove),
    ROW(18, "U12", kJamOrDouble, kOpenDoorRemove),
    ROW(19, "U13", kJamOrDouble, kOpenDoorRemove),
    ROW(20, "U14", kJamOrDouble, kOpenDoorRemove),
    ROW(21, "U15", kJamOrDouble, kOpenDoorRemove),
    ROW(22, "U16", kJamOrDouble, kOpenDoorRemove),
    ROW(23, "U17", kJamOrDouble, kOpenDoorRemove),
    ROW(24, "U18", kRemains, kOpenDoorRemove),
    ROW(25, "U20", kSkew, kOpenDoorRemove),
    ROW(28, "U23", kJamOrDouble, kOpenDoorRemove),
    ROW(32, "U30", kDoorOpen, kCloseDoor),
    ROW(34, "U32", kDoorOpen, kCloseDoor),
    ROW(36, "U34", kDoorOpen, kCloseDoor),
    ROW(48, "F40", kSystemError, kConsult),
    ROW(49, "F41", kSystemError, kConsult),
    ROW(64, "F50", kSystemError, kConsult),
    ROW(65, "F51", kSystemError, kConsult),
    ROW(66, "F52", kSystemError, kConsult),
    ROW(67, "F53", kSystemError, kConsult),
    ROW(68, "F54", kSystemError, kConsult),
    ROW(69, "F55", kSystemError, kConsult),
    ROW(70, "F56", kSystemError, kConsult),
    ROW(80, "F60", kSystemError, kConsult),
    ROW(81, "F61", kSystemError, kConsult),
    ROW(82, "F62", kSystemError, kConsult),
    ROW(83, "F63", kSystemError, kConsult),
    ROW(84, "F68", kSystemError, kConsult),
    ROW(85, "F69", kSystemError, kConsult),
    ROW(135, "F17", kSystemError, kConsult),
    ROW(136, "F18", kSystemError, kConsult),
    ROW(138, "F20", kSystemError, kConsult),
    ROW(139, "F21", kSystemError, kConsult),
    ROW(140, "F22", kSystemError, kConsult),
    ROW(141, "F23", kSystemError, kConsult),
    ROW(142, "F24", kSystemError, kConsult),
    ROW(143, "F25", kSystemError, kConsult),
    ROW(144, "F26", kSystemError, kConsult),
    ROW(145, "F27", kSystemError, kConsult),
    ROW(146, "F28", kSystemError, kConsult),
    ROW(147, "F29", kSystemError, kConsult),
    ROW(148, "F30", kSystemError, kConsult),
    ROW(149, "F31", kSystemError, kConsult),
    ROW(150, "F32", kSystemError, kConsult),
    ROW(151, "F33", kSystemError, kConsult),
    ROW(152, "F34", kSystemError, kConsult),
    ROW(154, "F36", kSystemError, kConsult),
    ROW(155, "F37", kSystemError, kConsult),
    ROW(156, "F38", kSystemError, kConsult),
    ROW(96, "F80", kSystemError, kConsult),
    END,
};

const ErrorTableEntry kTable4[] = {
    ROW(0, "", kNoError, kBlank),
    ROW(10, "", kNoError, kBlank),
    ROW(11, "", kNoError, kBlank),
    ROW(16, "", kNoError, kBlank),
    ROW(17, "U11", kJamShort, kRemovePaper),
    ROW(18, "U12", kJamShort, kRemovePaper),
    ROW(19, "U13", kJamShort, kRemovePaper),
    ROW(20, "U14", kJamShort, kRemovePaper),
    ROW(21, "U15", kJamShort, kRemovePaper),
    ROW(22, "U16", kJamShort, kRemovePaper),
    ROW(23, "U17", kJamShort, kRemovePaper),
    ROW(24, "U18", kRemainsShort, kRemovePaper),
    ROW(25, "U20", kSkewShort, kRemovePaper),
    ROW(28, "U23", kDoubleShort, kRemovePaper),
    ROW(32, "U30", kDoorOpen, kCloseDoor),
    ROW(33, "U32", kDoorOpen, kCloseDoor),
    ROW(34, "U34", kDoorOpen, kCloseDoor),
    ROW(36, "U35", kDoorOpen, kCloseDoor),
    ROW(135, "F17", kSystemError, kConsult),
    ROW(136, "F18", kSystemError, kConsult),
    ROW(149, "F31", kSystemError, kConsult),
    ROW(150, "F32", kSystemError, kConsult),
    ROW(151, "F33", kSystemError, kConsult),
    ROW(152, "F34", kSystemError, kConsult),
    ROW(154, "F36", kSystemError, kConsult),
    ROW(155, "F37", kSystemError, kConsult),
    ROW(156, "F38", kSystemError, kConsult),
    ROW(48, "F40", kSystemError, kConsult),
    ROW(49, "F41", kSystemError, kConsult),
    ROW(64, "F50", kSystemError, kConsult),
    ROW(65, "F51", kSystemError, kConsult),
    ROW(66, "F52", kSystemError, kConsult),
    ROW(67, "F53", kSystemError, kConsult),
    ROW(68, "F54", kSystemError, kConsult),
    ROW(69, "F55", kSystemError, kConsult),
    ROW(70, "F56", kSystemError, kConsult),
    ROW(80, "F60", kSystemError, kConsult),
    ROW(81, "F61", kSystemError, kConsult),
    ROW(82, "F62", kSystemError, kConsult),
    ROW(83, "F63", kSystemError, kConsult),
    ROW(71, "F70", kSystemError, kConsult),
    ROW(96, "F80", kSystemError, kConsult),
    END,
};

// A flatbed code that no row names reads as a flatbed system error.
const ErrorTableEntry kFlatbedTable[] = {
    ROW(0, "", kNoError, kBlank),
    ROW(177, "U90", kFlatbedNoStart, kUnlock),
    ROW(179, "U91", kFlatbedNoStart, kUnlock),
    ROW(172, "F11", kFlatbedSystem, kConsult),
    ROW(173, "F12", kFlatbedSystem, kConsult),
    ROW(4, "F21", kFlatbedSystem, kConsult),
    ROW(10, "F51", kFlatbedSystem, kConsult),
    ROW(176, "F52", kFlatbedSystem, kConsult),
    ROW(7, "F61", kFlatbedSystem, kConsult),
    ROW(156, "F62", kFlatbedSystem, kConsult),
    ROW(157, "F63", kFlatbedSystem, kConsult),
    ROW(175, "F64", kFlatbedSystem, kConsult),
    ROW(178, "F65", kFlatbedSystem, kConsult),
    ROW(180, "F66", kFlatbedSystem, kConsult),
    ROW(183, "F67", kFlatbedSystem, kConsult),
    ROW(0xFF, "F", kFlatbedSystem, kConsult),
};

#undef ROW
#undef END

}  // namespace

const ErrorTableEntry* GetErrorTable(int table) {
    switch (table) {
        case 1:
            return kTable1;
        case 2:
            return kTable2;
        case 3:
            return kTable3;
        case 4:
            return kTable4;
        case 5:
            return kFlatbedTable;
        default:
            return nullptr;
    }
}

int ChooseErrorTable(uint8_t modelCode, const char* productId) {
    if (InSet(kErrorTable4, modelCode))
        return 4;
    if (InSet(kErrorTable2, modelCode))
        return 2;
    if (InSet(kErrorTable3, modelCode))
        return 3;
    // Partner products that share their model code with the maker's models.
    if (std::strncmp(productId, "Lumifold 2992", 13) == 0 ||
        std::strncmp(productId, "Lumifold 2945", 13) == 0)
        return 2;
    return 1;
}

const ErrorTableEntry* FindErrorRow(const ErrorTableEntry* table, uint8_t code) {
    const ErrorTableEntry* row = table;
    for (; row->code != kErrorTableEnd; ++row) {
        if (row->code == code)
            return row;
    }
    return row;
}
