// The Windows Sockets texts and the mapping of system error codes to them.
#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>

#include "net/wsocketerrors.h"

// Known codes and 0 have fixed texts. Unknown or negative codes read as "Not a WinSock error".
TEST(WSocketErrors, DescriptionsAndSystemCodes) {
  EXPECT_EQ(WSocketErrorDesc(0), "No Error");
  EXPECT_EQ(WSocketErrorDesc(10061), "Connection refused");
  EXPECT_EQ(WSocketErrorDesc(10054), "Connection reset by peer");
  EXPECT_EQ(WSocketErrorDesc(11004), "No Data");
  EXPECT_EQ(WSocketErrorDesc(10072), "Not a WinSock error");
  EXPECT_EQ(WSocketErrorDesc(-1), "Not a WinSock error");

  // errno values map to their WinSock codes, with EPIPE folded into the reset code 10054. The two
  // getaddrinfo errors map to 11001 and 11002.
  const std::pair<int, int> errnos[] = {{ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {EPIPE, 10054},
                                        {EAGAIN, 10035},       {ETIMEDOUT, 10060},  {ENOTCONN, 10057},
                                        {EHOSTUNREACH, 10065}, {EADDRINUSE, 10048}};
  for (auto [err, code] : errnos) EXPECT_EQ(WSocketErrorFromErrno(err), code) << err;
  EXPECT_EQ(WSocketErrorFromGai(EAI_NONAME), 11001);
  EXPECT_EQ(WSocketErrorFromGai(EAI_AGAIN), 11002);
}
