/*
 * Builds an English long date-and-time line from a local time and writes it as the dated header of
 * a report, either through a text writer or straight into an open file after turning line ends
 * into CR LF.
 */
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
    // A weekday outside 0 to 6 or a month outside 1 to 12 leaves its name empty instead of reading
    // past the table, but the numbers are still printed.
    const char* day = time.dayOfWeek >= 0 && time.dayOfWeek < 7 ? kDays[time.dayOfWeek] : "";
    const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "";
    return os::Format("%s, %s %d, %d, %02d:%02d:%02d", day, month, time.day, time.year, time.hour,
                      time.minute, time.second);
}

namespace {

std::string ReportDateText() {
    return os::Format("<< Date >>\n%s\n\n", LongDateTimeText(os::GetLocalTime()).c_str());
}

}  // namespace

int WriteReportDate(os::TextFileWriter& file) {
    file.Write(ReportDateText());
    return 1;
}

int WriteReportDate(os::File& file) {
    const std::string text = os::ToCrLf(ReportDateText());
    // Returns 0 when the raw write fails, unlike the text-writer form, which always reports 1.
    return file.Write(text.data(), text.size()) ? 1 : 0;
}
