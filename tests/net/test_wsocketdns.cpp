// The socket's look-ups: literal addresses answer inside the call, names on a
// worker thread whose answer must never reach a cancelled or dead socket.
#include <QList>
#include <gtest/gtest.h>

#include "net/wsocket.h"
#include "support/netservers.h"

using namespace rvtest;

namespace {

std::string Text(const std::exception& e) { return e.what(); }

}  // namespace

// A dotted address reports inside DnsLookup with the same text as its result. A name reports later
// through the event loop.
TEST(WSocketDns, DottedAnswersInsideTheCallNamesLater) {
  TWSocket s;
  QList<int> done;
  s.OnDnsLookupDone = [&](TWSocket*, int error) { done << error; };
  s.DnsLookup("127.0.0.1");
  EXPECT_EQ(done, QList<int>({0}));
  EXPECT_EQ(s.DnsResult(), "127.0.0.1");

  done.clear();
  s.DnsLookup("localhost");
  EXPECT_TRUE(done.isEmpty()) << "a name is looked up on a worker thread";
  ASSERT_TRUE(PumpUntil([&] { return !done.isEmpty(); }));
  EXPECT_EQ(done, QList<int>({0}));
  EXPECT_EQ(s.DnsResult(), "127.0.0.1");
  EXPECT_TRUE(s.DnsResultList().contains("127.0.0.1"));

  // A name in the invalid domain reports 11001, the code EAI_NONAME maps to, and leaves DnsResult
  // empty.
  done.clear();
  s.DnsLookup("camera.invalid");
  ASSERT_TRUE(PumpUntil([&] { return !done.isEmpty(); }));
  EXPECT_EQ(done, QList<int>({11001}));
  EXPECT_TRUE(s.DnsResult().isEmpty());

  // After CancelDnsLookup, no report arrives during the 300 ms pump even though the lookup itself
  // may finish.
  done.clear();
  s.DnsLookup("localhost");
  s.CancelDnsLookup();
  PumpFor(300);
  EXPECT_TRUE(done.isEmpty()) << "a cancelled look-up never reports";
}

// An empty name throws when OnError is unset. With OnError set, OnDnsLookupDone receives 10022
// instead.
TEST(WSocketDns, EmptyNameRaisesOrReportsInvalidArgument) {
  TWSocket s;
  try {
    s.DnsLookup("");
    ADD_FAILURE();
  } catch (const ESocketException& e) {
    EXPECT_EQ(Text(e), "DNS lookup: invalid host name.");
  }
  QList<int> done;
  s.OnError = [](TWSocket*) {};
  s.OnDnsLookupDone = [&](TWSocket*, int error) { done << error; };
  s.DnsLookup("");
  EXPECT_EQ(done, QList<int>({10022}));
}

// The worker's answer must not reach the deleted socket. The 300 ms pump gives a late answer time
// to arrive, and the flag shows it was dropped.
TEST(WSocketDns, DestroyedWhileLookingUp) {
  auto* s = new TWSocket;
  bool called = false;
  s->OnDnsLookupDone = [&](TWSocket*, int) { called = true; };
  s->DnsLookup("localhost");
  delete s;
  PumpFor(300);
  EXPECT_FALSE(called);
}
