// Ids of the string-table texts that the scanner records and the scanner list show
// (resources/ombrelay/scanner.rc), and the plain "Complete" the dialogs show after a command.
#pragma once

inline constexpr unsigned kStrCountWithCaution = 2002;  // "%d (Caution %d)"
inline constexpr unsigned kStrMinutes = 2003;           // "%dmin."
inline constexpr unsigned kStrEnable = 2041;
inline constexpr unsigned kStrDisable = 2042;
inline constexpr unsigned kStringComplete = 3102;
inline constexpr unsigned kStrColorOption = 3198;
inline constexpr unsigned kStrResetCleanRoller = 3201;
inline constexpr unsigned kStrResetReplaceRoller = 3202;
inline constexpr unsigned kStrSetCounters = 3203;
inline constexpr unsigned kStrResetDoubleFeedRoller = 3232;
inline constexpr unsigned kStrResetPaperFeedRoller = 3233;
