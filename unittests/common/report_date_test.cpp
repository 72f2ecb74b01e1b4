/*
 * Checks the long date-and-time text for two fixed times, then writes the date section under a
 * virtual clock to a fresh temporary file and compares its raw bytes, CR LF line ends included.
 */
#include "common/report_date.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

TEST(ReportDate, LongFormAndTheDateSectionInCrLf) {
    EXPECT_EQ(LongDateTimeText({2026, 1, 5, 1, 9, 0, 0, 0}), "Monday, January 5, 2026, 09:00:00");
    EXPECT_EQ(LongDateTimeText({2025, 12, 31, 3, 23, 59, 7, 0}),
              "Wednesday, December 31, 2025, 23:59:07");

    // Under this clock the section must show the same text as the first case above.
    os::ScopedVirtualClock clock;
    char path[] = "/tmp/ombrelay-date-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    os::TextFileWriter file(path);
    EXPECT_EQ(WriteReportDate(file), 1);
    ASSERT_TRUE(file.Close());
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "<< Date >>\r\nMonday, January 5, 2026, 09:00:00\r\n\r\n");
    std::remove(path);
}
