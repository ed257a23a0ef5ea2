// Credentials go only to the origin they were given for: redirects to other
// hosts, ports or schemes, Digest state, the remembered scheme of a Digest
// server, and answers that would break a line of the next request.  Hostile servers on 127.0.0.1 and 127.0.0.2.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "net/httptestclient.h"

using namespace rvtest;

namespace {

// Replaces every occurrence of from, rescanning from the start after each one; to must not contain
// from, or the loop never ends.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

using Result = HttpResult;

// Every request carries the camera's login unless setup changes it.
Result Get(const std::string& url, const std::function<void(THttpCli&)>& setup = {}) {
  // setup runs after the login is set, so it can change or clear it.
  return HttpGet(url, [&](THttpCli& http) {
    http.Username = "cam";
    http.Password = "secret";
    if (setup) setup(http);
  });
}

// A 200 answer with a JPEG content type, followed by body.
std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + body;
}
// A 401 carrying the given WWW-Authenticate lines, each ending in CRLF, and the body "no", which a
// result must never show.
std::string Challenge(const std::string& offers) {
  return "HTTP/1.0 401 Unauthorized\r\n" + offers + "Content-Type: text/html\r\n\r\nno";
}
// A Digest offer with qop "auth", the form the rows treat as answerable.
const std::string kDigest = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\", qop=\"auth\"\r\n";
const std::string kBasic = "WWW-Authenticate: Basic realm=\"cam\"\r\n";

// An origin server that answers /start with a redirection and anything else
// with "origin"; when it wants Digest, every request without it is challenged.
TEST(HttpCredentials, RedirectsCarryThemOnlyToTheSameOrigin) {
  struct Row {
    const char* name;
    std::string answer;  // /start's status line and headers, {second}/{side}/{self} filled in
    bool digest = false;            // the origin wants Digest
    bool secondChallenges = false;  // 127.0.0.2 asks for Digest too
    int status = 200;
    std::string body;
    size_t toSecond = 0, toSide = 0;
    std::string originLast;  // request line and authorisation scheme of the origin's last request
  } rows[] = {
      {"a path", "302 Found\r\nLocation: /b", false, false, 200, "origin", 0, 0, "GET /b HTTP/1.0|Basic"},
      {"the same origin written in full, scheme in capitals", "301 Moved\r\nLocation: HTTP://{self}/b", false,
       false, 200, "origin", 0, 0, "GET /b HTTP/1.0|Basic"},
      {"another host", "302 Found\r\nLocation: http://{second}/x", false, false, 200, "second", 1, 0, ""},
      {"another port", "307 Temporary\r\nLocation: http://{side}/x", false, false, 200, "side", 0, 1, ""},
      {"a network-path reference", "308 Permanent\r\nLocation: //{second}/x#frag", false, false, 200,
       "second", 1, 0, ""},
      {"user information of the server's choosing", "303 See Other\r\nLocation: http://cam:secret@{second}/x",
       false, false, 200, "second", 1, 0, ""},
      {"a relative reference that holds ://", "303 See Other\r\nLocation: /login?next=http://{second}/x", false,
       false, 200, "origin", 0, 0, "GET /login?next=http://{second}/x HTTP/1.0|Basic"},
      {"a query only", "302 Found\r\nLocation: ?page=2", false, false, 200, "origin", 0, 0,
       "GET /start?page=2 HTTP/1.0|Basic"},
      {"Digest, then a path", "302 Found\r\nLocation: /b", true, false, 200, "origin", 0, 0,
       "GET /b HTTP/1.0|Digest"},
      {"Digest, then another host", "302 Found\r\nLocation: http://{second}/x", true, false, 200, "second", 1, 0,
       ""},
      {"Digest, then another host that challenges", "302 Found\r\nLocation: http://{second}/x", true, true, 401,
       "", 1, 0, ""},
      {"a Location beside a challenge", "401 Unauthorized\r\nLocation: http://{second}/x", false, false, 401, "",
       0, 0, "GET /start HTTP/1.0|Basic"},
      {"a Location beside a picture", "200 OK\r\nLocation: http://{second}/x", false, false, 200, "redirect", 0,
       0, "GET /start HTTP/1.0|Basic"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool secondChallenges = row.secondChallenges;
    ScriptServer second(
        [&](const std::string&) {
          return Script{Send(secondChallenges ? Challenge(kDigest) : Ok("second"))};
        },
        "127.0.0.2");
    // The same address on another port, which counts as another origin too.
    ScriptServer side(Script{Send(Ok("side"))});
    // The origin's port is known only after it is built, yet its handler writes that port into
    // Location; the handler reads it through this atomic, which is set just after origin exists.
    std::atomic<int> selfPort{0};
    const auto fill = [&](std::string text) {
      text = Replace(text, "{second}", second.authority());
      text = Replace(text, "{side}", side.authority());
      return Replace(text, "{self}", "127.0.0.1:" + std::to_string(selfPort.load()));
    };
    ScriptServer origin([&](const std::string& request) {
      // When the row wants Digest, every request without it is challenged first, so the client has
      // to answer before it sees /start's reply.
      if (row.digest && AuthOf(request) != "Digest") return Script{Send(Challenge(kDigest))};
      if (request.starts_with("GET /start "))
        return Script{Send("HTTP/1.0 " + fill(row.answer) + "\r\n\r\nredirect")};
      return Script{Send(Ok("origin"))};
    });
    selfPort = origin.port();
    // The body "redirect" of /start appears only when its Location is not followed.
    const Result r = Get(origin.url("/start"));
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.body.toStdString(), row.body);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(second.requests().size(), row.toSecond);
    EXPECT_EQ(side.requests().size(), row.toSide);
    // Each request that reached another origin must carry no Authorization and ask for /x, with
    // any fragment dropped.
    for (const auto* server : {&second, &side})
      for (const std::string& request : server->requests()) {
        EXPECT_EQ(AuthOf(request), "-") << request;
        EXPECT_EQ(RequestLine(request), "GET /x HTTP/1.0") << "a fragment is never sent";
      }
    if (!row.originLast.empty()) {
      const std::string last = origin.lastRequest();
      // For rows that stay on the origin, the last request must have the expected target and still
      // carry the expected scheme.
      EXPECT_EQ(RequestLine(last) + "|" + AuthOf(last), fill(row.originLast));
    }
  }
}

// A server that knows what it wants: the answer for a request by the scheme
// of its Authorization.
using Behaviour = std::function<std::string(const std::string& auth)>;

// Without a remembered scheme, the first request sends Basic unasked. With Digest remembered, it
// sends nothing and waits for a challenge, so Basic goes only to a server that asks for it. A
// challenge the client cannot answer ends the request with 401 and no retry.
TEST(HttpCredentials, ADigestServerNeverGetsBasicUnasked) {
  const Behaviour digestOnly = [](const std::string& auth) {
    return auth == "Digest" ? Ok("picture") : Challenge(kDigest);
  };
  const Behaviour basicOnly = [](const std::string& auth) {
    return auth == "Basic" ? Ok("picture") : Challenge(kBasic);
  };
  const Behaviour basicRefuses = [](const std::string&) { return Challenge(kBasic); };
  // Offers Digest with an algorithm the rows treat as one the client cannot answer.
  const Behaviour unanswerable = [](const std::string&) {
    return Challenge("WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", algorithm=SHA-512-256\r\n");
  };
  // Accepts any Authorization, and with none offers Basic and Digest together; with Digest
  // remembered, the client picks Digest.
  const Behaviour both = [](const std::string& auth) {
    return auth != "-" ? Ok("picture") : Challenge(kBasic + kDigest);
  };
  struct Row {
    const char* name;
    QString remembered;
    Behaviour server;
    std::string sent;  // authorisation schemes of the requests in turn
    QString learnt;
    int status;
  } rows[] = {
      {"never challenged, Digest server", "", digestOnly, "Basic,Digest", "Digest", 200},
      {"Digest remembered", "Digest", digestOnly, "-,Digest", "Digest", 200},
      {"Digest remembered, the server now asks for Basic", "Digest", basicOnly, "-,Basic", "Basic", 200},
      {"Basic remembered", "Basic", basicOnly, "Basic", "Basic", 200},
      {"never challenged, wrong password", "", basicRefuses, "Basic", "Basic", 401},
      {"Digest remembered, wrong Basic password", "Digest", basicRefuses, "-,Basic", "Basic", 401},
      {"Digest remembered, none that can be answered", "Digest", unanswerable, "-", "Digest", 401},
      {"never challenged, none that can be answered", "", unanswerable, "Basic", "Digest", 401},
      {"Digest remembered, both offered", "Digest", both, "-,Digest", "Digest", 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The server answers by the scheme of each request's Authorization, "-" when there is none.
    ScriptServer server([&](const std::string& request) { return Script{Send(row.server(AuthOf(request)))}; });
    const Result r = Get(server.url("/cam.jpg"), [&](THttpCli& h) { h.AuthScheme = row.remembered; });
    std::string sent;
    // Joins the scheme of every request the server got, comma-separated, for comparison with
    // row.sent.
    for (const std::string& request : server.requests()) sent += (sent.empty() ? "" : ",") + AuthOf(request);
    EXPECT_EQ(sent, row.sent);
    // authScheme is the scheme the client learnt from the challenges, even when it could not
    // answer one.
    EXPECT_EQ(r.authScheme, row.learnt);
    EXPECT_EQ(r.status, row.status);
    // A body only on 200; the "no" of a 401 must never reach the result.
    EXPECT_EQ(r.body, row.status == 200 ? "picture" : "");
  }
}

// CR, LF or NUL from an answer (or a URL) never reaches a request line.
TEST(HttpCredentials, NothingBreaksALineOfTheNextRequest) {
  // A one-byte string holding NUL; inside a string literal, a NUL would end the text at that
  // point.
  const std::string nul(1, '\0');
  struct Row {
    const char* name;
    std::string path;
    std::string answer;
    QString reason;
  } rows[] = {
      {"CR in a Location", "/", "HTTP/1.0 302 Found\r\nLocation: /a\rX-Injected: yes\r\n\r\n",
       "Redirect refused: its location holds a line break"},
      {"NUL in a Location", "/", "HTTP/1.0 302 Found\r\nLocation: /a" + nul + "X-Injected: yes\r\n\r\n",
       "Redirect refused: its location holds a line break"},
      {"CR in a realm", "/",
       Challenge("WWW-Authenticate: Digest realm=\"cam\rX-Injected: yes\", nonce=\"n\"\r\n"),
       "Authorization challenge refused: it holds a line break"},
      {"CR in a nonce", "/", Challenge("WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\rX-Injected: yes\"\r\n"),
       "Authorization challenge refused: it holds a line break"},
      {"NUL in an opaque", "/",
       Challenge("WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", opaque=\"o" + nul + "X-Injected: yes\"\r\n"),
       "Authorization challenge refused: it holds a line break"},
      {"a scheme the client does not speak", "/", "HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.2/x\r\n\r\n",
       "Redirect refused: not an http or https address"},
      {"CR in the URL itself", "/a\rX-Injected: yes", Ok("picture"),
       "Request refused: a header line would hold a line break"},
  };
  // Every row ends as a refusal: status 404, httperrRefused, an empty body and at most one
  // request. No request may hold the text that follows the break.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptServer server(Script{Send(row.answer)});
    const Result r = Get(server.url(row.path));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, row.reason);
    EXPECT_EQ(r.error, httperrRefused);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_LE(server.requests().size(), 1u);
    for (const std::string& request : server.requests()) EXPECT_EQ(request.find("X-Injected"), std::string::npos);
  }
}

// Through the fetch tool, credentials given with --user go to the origin only: they are dropped
// across hosts, and an https page that redirects to http loses them with a note in the trace.
TEST(HttpCredentials, TheFetchToolAcrossHostsAndFromHttpsToHttp) {
  ScriptServer second(Script{Send(Ok("second"))}, "127.0.0.2");
  ScriptServer origin(Script{Send("HTTP/1.0 302 Found\r\nLocation: " + second.url("/x") + "\r\n\r\n")});
  const std::string fetch = BinDir() + "/reruvudod-fetch";
  std::string out;
  ASSERT_EQ(rvtest::Run(fetch + " " + origin.url("/cam.jpg") + " --user cam:secret", &out), 0) << out;
  EXPECT_EQ(AuthOf(origin.lastRequest()), "Basic");
  EXPECT_EQ(AuthOf(second.lastRequest()), "-");
  EXPECT_NE(out.find("> Host: " + second.authority() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("bytes=6 reason=OK\n"), std::string::npos) << out;

  // Without nginx or openssl, the https half is skipped; the cross-host half above has already
  // run.
  for (const char* program : {"nginx", "openssl"})
    if (!Have(program)) GTEST_SKIP() << program << " is not installed";
  TestPki pki;
  ASSERT_TRUE(pki.ok());
  // nginx serves https and redirects to second's plain http URL.
  TlsNginx nginx(pki, second.url("/x"));
  ASSERT_TRUE(nginx.ok()) << "nginx did not start";
  ASSERT_EQ(rvtest::Run(fetch + " " + nginx.https("good", "/away.jpg") + " --ca-file " + pki.ca() + " --user cam:secret",
                &out),
            0)
      << out;
  // One request from the first run and one from this run.
  EXPECT_EQ(second.requests().size(), 2u);
  EXPECT_EQ(AuthOf(second.lastRequest()), "-");
  EXPECT_NE(out.find("=Redirected from https to http, password not sent\ndone status=200"), std::string::npos)
      << out;
  // Without credentials the downgrade is followed without a word.
  ASSERT_EQ(rvtest::Run(fetch + " " + nginx.https("good", "/away.jpg") + " --ca-file " + pki.ca(), &out), 0) << out;
  EXPECT_EQ(out.find("Redirected from https"), std::string::npos) << out;

  // The client checks the server by the pin from pki, reports the https-to-http redirect in
  // r.downgrade, and still fetches the body without credentials.
  const Result r = Get(nginx.https("good", "/away.jpg"), [&](THttpCli& h) { h.SslPin = QString::fromStdString(pki.pin("good")); });
  EXPECT_TRUE(r.downgrade);
  EXPECT_EQ(r.body, "second");
  EXPECT_EQ(AuthOf(second.lastRequest()), "-");
}

}  // namespace
