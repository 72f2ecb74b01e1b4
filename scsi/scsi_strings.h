// String-table ids of the texts the request layer shows besides the sense messages.
#pragma once

inline constexpr unsigned kIdsPleaseSetPaper = 5010;
inline constexpr unsigned kIdsNoPaper = 5075;
inline constexpr unsigned kIdsCommunicationError = 5076;
inline constexpr unsigned kIdsNoTargetDevice = 5077;
inline constexpr unsigned kIdsRequestFailed = 5097;     // "... Error code=%x"
inline constexpr unsigned kIdsScannerErrorCode = 5115;  // "(%x,%x%x)"
inline constexpr unsigned kIdsScannerInUse = 5117;
inline constexpr unsigned kIdsFlatbedCommunicationError = 5147;
