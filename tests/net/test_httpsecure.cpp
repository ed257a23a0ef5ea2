// Cameras as they are sold today, against real servers: nginx over https
// with a test CA, Apache asking for Digest, and servers on IPv6.
#include <gtest/gtest.h>

#include "net/httptestclient.h"

using namespace rvtest;

namespace {

using Result = HttpResult;
// Thin wrappers over the shared helpers, so the tests read the same as in the other suites.
Result Get(const std::string& url, const std::function<void(THttpCli&)>& setup = {}) { return HttpGet(url, setup); }
QByteArray Picture() { return TestPicture(); }

class Https : public HttpsNginxSuite {};

// server picks nginx's certificate setup, and host is how the URL names the server. A matching pin
// accepts a self-signed certificate or one that names another host. A trusted certificate with a
// different pin, or a pin in an unsupported form, is refused.
TEST_F(Https, CertificatesAndPins) {
  struct Row {
    const char* name;
    std::string server, host, pin;
    const char* reasonPart;  // nullptr: the picture arrives
  } rows[] = {
      {"trusted, by address", "good", "127.0.0.1", "", nullptr},
      {"trusted, by name", "good", "localhost", "", nullptr},
      {"trusted, IPv6 literal", "good", "[::1]", "", nullptr},
      {"names another host", "other", "127.0.0.1", "", "Certificate names another host"},
      {"self-signed", "self", "127.0.0.1", "", "Certificate not trusted: self"},
      {"self-signed with its pin", "self", "127.0.0.1", pki_->pin("self"), nullptr},
      {"other host with its pin", "other", "127.0.0.1", pki_->pin("other"), nullptr},
      {"trusted but another pin", "good", "127.0.0.1", pki_->pin("self"), "pin"},
      {"pin of another form", "self", "127.0.0.1", "md5//abc", "pin"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result r = Get(nginx_->https(row.server, "/cam.jpg", row.host),
                   [&](THttpCli& h) { h.SslPin = QString::fromStdString(row.pin); });
    if (!row.reasonPart) {
      EXPECT_EQ(r.status, 200) << r.reason.toStdString();
      EXPECT_EQ(r.body, Picture());
      continue;
    }
    // A refusal is reported as 404 with WSATLSFAILED and a reason that mentions the certificate.
    EXPECT_EQ(r.status, 404);
    // A refused certificate must not read like a missing picture.
    EXPECT_EQ(r.error, WSATLSFAILED);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_TRUE(r.reason.contains(QLatin1String(row.reasonPart))) << r.reason.toStdString();
    EXPECT_TRUE(r.reason.contains(QLatin1String("certificate"), Qt::CaseInsensitive)) << r.reason.toStdString();
    // Nothing of the request went out to an untrusted server.
    EXPECT_TRUE(r.commands.isEmpty());
  }
}

TEST_F(Https, PlainHttpOnTheTlsPortFailsWithAReason) {
  // Replacing the first five characters "https" with "http" keeps the TLS port, so a plain request
  // goes to it.
  Result r = Get(nginx_->https("good", "/cam.jpg").replace(0, 5, "http"));
  EXPECT_EQ(r.status, 400);  // nginx answers plain requests on its TLS port
  // The reverse case: a TLS handshake sent to the plain port fails.
  Result tls = Get("https://127.0.0.1:" + std::to_string(nginx_->port("http")) + "/cam.jpg");
  EXPECT_EQ(tls.status, 404);
  EXPECT_EQ(tls.error, WSATLSFAILED);
  EXPECT_TRUE(tls.reason.startsWith("TLS handshake failed")) << tls.reason.toStdString();
}

TEST_F(Https, RedirectsBetweenHttpAndHttps) {
  // The redirects are followed in both directions.
  for (const std::string& url : {nginx_->http("/to-https.jpg"), nginx_->https("good", "/to-http.jpg")}) {
    SCOPED_TRACE(url);
    Result r = Get(url);
    EXPECT_EQ(r.status, 200) << r.reason.toStdString();
    EXPECT_EQ(r.body, Picture());
  }
}

TEST_F(Https, IPv6Literal) {
  Result r = Get(nginx_->http("/cam.jpg", "[::1]"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, Picture());
  // The Host header keeps the brackets of an IPv6 literal.
  EXPECT_TRUE(r.commands.contains(QString::fromStdString("Host: [::1]:" + std::to_string(nginx_->port("http")))));
}

// Names are resolved through a hosts file of our own, in a mount namespace.
TEST_F(Https, NamesOfOneOrBothFamilies) {
  // Each fetch runs in its own mount namespace, where the test hosts file is bind-mounted over
  // /etc/hosts, so the system file is left alone.
  if (rvtest::Run("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespaces here";
  TempDir dir;
  WriteFile(dir.file("hosts"), "::1 v6only.test\n::1 both.test\n127.0.0.1 both.test\n");
  const std::string fetch = BinDir() + "/reruvudod-fetch";
  // nginx's plain server listens on both; a port nobody listens on refuses both.
  const int both = nginx_->port("http");
  // A port with no listener, so connecting refuses on both address families.
  const int nobody = FreePort();
  ScriptServer v4only(Script{Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\nv4")});
  struct Row {
    std::string host;
    int port;
    std::string expect;
  } rows[] = {
      {"v6only.test", both, "status=200"},
      {"both.test", both, "status=200"},
      {"both.test", v4only.port(), "bytes=2 "},  // ::1 refuses, 127.0.0.1 answers
      {"both.test", nobody, "Connection refused (Error #10061)"},
  };
  for (const Row& row : rows) {
    const std::string url = "http://" + row.host + ":" + std::to_string(row.port) + "/cam.jpg";
    SCOPED_TRACE(url);
    std::string out;
    rvtest::Run("unshare -m sh -c 'mount --bind " + dir.file("hosts") + " /etc/hosts && " + fetch + " " + url + "'", &out);
    EXPECT_NE(out.find(row.expect), std::string::npos) << out;
  }
}

TEST_F(Https, FetchToolTrustsCaFilesAndShowsPins) {
  const std::string fetch = BinDir() + "/reruvudod-fetch";
  const std::string url = nginx_->https("good", "/cam.jpg", "localhost");
  const std::string ca = " --ca-file " + pki_->ca() + " ";
  // Every refusal ends with the same error, whichever check refused.
  const std::string refused = "status=404 error=12000 ";
  struct Row {
    std::string command, expect;
  } rows[] = {
      {fetch + " " + url, refused + "type= length=0 bytes=0 reason=Certificate not trusted"},
      {fetch + ca + nginx_->https("self", "/cam.jpg", "localhost"),
       refused + "type= length=0 bytes=0 reason=Certificate not trusted"},
      {fetch + ca + nginx_->https("other", "/cam.jpg", "localhost"),
       refused + "type= length=0 bytes=0 reason=Certificate names another host, not localhost"},
      {fetch + ca + "--pin " + pki_->pin("self") + " " + url,
       refused + "type= length=0 bytes=0 reason=Certificate key does not match the pin"},
      {fetch + ca + "--pin md5//abc " + url,
       refused + "type= length=0 bytes=0 reason=Certificate pin 'md5//abc'"},
      {"SSL_CERT_FILE=" + pki_->ca() + " " + fetch + " " + url, "status=200"},
      {fetch + " --ca-file " + pki_->ca() + " " + url, "status=200"},
      {fetch + " --pin " + pki_->pin("good") + " " + url, "status=200"},
      {fetch + " --show-pin " + nginx_->https("self", "/"), "pin: " + pki_->pin("self")},
      {fetch + " --show-pin " + nginx_->https("good", "/"), "issuer: CN=Reruvudod Test CA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    std::string out;
    rvtest::Run(row.command + " 2>&1", &out);
    EXPECT_NE(out.find(row.expect), std::string::npos) << out;
  }
}

// Apache asks for Digest: the right password gets the picture and its type, while a wrong password
// or no user gets 401 and no body.
TEST(Digest, AgainstApache) {
  if (!Have("apache2")) GTEST_SKIP() << "apache2 is not installed";
  DigestApache apache;
  ASSERT_TRUE(apache.ok()) << "apache2 did not start";
  WriteFile(apache.www("private/cam.jpg"), Picture());
  struct Row {
    QString user, password;
    int status;
  } rows[] = {{"cam", "secret", 200}, {"cam", "wrong", 401}, {"", "", 401}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.password.toStdString());
    Result r = Get(apache.url("/private/cam.jpg"), [&](THttpCli& h) {
      h.Username = row.user;
      h.Password = row.password;
    });
    EXPECT_EQ(r.status, row.status) << r.reason.toStdString();
    EXPECT_EQ(r.body.isEmpty(), row.status != 200);
    if (row.status == 200) {
      EXPECT_EQ(r.body, Picture());
      EXPECT_EQ(r.contentType, "image/jpeg");
    }
  }
}

}  // namespace
