// URLs as the HTTP client splits them and the parts of them a redirection
// or a request line needs.
#include <QStringList>
#include <gtest/gtest.h>

#include "net/httpurl.h"

// Each row lists a URL and the six parts ParseURL should return. They are compared as one list, so
// a failure shows every part at once. A host with no scheme leaves Proto empty, while a bare path
// gets "http". Text after "mailto:" is split at "@" into user and host. Only the first colon of
// the credentials separates user from password, and empty input gives all-empty parts.
TEST(HttpUrl, SplitsAsTheClientNeedsIt) {
  struct Row {
    QString url, proto, user, pass, host, port, path;
  } rows[] = {
      {"http://cam.example.com/pic.jpg", "http", "", "", "cam.example.com", "", "/pic.jpg"},
      {"http://u:p@cam:8080/a/b.jpg?x=1", "http", "u", "p", "cam", "8080", "/a/b.jpg?x=1"},
      {"http://user@cam/x", "http", "user", "", "cam", "", "/x"},
      {"http://cam:81", "http", "", "", "cam", "81", ""},
      {"cam.example.com/pic.jpg", "", "", "", "cam.example.com", "", "/pic.jpg"},
      {"/pic.jpg", "http", "", "", "", "", "/pic.jpg"},
      {"http:/pic.jpg", "http", "", "", "", "", "/pic.jpg"},
      {"mailto:someone@example.com", "mailto", "someone", "", "example.com", "", ""},
      {"ftp://a:b:c@host/", "ftp", "a", "b:c", "host", "", "/"},
      {"", "", "", "", "", "", ""},
  };
  for (const Row& r : rows) {
    THttpUrlParts p = ParseURL(r.url);
    EXPECT_EQ(QStringList({p.Proto, p.User, p.Pass, p.Host, p.Port, p.Path}),
              QStringList({r.proto, r.user, r.pass, r.host, r.port, r.path}))
        << r.url.toStdString();
  }
}

// DocNameOf takes the last path segment before any query, or the directory name when the path ends
// in a slash. It falls back to "document.htm" for "/" or empty input and cuts a 300-character name
// to 255.
TEST(HttpUrl, DocumentNames) {
  const std::pair<QString, QString> rows[] = {
      {"/cams/pic.jpg", "pic.jpg"},      {"/cams/pic.jpg?t=1/2", "pic.jpg"},
      {"/cams/", "cams"},                {"/", "document.htm"},
      {"", "document.htm"},              {"/" + QString(300, 'n'), QString(255, 'n')},
  };
  for (auto& [path, name] : rows) EXPECT_EQ(DocNameOf(path), name) << path.toStdString();
}

// UrlSchemeLength counts a scheme only when it starts the text with a letter and is followed by a
// colon, so "svn+ssh" gives 7. A colon inside a query, a leading digit, a space or empty text
// gives -1.
TEST(HttpUrl, SchemesAndTheirPorts) {
  const std::pair<QString, qsizetype> refs[] = {
      {"http://cam/x", 4},        {"HTTPS://cam/x", 5},  {"svn+ssh://h/", 7},
      {"/login?next=http://x/", -1}, {"1http://cam/", -1}, {"cam.jpg", -1},
      {"", -1},                   {"a b:c", -1},
  };
  for (auto& [ref, length] : refs) EXPECT_EQ(UrlSchemeLength(ref), length) << ref.toStdString();

  // EffectiveUrlPort gives 443 for https in any letter case and 80 for any other scheme when no
  // port is set. It strips leading zeros from a numeric port ("0443" becomes "443") and passes a
  // non-numeric port through unchanged.
  struct Row {
    QString scheme, port, effective;
  } rows[] = {
      {"http", "", "80"},  {"HTTPS", "", "443"}, {"https", "0443", "443"},
      {"http", "8080", "8080"}, {"ftp", "", "80"},  {"http", "x1", "x1"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(EffectiveUrlPort(r.scheme, r.port), r.effective) << r.scheme.toStdString() << r.port.toStdString();
  EXPECT_TRUE(IsUrlScheme("HtTpS", "https"));
  EXPECT_FALSE(IsUrlScheme("https2", "https"));
  EXPECT_EQ(UnbracketedHost("[::1]"), "::1");
  EXPECT_EQ(UnbracketedHost("cam"), "cam");
}
