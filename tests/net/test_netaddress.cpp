// Address text in and out, and the look-ups that must never reach the network.
#include <QStringList>
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "net/netaddress.h"
#include "net/wsocketerrors.h"

// Each accepted text must set the address family and print back without brackets. It must then
// take port 8080, with SetSockAddressPort returning the size of the matching sockaddr type. A
// bracketed IPv4 literal is taken as IPv4. A lone closing bracket, a host name, an octet above 255
// and empty text are all refused.
TEST(NetAddress, LiteralsRoundTripAndOthersLeaveTheAddressAlone) {
  struct Case {
    const char* text;
    int family;  // 0: not an address
    const char* shown;
  } cases[] = {
      {"127.0.0.2", AF_INET, "127.0.0.2"},
      {"::1", AF_INET6, "::1"},
      {"[2001:db8::1]", AF_INET6, "2001:db8::1"},
      {"[127.0.0.1]", AF_INET, "127.0.0.1"},
      {"2001:db8::1]", 0, nullptr},
      {"localhost", 0, nullptr},
      {"256.1.1.1", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    sockaddr_storage ss{};
    // No accepted text produces AF_UNIX, so finding it unchanged after a refusal shows
    // ParseSockAddress wrote nothing.
    ss.ss_family = AF_UNIX;  // shows whether a refused text touched it
    EXPECT_EQ(ParseSockAddress(c.text, ss), c.family != 0) << c.text;
    if (c.family == 0) {
      EXPECT_EQ(ss.ss_family, AF_UNIX) << c.text;
      continue;
    }
    EXPECT_EQ(ss.ss_family, c.family) << c.text;
    EXPECT_EQ(SockAddressText(reinterpret_cast<sockaddr*>(&ss)), c.shown);
    const socklen_t len = SetSockAddressPort(ss, 8080);
    EXPECT_EQ(len, c.family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)) << c.text;
    EXPECT_EQ(SockAddressPort(ss), 8080) << c.text;
  }
}

// kMaxPortNumber is an inclusive bound: 65535 passes even with surrounding spaces. One above it, a
// sign, empty text, trailing letters and hex notation are all refused.
TEST(NetAddress, NumbersAreBoundedAndDottedAddressesOnlyIPv4) {
  int value = -1;
  EXPECT_TRUE(ParseBoundedNumber(" 65535 ", kMaxPortNumber, value));
  EXPECT_EQ(value, 65535);
  for (const char* bad : {"65536", "-1", "", "80x", "0x50"})
    EXPECT_FALSE(ParseBoundedNumber(bad, kMaxPortNumber, value)) << bad;
  EXPECT_EQ(value, 65535) << "a refused number leaves the value alone";

  quint32 addr = 0;
  EXPECT_TRUE(ParseDottedAddress("10.1.2.3", addr));
  EXPECT_EQ(DottedAddressText(addr), "10.1.2.3");
  EXPECT_FALSE(ParseDottedAddress("::1", addr));
  // MakeIPv4SockAddr stores the quint32 from ParseDottedAddress as it is in sin_addr and the port
  // in network byte order, hence the ntohs.
  const sockaddr_in sa = MakeIPv4SockAddr(addr, 554);
  EXPECT_EQ(ntohs(sa.sin_port), 554);
  EXPECT_EQ(sa.sin_addr.s_addr, addr);
}

// Names in the reserved "invalid" domain, in any letter case and with or without a trailing dot,
// return WSAHOST_NOT_FOUND and leave the list empty.
TEST(NetAddress, ReservedInvalidNamesFailWithoutALookUp) {
  for (const char* name : {"invalid", "camera.invalid", "CAMERA.INVALID.", "a.b.invalid"}) {
    QStringList found;
    EXPECT_EQ(ResolveHostAddresses(name, found, true), WSAHOST_NOT_FOUND) << name;
    EXPECT_TRUE(found.isEmpty()) << name;
  }
  QStringList found;
  ASSERT_EQ(ResolveHostAddresses("localhost", found, false), 0);
  EXPECT_TRUE(found.contains("127.0.0.1"));
  EXPECT_EQ(found.removeDuplicates(), 0) << "each address once";
  for (const QString& a : found) EXPECT_FALSE(a.contains(':')) << "IPv4 only unless asked";
}
