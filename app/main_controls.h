// Control ids of the main dialog (resource 102) that its code names.
#pragma once

// Status area.
inline constexpr unsigned IDC_ERROR_CODE_LABEL = 1318;
inline constexpr unsigned IDC_UNIT_FIELD = 1075;
inline constexpr unsigned IDC_UNIT_SEPARATOR = 1317;
inline constexpr unsigned IDC_ERROR_LABEL = 1034;
inline constexpr unsigned IDC_ERROR_NUMBER = 1040;
inline constexpr unsigned IDC_STATUS_TEXT = 1160;

// Groups.
inline constexpr unsigned IDC_INFO_GROUP = 1151;
inline constexpr unsigned IDC_CONDITION_GROUP = 1000;
inline constexpr unsigned IDC_COUNTER_GROUP = 1153;
inline constexpr unsigned IDC_TEST_GROUP = 1001;
inline constexpr unsigned IDC_ADJUST_GROUP = 1004;

// Buttons named outside the layout tables.
inline constexpr unsigned IDC_SLEEP_MODE = 1007;
inline constexpr unsigned IDC_CLEAN_IMPRINTER = 1066;
inline constexpr unsigned IDC_FLATBED_TEST = 1003;
inline constexpr unsigned IDC_INDIVIDUAL_SETTING = 1063;
inline constexpr unsigned IDC_INIT_SHIPPING = 1024;
inline constexpr unsigned IDC_ADJUST_SCAN_POSITION = 1005;
inline constexpr unsigned IDC_DOWNLOAD_LATEST = 1078;
inline constexpr unsigned IDC_SAVE_LOG = 1079;
inline constexpr unsigned IDC_HELP = 1150;
inline constexpr unsigned IDC_ABOUT = 1158;
inline constexpr unsigned IDC_SELECT_SCANNER = 1014;
inline constexpr unsigned IDC_SAVE_INFO = 1008;
inline constexpr unsigned IDC_CLOSE = 2;

// Information values and labels that the fill names one by one.
inline constexpr unsigned IDC_MODEL_LABEL = 1152;
inline constexpr unsigned IDC_MODEL_VALUE = 1012;
inline constexpr unsigned IDC_FIRMWARE_LABEL = 1116;
inline constexpr unsigned IDC_FIRMWARE_VALUE = 1017;
