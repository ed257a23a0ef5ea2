// https through a proxy: the CONNECT tunnel through a real tinyproxy to nginx,
// and proxies that refuse it.
#include <gtest/gtest.h>

#include "net/httptestclient.h"

using namespace rvtest;

namespace {

// A 200 image response with the given body.
std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + body;
}

using Result = HttpResult;
Result Get(const std::string& url, const std::function<void(THttpCli&)>& setup) { return HttpGet(url, setup); }
QByteArray Picture() { return TestPicture(); }

class HttpsTunnel : public HttpsNginxSuite {};

}  // namespace

// The CONNECT names the host as the URL wrote it, with nginx's TLS port. The request inside the
// tunnel uses origin form.
TEST_F(HttpsTunnel, ThroughTinyproxy) {
  if (!Have("tinyproxy")) GTEST_SKIP() << "tinyproxy is not installed";
  Tinyproxy proxy;
  ASSERT_TRUE(proxy.ok()) << "tinyproxy did not start";
  const std::string authority = "localhost:" + std::to_string(nginx_->port("good"));
  Result r = Get(nginx_->https("good", "/cam.jpg", "localhost"), [&](THttpCli& h) {
    h.Proxy = "127.0.0.1";
    h.ProxyPort = QString::number(proxy.port());
  });
  EXPECT_EQ(r.status, 200) << r.reason.toStdString();
  EXPECT_EQ(r.body, Picture());
  ASSERT_GE(r.commands.size(), 4);
  EXPECT_EQ(r.commands[0], QString::fromStdString("CONNECT " + authority + " HTTP/1.0"));
  // Inside the tunnel the request is the server's own.
  EXPECT_TRUE(r.commands.contains("GET /cam.jpg HTTP/1.0"));

  // The tunnel does not bypass certificate checks: a self-signed server is still refused.
  Result untrusted = Get(nginx_->https("self", "/cam.jpg"), [&](THttpCli& h) {
    h.Proxy = QString::fromStdString("127.0.0.1:" + std::to_string(proxy.port()));
  });
  EXPECT_EQ(untrusted.status, 404);
  EXPECT_EQ(untrusted.error, WSATLSFAILED);
  EXPECT_TRUE(untrusted.reason.startsWith("Certificate not trusted")) << untrusted.reason.toStdString();
}

// A refused CONNECT is the proxy's answer, not the camera's.
TEST(HttpTunnel, AProxyThatRefusesItEndsTheRequest) {
  ScriptServer second(Script{Send(Ok("second"))}, "127.0.0.2");
  const std::string redirect =
      "HTTP/1.0 302 Found\r\nLocation: http://" + second.authority() + "/x\r\nContent-Length: 0\r\n\r\n";
  struct Row {
    std::string answer;
    QString reason;
  } rows[] = {
      {redirect, "Proxy refused the connection: 302 Found"},
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n",
       "Proxy refused the connection: 407 Proxy Authentication Required"},
      {"SSH-2.0-OpenSSH_9.2\r\n", "Proxy refused the connection: no status line"},
  };
  // For each refusing answer, the request ends with the proxy's reason and httperrRefused. The
  // proxy receives exactly one CONNECT, to port 443 by default. The camera's user name and
  // password are set, and AuthOf must give "-" for the CONNECT.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    ScriptServer proxy(Script{Send(row.answer)});
    const Result r = Get("https://camera.example/cam.jpg", [&](THttpCli& h) {
      h.Username = "cam";
      h.Password = "secret";
      h.Proxy = "127.0.0.1";
      h.ProxyPort = QString::number(proxy.port());
    });
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, row.reason);
    EXPECT_EQ(r.error, httperrRefused);
    EXPECT_TRUE(r.headerData.isEmpty()) << "nothing of the proxy's answer passes for the camera's";
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(RequestLine(proxy.lastRequest()), "CONNECT camera.example:443 HTTP/1.0");
    EXPECT_EQ(AuthOf(proxy.lastRequest()), "-");
  }
  EXPECT_TRUE(second.requests().empty());

  // The same through the fetch tool.
  ScriptServer proxy(Script{Send(redirect)});
  std::string out;
  // The fetch tool exits with 1 and prints the proxy's reason. No Authorization appears in its
  // output.
  EXPECT_EQ(rvtest::Run(BinDir() + "/reruvudod-fetch https://camera.example/cam.jpg --user cam:secret --proxy 127.0.0.1:" +
                    std::to_string(proxy.port()),
                &out),
            1);
  EXPECT_NE(out.find("reason=Proxy refused the connection: 302 Found\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Authorization"), std::string::npos) << out;
  EXPECT_TRUE(second.requests().empty());
}
