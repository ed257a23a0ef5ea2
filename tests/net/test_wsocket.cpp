// The asynchronous socket against real loopback peers: its own listening side,
// the scriptable server, and plain failures (refused, reset, unknown names).
#include <QStringList>
#include <gtest/gtest.h>

#include "net/wsocket.h"
#include "support/netservers.h"

using namespace rvtest;

namespace {

// Copies e.what() into a std::string so EXPECT_EQ compares text rather than pointers.
std::string Text(const std::exception& e) { return e.what(); }

// Records the events of a socket as short words, in order.
struct EventLog {
  // Each event is recorded with its error code, such as "connected(10061)", in arrival order.
  QStringList events;
  QByteArray received;
  void Attach(TWSocket& s) {
    // Reads at most 4096 bytes per event, so a large transfer arrives over many data events.
    s.OnDataAvailable = [this](TWSocket* sock, int error) {
      char buf[4096];
      int n = sock->Receive(buf, sizeof buf);
      if (n > 0) received.append(buf, n);
      events << QStringLiteral("data(%1)").arg(error);
    };
    s.OnSessionConnected = [this](TWSocket*, int error) { events << QStringLiteral("connected(%1)").arg(error); };
    s.OnSessionClosed = [this](TWSocket*, int error) { events << QStringLiteral("closed(%1)").arg(error); };
    s.OnDataSent = [this](TWSocket*, int error) { events << QStringLiteral("sent(%1)").arg(error); };
  }
  // Matches by prefix, so "sent" counts every "sent(n)" whatever the code.
  int count(const QString& prefix) const {
    return int(std::count_if(events.begin(), events.end(), [&](const QString& e) { return e.startsWith(prefix); }));
  }
};

}  // namespace

// Setters convert at once. A service name is accepted as a port and kept as given. An unknown
// service, a port above 65535, an unresolvable name or an unknown protocol each throws
// ESocketException with a message naming the setter.
TEST(WSocketProperties, ConvertAtOnceAndReportFailures) {
  TWSocket s;
  s.SetPort("http");
  s.SetAddr("127.0.0.1");
  s.SetProto("udp");
  EXPECT_EQ(s.Port(), "http");
  struct Bad {
    std::function<void()> set;
    std::string text;
  } bad[] = {
      {[&] { s.SetPort("no-such-service"); }, "SetPort: Cannot convert port 'no-such-service'"},
      {[&] { s.SetPort("70000"); }, "SetPort: Cannot convert port '70000'"},
      {[&] { s.SetAddr("no-such-host.invalid"); }, "SetAddr: Cannot convert host address 'no-such-host.invalid'"},
      {[&] { s.SetProto("bogus"); }, "SetProto: Cannot convert protocol 'bogus'"},
  };
  for (const Bad& b : bad) {
    try {
      b.set();
      ADD_FAILURE() << "no error for " << b.text;
    } catch (const ESocketException& e) {
      EXPECT_EQ(Text(e), b.text);
    }
  }
  // With an OnError handler the failure goes there instead of raising.
  int errors = 0;
  s.OnError = [&](TWSocket*) { ++errors; };
  s.SetPort("no-such-service");
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(s.LastErrorMessage(), "SetPort: Cannot convert port 'no-such-service'");
}

// Connect checks the port before the address, reports each failure through OnError, and stays
// closed.
TEST(WSocketConnect, ChecksInOrder) {
  TWSocket s;
  QStringList texts;
  s.OnError = [&](TWSocket* sock) { texts << sock->LastErrorMessage(); };
  s.Connect();
  s.SetPort("80");
  s.Connect();
  EXPECT_EQ(texts, QStringList({"Connect: No Port Specified", "Connect: No IP Address Specified"}));
  EXPECT_EQ(s.State(), wsClosed);
}

// A refused connection is reported as 10061 through OnSessionConnected, followed by a close with
// 0. The state still passes through wsConnected before reaching wsClosed.
TEST(WSocketConnect, RefusedReportsThroughTheConnectEvent) {
  TWSocket s;
  EventLog log;
  log.Attach(s);
  QList<TSocketState> states;
  s.OnChangeState = [&](TWSocket*, TSocketState, TSocketState now) { states << now; };
  s.SetAddr("127.0.0.1");
  // The refused connect relies on nothing listening on the port FreePort returns.
  s.SetPort(QString::number(FreePort()));
  s.Connect();
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsClosed; }));
  EXPECT_EQ(log.events, QStringList({"connected(10061)", "closed(0)"}));
  EXPECT_EQ(states, QList<TSocketState>({wsOpened, wsConnecting, wsConnected, wsClosed}));
  EXPECT_TRUE(s.Port().isEmpty()) << "closing restores the defaults";
}

// Send before a connection returns -1 with LastError 10057. The message joins the code, the
// function name and the description with a CRLF. Without OnError the same call throws.
TEST(WSocketSend, RefusedBeforeTheConnection) {
  TWSocket s;
  QString message;
  s.OnError = [&](TWSocket* sock) { message = sock->LastErrorMessage(); };
  EXPECT_EQ(s.Send("x", 1), -1);
  EXPECT_EQ(s.LastError(), 10057);
  EXPECT_EQ(message, "Error 10057 in function Send\r\nSocket is not connected");
  s.OnError = nullptr;
  EXPECT_THROW(s.Send("x", 1), ESocketException);
}

// A listening TWSocket that echoes every connection: the listening side and
// Dup are exercised, and the client sees its own bytes come back.
class EchoServer {
 public:
  // Port 0 lets the system choose a free port, which GetXPort reads back after Listen.
  EchoServer() {
    listener_.SetAddr("127.0.0.1");
    listener_.SetPort("0");
    listener_.OnSessionAvailable = [this](TWSocket* l, int) {
      // Dup takes over the accepted connection. Keeping the socket in peers_ lets it outlive the
      // handler, whose local unique_ptr would otherwise destroy it.
      auto peer = std::make_unique<TWSocket>();
      peer->Dup(l->Accept());
      peer->OnDataAvailable = [](TWSocket* p, int) {
        char buf[8192];
        int n = p->Receive(buf, sizeof buf);
        if (n > 0) p->Send(buf, n);
      };
      peers_.push_back(std::move(peer));
    };
    listener_.Listen();
  }
  QString port() { return QString::number(listener_.GetXPort()); }
  TWSocket listener_;
  std::vector<std::unique_ptr<TWSocket>> peers_;
};

// SendStr reports all 300000 bytes as taken at once. The one OnDataSent comes later from the event
// loop, and ReadCount matches the bytes echoed back.
TEST(WSocketEcho, LargeSendArrivesWholeAndDataSentComesLater) {
  EchoServer server;
  EXPECT_EQ(server.listener_.State(), wsListening);
  TWSocket s;
  EventLog log;
  log.Attach(s);
  s.SetAddr("127.0.0.1");
  s.SetPort(server.port());
  s.Connect();
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  EXPECT_EQ(log.events, QStringList({"connected(0)"}));

  QByteArray payload;
  for (int i = 0; i < 300000; ++i) payload.append(char('a' + i % 26));
  EXPECT_EQ(s.SendStr(payload), payload.size());
  EXPECT_EQ(log.count("sent"), 0) << "OnDataSent never fires inside Send";
  ASSERT_TRUE(PumpUntil([&] { return log.received.size() >= payload.size(); }));
  EXPECT_EQ(log.received, payload);
  EXPECT_EQ(log.count("sent"), 1);
  EXPECT_EQ(s.ReadCount(), payload.size());

  // Changing the address of an open socket throws. A second Close adds no second closed event.
  try {
    s.SetAddr("127.0.0.2");
    ADD_FAILURE();
  } catch (const ESocketException& e) {
    EXPECT_EQ(Text(e), "Cannot change Addr if not closed");
  }
  s.Close();
  s.Close();
  EXPECT_EQ(log.count("closed"), 1);
  EXPECT_EQ(s.State(), wsClosed);
}

// With 700-byte reads, part of the 20000 bytes is still waiting when the peer's close is seen.
// Every byte must still be delivered before the single closed(0) event, and a later Close adds
// none.
TEST(WSocketClose, PendingDataComesBeforeTheCloseAndTheCloseOnce) {
  ScriptServer server(Script{Send(std::string(20000, 'z'))});
  TWSocket s;
  EventLog log;
  // A reader that takes little at a time, so data is still waiting at the close.
  log.Attach(s);
  s.OnDataAvailable = [&](TWSocket* sock, int) {
    char buf[700];
    int n = sock->Receive(buf, sizeof buf);
    if (n > 0) log.received.append(buf, n);
    log.events << "data";
  };
  s.OnSessionConnected = [&](TWSocket* sock, int) { sock->SendStr("GET\r\n\r\n"); };
  s.SetAddr("127.0.0.1");
  s.SetPort(QString::number(server.port()));
  s.Connect();
  ASSERT_TRUE(PumpUntil([&] { return log.count("closed") > 0; }));
  EXPECT_EQ(log.received.size(), 20000);
  EXPECT_EQ(log.events.last(), "closed(0)");
  EXPECT_EQ(s.State(), wsClosed);
  s.Close();
  PumpFor(100);
  EXPECT_EQ(log.count("closed"), 1);
}

// A connection reset by the peer gives OnSessionClosed the code 10054.
TEST(WSocketClose, ResetByPeerReportsItsCode) {
  ScriptServer server(Script{Reset()});
  TWSocket s;
  EventLog log;
  log.Attach(s);
  s.OnSessionConnected = [&](TWSocket* sock, int) { sock->SendStr("GET\r\n\r\n"); };
  s.SetAddr("127.0.0.1");
  s.SetPort(QString::number(server.port()));
  s.Connect();
  ASSERT_TRUE(PumpUntil([&] { return log.count("closed") > 0; }));
  EXPECT_EQ(log.events.last(), "closed(10054)");
}

// In line mode each data event hands over one line with its CRLF, even when the line arrives in
// two parts 50 ms apart. The 300-character line exceeds LineLimit 100, triggers OnLineTooLong
// once, and no run of more than 100 of its characters reaches the reader.
TEST(WSocketLineMode, SplitsAtLineEndsAndDropsOverlongLines) {
  ScriptServer server(Script{Send("one\r\ntw"), Sleep(50), Send("o\r\n" + std::string(300, 'x') + "\r\nlast")});
  TWSocket s;
  s.LineMode = true;
  s.LineLimit = 100;
  QStringList lines;
  int tooLong = 0;
  bool closed = false;
  s.OnDataAvailable = [&](TWSocket* sock, int) {
    char buf[64];
    int n = sock->Receive(buf, sizeof buf);
    lines << QString::fromLatin1(buf, n);
  };
  s.OnLineTooLong = [&](TWSocket*) { ++tooLong; };
  s.OnSessionConnected = [&](TWSocket* sock, int) { sock->SendStr("GET\r\n\r\n"); };
  s.OnSessionClosed = [&](TWSocket*, int) { closed = true; };
  s.SetAddr("127.0.0.1");
  s.SetPort(QString::number(server.port()));
  s.Connect();
  ASSERT_TRUE(PumpUntil([&] { return closed; }));
  EXPECT_EQ(tooLong, 1);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], "one\r\n");
  EXPECT_EQ(lines[1], "two\r\n");
  EXPECT_FALSE(lines.join("").contains(QString(101, 'x')));
}

// For UDP, Connect reaches wsConnected inside the call with no handshake. ReceiveFrom on the
// listening side gives the payload and the sender's address.
TEST(WSocketDatagram, SendsAndReceivesWithTheSender) {
  TWSocket server;
  server.SetProto("udp");
  server.SetAddr("127.0.0.1");
  server.SetPort("0");
  QByteArray got;
  QString from;
  server.OnDataAvailable = [&](TWSocket* sock, int) {
    char buf[100];
    int port = 0;
    int n = sock->ReceiveFrom(buf, sizeof buf, from, port);
    if (n > 0) got = QByteArray(buf, n);
  };
  server.Listen();
  TWSocket client;
  client.SetProto("udp");
  client.SetAddr("127.0.0.1");
  client.SetPort(QString::number(server.GetXPort()));
  client.Connect();
  EXPECT_EQ(client.State(), wsConnected);
  EXPECT_EQ(client.SendStr("ping"), 4);
  ASSERT_TRUE(PumpUntil([&] { return !got.isEmpty(); }));
  EXPECT_EQ(got, "ping");
  EXPECT_EQ(from, "127.0.0.1");
}

// Listen checks the port before the address. Accept on a socket that is not listening reports its
// own text, and all three go through OnError in that order.
TEST(WSocketListen, NeedsPortAndAddress) {
  TWSocket s;
  QStringList texts;
  s.OnError = [&](TWSocket* sock) { texts << sock->LastErrorMessage(); };
  s.Listen();
  s.SetPort("0");
  s.Listen();
  s.Accept();
  EXPECT_EQ(texts, QStringList({"listen: port not assigned", "listen: address not assigned",
                                "not a listening socket"}));
}
