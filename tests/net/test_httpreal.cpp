// The HTTP client against real peers: nginx for what real servers answer and
// tinyproxy in front of it for what a real proxy makes of our requests.
#include <QBuffer>
#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

#include "net/httpcli.h"
#include "support/netservers.h"

using namespace rvtest;

namespace {

// A linear congruential generator that takes bits 16 to 23 of each state as a byte. The same seed
// always gives the same bytes, so a downloaded file can be compared with the one written.
QByteArray Pattern(int size, unsigned seed) {
  QByteArray data(size, '\0');
  for (int i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = char(seed >> 16);
  }
  return data;
}

// error stays -1 unless OnRequestDone runs.
struct Result {
  int status = 0;
  QString reason;
  int error = -1;
  QByteArray body;
  QStringList header;
  QStringList commands;
  int locationChanges = 0;
};

// setup runs before the URL and callbacks are set, so it can set credentials, a proxy or
// ModifiedSince, but any callbacks it sets are replaced. Events are pumped for up to 60 s, and
// then the status, reason and received header are read from the client.
Result Get(const std::string& url, const std::function<void(THttpCli&)>& setup = {}) {
  THttpCli http;
  if (setup) setup(http);
  Result r;
  bool done = false;
  http.URL = QString::fromStdString(url);
  http.OnCommand = [&](THttpCli*, const QString& line) { r.commands << line; };
  http.OnDocData = [&](THttpCli*, const char* data, int len) { r.body.append(data, len); };
  http.OnLocationChange = [&](THttpCli*) { ++r.locationChanges; };
  http.OnRequestDone = [&](THttpCli*, THttpRequest, int error) {
    done = true;
    r.error = error;
  };
  http.Get();
  EXPECT_TRUE(PumpUntil([&] { return done; }, 60000)) << url;
  r.status = http.StatusCode();
  r.reason = http.ReasonPhrase();
  r.header = http.RcvdHeader();
  return r;
}

// Matches the header name without regard to case and returns the text after ": ", or an empty
// string when the header is absent.
QString HeaderValue(const QStringList& header, const QString& name) {
  for (const QString& line : header)
    if (line.startsWith(name + ": ", Qt::CaseInsensitive)) return line.mid(name.size() + 2);
  return {};
}

// An HTTP date as the client's day count.
double DayCount(QString date) {
  date.chop(4);  // " GMT"
  QDateTime dt = QLocale::c().toDateTime(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
  return double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

class RealServers : public ::testing::Test {
 protected:
  // nginx is started once for the whole suite. If it is not installed, nginx_ stays null and SetUp
  // skips every test. The two pattern files use different seeds.
  static void SetUpTestSuite() {
    if (!Have("nginx")) return;
    nginx_ = new Nginx;
    picture_ = Pattern(60000, 1);
    big_ = Pattern(20 * 1000 * 1000, 2);
    WriteFile(nginx_->www("cam.jpg"), picture_);
    WriteFile(nginx_->www("private/cam.jpg"), picture_);
    WriteFile(nginx_->www("big.bin"), big_);
  }
  static void TearDownTestSuite() {
    delete nginx_;
    nginx_ = nullptr;
  }
  void SetUp() override {
    if (!nginx_) GTEST_SKIP() << "nginx is not installed";
    ASSERT_TRUE(nginx_->ok()) << "nginx did not start";
  }
  static Nginx* nginx_;
  static QByteArray picture_, big_;
};
Nginx* RealServers::nginx_ = nullptr;
QByteArray RealServers::picture_;
QByteArray RealServers::big_;

TEST_F(RealServers, UnchangedPictureGives304) {
  Result first = Get(nginx_->url("/cam.jpg"));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, picture_);
  const QString lastModified = HeaderValue(first.header, "Last-Modified");
  ASSERT_FALSE(lastModified.isEmpty());

  // The date goes back through DayCount and the client's own formatting, and must come out as the
  // exact Last-Modified text.
  Result second = Get(nginx_->url("/cam.jpg"), [&](THttpCli& h) { h.ModifiedSince = DayCount(lastModified); });
  EXPECT_TRUE(second.commands.contains("If-Modified-Since: " + lastModified));
  EXPECT_EQ(second.status, 304);
  EXPECT_EQ(second.reason, "Not Modified");
  EXPECT_TRUE(second.body.isEmpty());
}

TEST_F(RealServers, BasicAuthorisation) {
  struct Row {
    QString user, password;
    int status;
  } rows[] = {{"", "", 401}, {"cam", "wrong", 401}, {"cam", "secret", 200}};
  for (const Row& r : rows) {
    Result result = Get(nginx_->url("/private/cam.jpg"), [&](THttpCli& h) {
      h.Username = r.user;
      h.Password = r.password;
    });
    EXPECT_EQ(result.status, r.status) << r.user.toStdString() << ":" << r.password.toStdString();
    EXPECT_EQ(result.body.isEmpty(), r.status != 200);
  }
}

TEST_F(RealServers, MissingFileAndRedirection) {
  Result missing = Get(nginx_->url("/nothere.jpg"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "Not Found");
  // A 404 is a completed request, so its error code is 0.
  EXPECT_EQ(missing.error, 0);

  Result moved = Get(nginx_->url("/old.jpg"));
  EXPECT_EQ(moved.locationChanges, 1);
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, picture_);
  // RcvdHeader keeps the redirect's status line first and the final response's status line after
  // it.
  EXPECT_EQ(moved.header.first(), "HTTP/1.1 301 Moved Permanently");
  EXPECT_EQ(moved.header.filter("HTTP/1.1 200 OK").size(), 1);
}

TEST_F(RealServers, TwentyMegabytesArriveWhole) {
  Result r = Get(nginx_->url("/big.bin"));
  EXPECT_EQ(r.status, 200);
  ASSERT_EQ(r.body.size(), big_.size());
  EXPECT_TRUE(r.body == big_);
}

TEST_F(RealServers, EightClientsManyRequests) {
  std::vector<std::unique_ptr<THttpCli>> clients;
  int done = 0, good = 0;
  for (int i = 0; i < 8; ++i) {
    auto http = std::make_unique<THttpCli>();
    http->URL = QString::fromStdString(nginx_->url("/cam.jpg"));
    // Each client has its own mutable count, left, and starts its next Get from inside
    // OnRequestDone until it has made 10 requests, so 8 clients make 80 in all.
    http->OnRequestDone = [&, left = 10](THttpCli* h, THttpRequest, int) mutable {
      ++done;
      good += h->StatusCode() == 200 && h->RcvdCount() == picture_.size();
      if (--left > 0) h->Get();
    };
    http->Get();
    clients.push_back(std::move(http));
  }
  ASSERT_TRUE(PumpUntil([&] { return done == 80; }, 60000));
  EXPECT_EQ(good, 80);
}

TEST_F(RealServers, ThroughTinyproxy) {
  if (!Have("tinyproxy")) GTEST_SKIP() << "tinyproxy is not installed";
  Tinyproxy proxy;
  ASSERT_TRUE(proxy.ok()) << "tinyproxy did not start";
  const std::string url = nginx_->url("/cam.jpg");
  Result r = Get(url, [&](THttpCli& h) {
    h.Proxy = "127.0.0.1";
    h.ProxyPort = QString::number(proxy.port());
  });
  ASSERT_GE(r.commands.size(), 2);
  // Through a proxy, the request line carries the absolute URL, while Host names the origin
  // server.
  EXPECT_EQ(r.commands[0], QString::fromStdString("GET " + url + " HTTP/1.0"));
  EXPECT_EQ(r.commands[1], QString::fromStdString("Host: 127.0.0.1:" + std::to_string(nginx_->port())));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, picture_);
  // nginx writes its log line as the request ends.
  ASSERT_TRUE(PumpUntil([&] { return !nginx_->accessLog().empty(); }));
  // The log shows that the origin-form request line reached nginx.
  EXPECT_EQ(nginx_->accessLog().back().substr(0, 13), "GET /cam.jpg ");

  Result missing = Get(nginx_->url("/nothere.jpg"), [&](THttpCli& h) {
    // The proxy port written inside Proxy as host:port works without setting ProxyPort.
    h.Proxy = QString::fromStdString("127.0.0.1:" + std::to_string(proxy.port()));
  });
  EXPECT_EQ(missing.status, 404);
}

}  // namespace
