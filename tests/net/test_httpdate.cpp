/*
 * Checks that RFC1123Date turns a day count from 30 Dec 1899, whose fraction is the time of day,
 * into an HTTP date, rounding to the nearest second.
 */
#include <QDate>
#include <gtest/gtest.h>

#include "net/httpdate.h"

namespace {

// Counts whole days from 30 Dec 1899 and adds the time as a fraction of 86400 seconds, so noon on
// 1 Jan 2000 gives 36526.5.
double DayCount(int y, int mo, int d, int h, int mi, int s) {
  return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + mi * 60 + s) / 86400.0;
}

}  // namespace

TEST(HttpDate, IfModifiedSinceForm) {
  EXPECT_EQ(RFC1123Date(DayCount(1994, 11, 6, 8, 49, 37)), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(RFC1123Date(0), "Sat, 30 Dec 1899 00:00:00 GMT");
  EXPECT_EQ(RFC1123Date(DayCount(2024, 2, 29, 23, 59, 59)), "Thu, 29 Feb 2024 23:59:59 GMT");
  EXPECT_EQ(RFC1123Date(DayCount(2000, 1, 1, 0, 0, 0) - 1e-9), "Sat, 01 Jan 2000 00:00:00 GMT")
      << "a value a hair below midnight rounds to it";
}
