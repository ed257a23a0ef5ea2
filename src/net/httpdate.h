#pragma once

#include <QString>

// "If-Modified-Since" form of a date-time (days since 30 December 1899),
// "Sun, 06 Nov 1994 08:49:37 GMT"; milliseconds round to the nearest second.
QString RFC1123Date(double dateTime);
