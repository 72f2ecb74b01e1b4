/*
 * Builds the four model error tables and the flatbed table as constant arrays, each row mapping a
 * status code to a label and to message and remedy string ids. Shared runs of rows are defined
 * once and concatenated by JoinRows in each table's own order, and each of tables 1 to 4 ends with
 * kEndRow. ChooseErrorTable picks a table number from the model code and product id, GetErrorTable
 * turns that number into the row array, and FindErrorRow scans the array for a code.
 */
#include <array>
#include <cstring>

#include "common/table_join.h"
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

using Row = ErrorTableEntry;
// Each group's size is part of its type, so a joined table's length is the sum of its parts, as in
// Table12's 59 rows.
template <size_t N>
using Rows = std::array<Row, N>;

// Runs of rows that several tables share are written once; each table is joined from them
// in its own row order.
constexpr Row kEndRow = {kErrorTableEnd, "F", kBlank, kBlank};

// Codes that mean no error share the no-error message and the blank remedy, with an empty label.
constexpr Row NoError(uint8_t code) {
    return {code, "", kNoError, kBlank};
}
// Copies only the three characters of the label, not its terminator; every system error points to
// the consult remedy.
constexpr Row SystemError(uint8_t code, const char (&label)[4]) {
    return {code, {label[0], label[1], label[2]}, kSystemError, kConsult};
}

// U11 to U17, codes 17 to 23, with the table's jam texts.
constexpr Rows<7> Jams(uint32_t message, uint32_t remedy) {
    // Each table passes its own jam texts: tables 1 and 2 use kJam, table 3 kJamOrDouble and table
    // 4 kJamShort.
    return {{{17, "U11", message, remedy},
             {18, "U12", message, remedy},
             {19, "U13", message, remedy},
             {20, "U14", message, remedy},
             {21, "U15", message, remedy},
             {22, "U16", message, remedy},
             {23, "U17", message, remedy}}};
}

constexpr Rows<3> kStapleRows = {{{29, "U24", kStapleSkew, kOpenDoorRemove},
                                  {30, "U25", kStapleDouble, kOpenDoorRemove},
                                  {31, "U26", kStapleBent, kOpenDoorRemove}}};
// Table 4 leaves this run out and lists its own door rows, with codes 32, 33, 34 and 36.
constexpr Rows<3> kDoorRows = {{{32, "U30", kDoorOpen, kCloseDoor},
                                {34, "U32", kDoorOpen, kCloseDoor},
                                {36, "U34", kDoorOpen, kCloseDoor}}};

// System errors F40 to F69; table 4 has neither F42 nor F68 and F69, table 3 no F42.
constexpr Rows<2> kF40F41 = {SystemError(48, "F40"), SystemError(49, "F41")};
constexpr Rows<1> kF42 = {SystemError(50, "F42")};
constexpr Rows<11> kF50ToF63 = {
    SystemError(64, "F50"), SystemError(65, "F51"), SystemError(66, "F52"), SystemError(67, "F53"),
    SystemError(68, "F54"), SystemError(69, "F55"), SystemError(70, "F56"), SystemError(80, "F60"),
    SystemError(81, "F61"), SystemError(82, "F62"), SystemError(83, "F63")};
constexpr Rows<2> kF68F69 = {SystemError(84, "F68"), SystemError(85, "F69")};

// System errors F17 to F38, codes 135 to 156, in the pieces the tables leave out.
constexpr Rows<2> kF17F18 = {SystemError(135, "F17"), SystemError(136, "F18")};
constexpr Rows<1> kF19 = {SystemError(137, "F19")};
constexpr Rows<11> kF20ToF30 = {
    SystemError(138, "F20"), SystemError(139, "F21"), SystemError(140, "F22"),
    SystemError(141, "F23"), SystemError(142, "F24"), SystemError(143, "F25"),
    SystemError(144, "F26"), SystemError(145, "F27"), SystemError(146, "F28"),
    SystemError(147, "F29"), SystemError(148, "F30")};
constexpr Rows<4> kF31ToF34 = {SystemError(149, "F31"), SystemError(150, "F32"),
                               SystemError(151, "F33"), SystemError(152, "F34")};
constexpr Rows<1> kF35 = {SystemError(153, "F35")};
constexpr Rows<3> kF36ToF38 = {SystemError(154, "F36"), SystemError(155, "F37"),
                               SystemError(156, "F38")};

// Tables 1 and 2 also treat code 8 as no error; tables 3 and 4 do not.
constexpr Rows<5> kNoErrorRows12 = {NoError(0), NoError(10), NoError(11), NoError(8), NoError(16)};
constexpr Rows<4> kNoErrorRows34 = {NoError(0), NoError(10), NoError(11), NoError(16)};

// Tables 1 and 2 differ in U23's message and in their last system errors.
constexpr Rows<59> Table12(uint32_t doubleFeed) {
    // The 59 rows are 5 no-error, 7 jam, 3 paper, 3 staple, 3 door and 38 system-error rows; only
    // U23's message varies between the two tables.
    return JoinRows(kNoErrorRows12, Jams(kJam, kOpenDoorRemove),
                    Rows<3>{{{24, "U18", kRemains, kOpenDoorRemove},
                             {25, "U20", kSkew, kOpenDoorRemove},
                             {28, "U23", doubleFeed, kOpenDoorRemove}}},
                    kStapleRows, kDoorRows, kF40F41, kF42, kF50ToF63, kF68F69, kF17F18, kF19,
                    kF20ToF30, kF31ToF34, kF35, kF36ToF38);
}

// Table 1 ends with F80, F81, F90 and F71; table 2 instead adds F39 before them and has no F71.
constexpr auto kTable1 = JoinRows(
    Table12(kDoubleFeed), Rows<5>{{SystemError(96, "F80"), SystemError(97, "F81"),
                                   SystemError(158, "F90"), SystemError(159, "F71"), kEndRow}});

constexpr auto kTable2 = JoinRows(
    Table12(kMultifeed), Rows<5>{{SystemError(157, "F39"), SystemError(96, "F80"),
                                  SystemError(97, "F81"), SystemError(158, "F90"), kEndRow}});

// Table 3 has no staple rows, lacks F42, F19 and F35, and uses one jam-or-double message for the
// jams and for U23.
constexpr auto kTable3 = JoinRows(kNoErrorRows34, Jams(kJamOrDouble, kOpenDoorRemove),
                                  Rows<3>{{{24, "U18", kRemains, kOpenDoorRemove},
                                           {25, "U20", kSkew, kOpenDoorRemove},
                                           {28, "U23", kJamOrDouble, kOpenDoorRemove}}},
                                  kDoorRows, kF40F41, kF50ToF63, kF68F69, kF17F18, kF20ToF30,
                                  kF31ToF34, kF36ToF38, Rows<2>{{SystemError(96, "F80"), kEndRow}});

// Table 4 uses the short messages with the remove-paper remedy and has no staple rows. Its system
// errors start with F17, it lacks F19 to F30, F35, F42, F68 and F69, and F70 appears in no other
// table.
constexpr auto kTable4 =
    JoinRows(kNoErrorRows34, Jams(kJamShort, kRemovePaper),
             Rows<7>{{{24, "U18", kRemainsShort, kRemovePaper},
                      {25, "U20", kSkewShort, kRemovePaper},
                      {28, "U23", kDoubleShort, kRemovePaper},
                      {32, "U30", kDoorOpen, kCloseDoor},
                      {33, "U32", kDoorOpen, kCloseDoor},
                      {34, "U34", kDoorOpen, kCloseDoor},
                      {36, "U35", kDoorOpen, kCloseDoor}}},
             kF17F18, kF31ToF34, kF36ToF38, kF40F41, kF50ToF63,
             Rows<3>{{SystemError(71, "F70"), SystemError(96, "F80"), kEndRow}});

// A flatbed code that no row names reads as a flatbed system error.
const ErrorTableEntry kFlatbedTable[] = {
    {0, "", kNoError, kBlank},
    {177, "U90", kFlatbedNoStart, kUnlock},
    {179, "U91", kFlatbedNoStart, kUnlock},
    {172, "F11", kFlatbedSystem, kConsult},
    {173, "F12", kFlatbedSystem, kConsult},
    {4, "F21", kFlatbedSystem, kConsult},
    {10, "F51", kFlatbedSystem, kConsult},
    {176, "F52", kFlatbedSystem, kConsult},
    {7, "F61", kFlatbedSystem, kConsult},
    {156, "F62", kFlatbedSystem, kConsult},
    {157, "F63", kFlatbedSystem, kConsult},
    {175, "F64", kFlatbedSystem, kConsult},
    {178, "F65", kFlatbedSystem, kConsult},
    {180, "F66", kFlatbedSystem, kConsult},
    {183, "F67", kFlatbedSystem, kConsult},
    {0xFF, "F", kFlatbedSystem, kConsult},
};

}  // namespace

// The tables have static storage, so the returned pointer stays valid for the program's life; any
// number other than 1 to 5 gives null.
const ErrorTableEntry* GetErrorTable(int table) {
    switch (table) {
        case 1:
            return kTable1.data();
        case 2:
            return kTable2.data();
        case 3:
            return kTable3.data();
        case 4:
            return kTable4.data();
        case 5:
            return kFlatbedTable;
        default:
            return nullptr;
    }
}

// The sets are tried in the order 4, 2, 3, so a model code in more than one set gets the first
// match; productId must be non-null, and only its first 13 characters are compared.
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
    // Every other model code and product falls back to table 1.
    return 1;
}

// A linear scan from the first row, so the table must end with a kErrorTableEnd row, as tables 1
// to 4 do through kEndRow. When no code matches it returns that end row, so the caller always gets
// a row and never null.
const ErrorTableEntry* FindErrorRow(const ErrorTableEntry* table, uint8_t code) {
    const ErrorTableEntry* row = table;
    for (; row->code != kErrorTableEnd; ++row) {
        if (row->code == code)
            return row;
    }
    return row;
}
