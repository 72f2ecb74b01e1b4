// The date line of the reports and logs: the long local date and time, written the same
// in every report so that files from different machines compare line by line.
#pragma once

#include <string>

#include "platform/os/clock.h"
#include "platform/os/file.h"
#include "platform/os/text_file.h"

// "Monday, January 5, 2026, 09:00:00".
std::string LongDateTimeText(const os::LocalTime& time);

// "<< Date >>", the current local date and time, an empty line; 1 written, 0 failed.
int WriteReportDate(os::TextFileWriter& file);
// The same at the current position of a file written as it goes (CR LF line ends).
int WriteReportDate(os::File& file);
