// Digest authorisation: the answers of RFC 2617 and RFC 7616's worked
// examples, and the client's exchanges with a scripted server.
#include <atomic>
#include <gtest/gtest.h>

#include "net/httpcli.h"
#include "support/netservers.h"

using namespace rvtest;

namespace {

// Returns the value after the first "name=": the text between the quotes if it is quoted,
// otherwise the text up to the next comma, trimmed. An unquoted last value with no comma after it
// runs to the end, because left(-1) returns the whole string. An absent name gives an empty
// string.
QString Param(const QString& header, const QString& name) {
  const qsizetype at = header.indexOf(name + '=');
  if (at < 0) return {};
  QString rest = header.mid(at + name.size() + 1);
  if (rest.startsWith('"')) return rest.mid(1, rest.indexOf('"', 1) - 1);
  return rest.left(rest.indexOf(',')).trimmed();
}

// Each row answers a published challenge for user Mufasa, GET /dir/index.html, nonce count 1 and
// the row's client nonce, and the response must equal the published digest. The nonce count is
// written as eight hex digits, and "auth" is chosen even though the challenge also offers
// auth-int.
TEST(DigestAnswer, WorkedExamplesOfTheRfcs) {
  // %1 is filled with the algorithm name through arg, so the MD5 and SHA-256 rows share a single
  // challenge.
  const QString rfc7616 =
      "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=%1, "
      "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
  struct Row {
    QString challenge, password, cnonce, response;
  } rows[] = {
      {"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
       "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
       "Circle Of Life", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
      {rfc7616.arg("MD5"), "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "8ca523f5e9506fed4657c9700eebdbec"},
      {rfc7616.arg("SHA-256"), "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.challenge.toStdString());
    TDigestChallenge c;
    ASSERT_TRUE(ParseDigestChallenge(row.challenge, c));
    const QString answer = DigestAuthorization(c, "Mufasa", row.password, "GET", "/dir/index.html", row.cnonce, 1);
    EXPECT_EQ(Param(answer, "response"), row.response);
    EXPECT_EQ(Param(answer, "nc"), "00000001");
    EXPECT_EQ(Param(answer, "qop"), "auth");
    // The server's opaque value must come back unchanged.
    EXPECT_EQ(Param(answer, "opaque"), c.Opaque);
    EXPECT_EQ(Param(answer, "uri"), "/dir/index.html");
  }
}

// ChooseDigestChallenge refuses Basic alone, an unknown algorithm, a qop of only auth-int, a
// missing nonce and a scheme that merely begins with "Digest". A missing algorithm counts as MD5,
// and SHA-256 is preferred over MD5.
TEST(DigestAnswer, TheStrongestChallengeThatCanBeAnswered) {
  struct Row {
    QStringList offers;
    QString algorithm;  // empty: none can be answered
  } rows[] = {
      {{"Basic realm=\"cam\""}, ""},
      {{"Digest realm=\"cam\", nonce=\"n\""}, "MD5"},
      {{"Digest realm=\"cam\", nonce=\"n\", algorithm=MD5", "Digest realm=\"cam\", nonce=\"n\", algorithm=SHA-256"},
       "SHA-256"},
      {{"Digest realm=\"cam\", nonce=\"n\", algorithm=SHA-512-256"}, ""},
      {{"Digest realm=\"cam\", nonce=\"n\", qop=\"auth-int\""}, ""},
      {{"Digest realm=\"cam\""}, ""},
      {{"DigestX realm=\"cam\", nonce=\"n\""}, ""},
      {{"digest realm=\"a, b\", nonce=\"n\", algorithm=md5-sess, stale=TRUE"}, "md5-sess"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offers.join(" | ").toStdString());
    TDigestChallenge c;
    EXPECT_EQ(ChooseDigestChallenge(row.offers, c), !row.algorithm.isEmpty());
    if (!row.algorithm.isEmpty()) {
      EXPECT_EQ(c.Algorithm, row.algorithm);
    }
  }
  // A quoted realm that holds a comma stays whole, and stale=TRUE counts as true.
  TDigestChallenge c;
  ASSERT_TRUE(ParseDigestChallenge("digest realm=\"a, b\", nonce=\"n\", algorithm=md5-sess, stale=TRUE", c));
  EXPECT_EQ(c.Realm, "a, b");
  EXPECT_TRUE(c.Stale);
}

// A server that answers its requests in turn from a list of responses; the
// last one repeats.
struct Turns {
  // The server is declared last, so answers and count are already set up before its lambda can
  // run. Inside the lambda, this-> is needed because the constructor parameter hides the member.
  // count++ yields the old value, so the first request gets answers[0]. std::min pins later
  // requests to the last answer, so {md5} answers every request with md5. answers must not be
  // empty.
  explicit Turns(std::vector<std::string> answers)
      : answers(std::move(answers)), server([this](const std::string&) {
          size_t i = std::min(count++, this->answers.size() - 1);
          return Script{Send(this->answers[i])};
        }) {}
  std::vector<std::string> answers;
  std::atomic<size_t> count{0};
  ScriptServer server;
};

// Builds a 401 response with one WWW-Authenticate header and the body "no".
std::string Challenge(const std::string& params) {
  return "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: " + params + "\r\nContent-Type: text/html\r\n\r\nno";
}

// The expected request counts: a challenge brings one retry with credentials, a wrong password
// stops after that retry, and a stale nonce allows exactly one more retry with the new nonce. A
// Basic-only challenge, or no user name, brings no retry at all.
TEST(DigestExchange, RetriesOnceAndOnceMoreForAStaleNonce) {
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\npicture";
  const std::string md5 = Challenge("Digest realm=\"cam\", nonce=\"n1\", qop=\"auth\", opaque=\"o\"");
  const std::string stale = Challenge("Digest realm=\"cam\", nonce=\"n2\", qop=\"auth\", stale=true");
  const std::string both = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                           "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", algorithm=MD5\r\n"
                           "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", algorithm=SHA-256\r\n\r\n";
  const std::string basicOnly = Challenge("Basic realm=\"cam\"");
  struct Row {
    const char* name;
    std::vector<std::string> answers;
    QString user;
    size_t requests;
    int status;
    QString algorithm;  // of the last request's answer; empty: Basic or none
  } rows[] = {
      {"right password", {md5, ok}, "cam", 2, 200, "MD5"},
      {"wrong password", {md5}, "cam", 2, 401, "MD5"},
      {"stale nonce, then right", {md5, stale, ok}, "cam", 3, 200, "MD5"},
      {"stale for ever", {md5, stale}, "cam", 3, 401, "MD5"},
      {"the stronger algorithm", {both, ok}, "cam", 2, 200, "SHA-256"},
      {"Basic only", {basicOnly}, "cam", 1, 401, ""},
      {"no user", {md5}, "", 1, 401, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Turns turns(row.answers);
    THttpCli http;
    http.URL = QString::fromStdString(turns.server.url("/cam.jpg?x=1"));
    http.Username = row.user;
    http.Password = "secret";
    QStringList headerData, commands;
    QByteArray body;
    int done = 0, headerBegins = 0;
    http.OnHeaderBegin = [&](THttpCli*) { ++headerBegins; };
    http.OnHeaderData = [&](THttpCli* h) { headerData << h->LastResponse(); };
    http.OnCommand = [&](THttpCli*, const QString& line) { commands << line; };
    http.OnDocData = [&](THttpCli*, const char* data, int len) { body.append(data, len); };
    http.OnRequestDone = [&](THttpCli*, THttpRequest, int) { ++done; };
    http.Get();
    // After completion, PumpFor lets any late events arrive, so done == 1 proves the request
    // finished only once.
    ASSERT_TRUE(PumpUntil([&] { return done > 0; }));
    PumpFor(20);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(turns.count, row.requests);
    EXPECT_EQ(http.StatusCode(), row.status);
    EXPECT_EQ(body, row.status == 200 ? "picture" : "");
    // A refusal reports its status line only, as before.
    EXPECT_EQ(headerData.filter("WWW-Authenticate").size(), 0);
    const QString last = turns.server.lastRequest().c_str();
    // Takes the text after "Authorization: " up to the end of that line. It is empty when the last
    // request carried no such header.
    const QString authorization = last.section("Authorization: ", 1).section("\r\n", 0, 0);
    if (row.algorithm.isEmpty()) {
      EXPECT_FALSE(authorization.startsWith("Digest")) << last.toStdString();
      continue;
    }
    EXPECT_EQ(Param(authorization, "algorithm"), row.algorithm);
    EXPECT_EQ(Param(authorization, "username"), "cam");
    EXPECT_EQ(Param(authorization, "uri"), "/cam.jpg?x=1");
    // Every request sent, retries included, reports its request line through OnCommand.
    EXPECT_EQ(commands.filter("GET /cam.jpg?x=1 HTTP/1.0").size(), int(row.requests));
  }
}

}  // namespace
