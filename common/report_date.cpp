#include "common/report_date.h"

#include "platform/os/format.h"

namespace {

constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

}  // namespace

std::string LongDateTimeText(const os::LocalTime& time) {
    const char* day = time.dayOfWeek >= 0 && time.dayOfWeek < 7 ? kDays[time.dayOfWeek] : "";
    const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "";
    return os::Format("%s, %s %d, %d, %02d:%02d:%02d", day, month, time.day, time.year, time.hour,
                      time.minute, time.second);
}

int WriteReportDate(os::TextFileWriter& file) {
    file.Printf("<< Date >>\n%s\n\n", LongDateTimeText(os::GetLocalTime()).c_str());
    return 1;
}
