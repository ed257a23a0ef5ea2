// What the HTTP client tests share: one GET through THttpCli recorded whole,
// helpers to read the requests a server saw, and nginx over https with the
// test CA trusted, started once per test suite.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <string>

#include "net/httpcli.h"
#include "net/securepeers.h"

namespace rvtest {

// The scheme of a request's Authorization header, "-" when it has none.
inline std::string AuthOf(const std::string& request) {
  const std::string name = "\r\nAuthorization: ";
  const size_t at = request.find(name);
  if (at == std::string::npos) return "-";
  const size_t start = at + name.size();
  return request.substr(start, request.find_first_of(" \r", start) - start);
}

inline std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

struct HttpResult {
  int status = 0;
  QString reason;
  int error = -1;
  QByteArray body;
  QStringList commands;
  QStringList headerData;
  QString contentType;
  QString authScheme;
  bool downgrade = false;
};

// One GET of url, the client set up by setup first; waits for its end.
inline HttpResult HttpGet(const std::string& url, const std::function<void(THttpCli&)>& setup = {}) {
  THttpCli http;
  if (setup) setup(http);
  HttpResult r;
  bool done = false;
  http.URL = QString::fromStdString(url);
  http.OnCommand = [&](THttpCli*, const QString& line) { r.commands << line; };
  http.OnHeaderData = [&](THttpCli* h) { r.headerData << h->LastResponse(); };
  http.OnDocData = [&](THttpCli*, const char* data, int len) { r.body.append(data, len); };
  http.OnRequestDone = [&](THttpCli*, THttpRequest, int error) {
    done = true;
    r.error = error;
  };
  http.Get();
  EXPECT_TRUE(PumpUntil([&] { return done; }, 30000)) << url;
  r.status = http.StatusCode();
  r.reason = http.ReasonPhrase();
  r.contentType = http.ContentType();
  r.authScheme = http.AuthScheme;
  r.downgrade = http.HttpsDowngrade();
  return r;
}

// The picture nginx serves as cam.jpg: every byte position its own value.
inline QByteArray TestPicture() {
  QByteArray data(70000, '\0');
  for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 251);
  return data;
}

// nginx over https with the test PKI, serving TestPicture() as /cam.jpg; the
// test CA is trusted from here on, beside the system's.
class HttpsNginxSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Have("nginx") || !Have("openssl")) return;
    pki_ = new TestPki;
    if (!pki_->ok()) return;
    nginx_ = new TlsNginx(*pki_);
    WriteFile(nginx_->www("cam.jpg"), TestPicture());
    ASSERT_TRUE(TTlsSession::AddTrustedCAFile(QString::fromStdString(pki_->ca())));
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete pki_;
    nginx_ = nullptr;
    pki_ = nullptr;
  }
  void SetUp() override {
    if (!nginx_) GTEST_SKIP() << "nginx or openssl is not installed";
    ASSERT_TRUE(nginx_->ok()) << "nginx did not start";
  }
  static inline TestPki* pki_ = nullptr;
  static inline TlsNginx* nginx_ = nullptr;
};

}  // namespace rvtest
