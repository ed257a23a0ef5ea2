// The web gallery against a running server: pages, JSON, pictures and
// thumbnails of a store with three sites, conditional answers, every way of
// reaching outside the recorded pictures, logins and https.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QBuffer>
#include <QProcess>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>
#include <chrono>

#include "gallery/gallerypassword.h"
#include "gallery/galleryrequest.h"
#include "galleryfixture.h"

using namespace gallerytest;

namespace {

// ---- the parsing of what a client sends ----

TEST(GalleryRequest, PathsNameOnlyWhatTheGalleryServes) {
  // `site` holds the decoded title as UTF-8 bytes, and it is empty whenever the page is NotFound.
  struct Case {
    const char* path;
    TGalleryPage page;
    const char* site;
  };
  // Escapes are decoded per segment, so "%20" gives a space and "%C3%85" the letter Å. Every case
  // below is NotFound with no site: a segment that decodes to "..", a slash or backslash hidden in
  // a title, a NUL, a bad or non-UTF-8 escape, an empty segment, an impossible date, an id that is
  // zero, negative or overflowing, a trailing slash after a file name, or no leading slash.
  const Case cases[] = {
      {"/", TGalleryPage::Index, ""},
      {"/api/sites", TGalleryPage::ApiSites, ""},
      {"/site/Harbour/", TGalleryPage::Site, "Harbour"},
      {"/site/Harbour%20Cam/latest.jpg", TGalleryPage::Latest, "Harbour Cam"},
      {"/site/%3Cscript%3E/2026-12-01/", TGalleryPage::Day, "<script>"},
      {"/site/%C3%85s/picture/12/", TGalleryPage::Picture, "\xC3\x85s"},
      {"/site/A/file/12", TGalleryPage::PictureFile, "A"},
      {"/site/A/thumb/12.jpg", TGalleryPage::Thumbnail, "A"},
      {"/site/A/video/2026-12-01.mp4", TGalleryPage::Video, "A"},
      // Whatever could step out of a directory or name two entries is nothing.
      {"/site/../", TGalleryPage::NotFound, ""},
      {"/site/%2e%2e/latest.jpg", TGalleryPage::NotFound, ""},
      {"/site/A%2F..%2FB/", TGalleryPage::NotFound, ""},
      {"/site/A%5C..%5CB/", TGalleryPage::NotFound, ""},
      {"/site/A/video/..%2Fstore.sqlite", TGalleryPage::NotFound, ""},
      {"/site/A/video/.mp4", TGalleryPage::NotFound, ""},
      {"/site/A%00/", TGalleryPage::NotFound, ""},
      {"/site/A%/", TGalleryPage::NotFound, ""},
      {"/site/A%G1/", TGalleryPage::NotFound, ""},
      {"/site/%FF/", TGalleryPage::NotFound, ""},
      {"/site//", TGalleryPage::NotFound, ""},
      {"/site/A//latest.jpg", TGalleryPage::NotFound, ""},
      {"/site/A/2026-13-01/", TGalleryPage::NotFound, ""},
      {"/site/A/picture/0/", TGalleryPage::NotFound, ""},
      {"/site/A/picture/-1/", TGalleryPage::NotFound, ""},
      {"/site/A/file/99999999999999999999", TGalleryPage::NotFound, ""},
      {"/site/A/latest.jpg/", TGalleryPage::NotFound, ""},
      {"/static/../store.sqlite", TGalleryPage::NotFound, ""},
      {"site/A/", TGalleryPage::NotFound, ""},
  };
  for (const Case& c : cases) {
    const TGalleryRoute r = ParseGalleryPath(c.path);
    EXPECT_EQ(r.Page, c.page) << c.path;
    EXPECT_EQ(r.Site, QString::fromUtf8(c.site)) << c.path;
  }
  // The date and the id are parsed out as values too, the id from before the ".jpg" suffix.
  const TGalleryRoute day = ParseGalleryPath("/site/A/2026-12-01/");
  EXPECT_EQ(day.Day, QDate(2026, 12, 1));
  EXPECT_EQ(ParseGalleryPath("/site/A/thumb/12.jpg").Id, 12);
  // A title survives the way out to a link and back in, dots included.
  for (const QString& title : {QString("Harbour Cam"), QString("a?c#d%e&<b>"), QString("Åsgårdstrand")})
    EXPECT_EQ(ParseGalleryPath("/site/" + PathSegment(title) + "/").Site, title);
}

TEST(GalleryRequest, CookiesFormsAndEscaping) {
  const QByteArray token(64, 'a');
  // The name must match a whole cookie name: "xrvsession" is skipped, spaces around "=" are
  // allowed, and a name with no "=" yields nothing.
  EXPECT_EQ(CookieValue("theme=dark; rvsession=" + token + "; x=1", "rvsession"), token);
  EXPECT_EQ(CookieValue("xrvsession=1;rvsession = 2", "rvsession"), "2");
  EXPECT_TRUE(CookieValue("rvsession", "rvsession").isEmpty());
  // A session token is exactly 64 characters; 63 are refused, and 64 upper-case letters are
  // refused where 64 lower-case ones pass.
  EXPECT_TRUE(IsSessionToken(token));
  EXPECT_FALSE(IsSessionToken(QByteArray(63, 'a')));
  EXPECT_FALSE(IsSessionToken(QByteArray(64, 'A')));
  // Form values are URL-decoded with "+" read as a space; a broken escape gives an empty value,
  // and a field name must match in full.
  EXPECT_EQ(FormField("a=1&password=p%26w+rd%3D", "password"), "p&w rd=");
  EXPECT_EQ(FormField("password=%zz", "password"), "");
  EXPECT_EQ(FormField("pass=1", "password"), "");
  // All five HTML-special characters are replaced, the single quote by a numeric reference.
  EXPECT_EQ(HtmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST(GalleryPassword, OnlyTheSaltedHashIsStoredAndOnlyThePasswordMatches) {
  const QString stored = HashWebPassword("correct horse");
  EXPECT_FALSE(stored.contains("correct"));
  EXPECT_NE(stored, HashWebPassword("correct horse"));  // a fresh salt each time
  EXPECT_TRUE(VerifyWebPassword("correct horse", stored));
  EXPECT_FALSE(VerifyWebPassword("correct horsE", stored));
  EXPECT_FALSE(VerifyWebPassword("", stored));
  // Strings shaped like the stored form but with a zero or a very large second field, another
  // first field or a cut-off end fail to verify, and so do strings of no known shape.
  for (const QString& broken : {QString(), QString("plain"), QString("pbkdf2-sha256$0$AAAA$AAAA"),
                               QString("pbkdf2-sha256$999999999$AAAA$AAAA"), QString("md5$1$AAAA$AAAA"),
                               stored.left(stored.size() - 4)})
    EXPECT_FALSE(VerifyWebPassword("correct horse", broken)) << broken.toStdString();
}

// ---- the running server ----

struct Gallery : testing::Test {
  GalleryStore store;
  TPictureEntry harbour[4], pier[2], hostile, symlinked, elsewhere, broken;

  // Harbour's pictures fall on 1 December at 12:00 and 12:30, then 2 December and 3 December at
  // noon, the last one 800 wide; Pier's fall on 1 and 2 December at 12:10.
  void SetUp() override {
    harbour[0] = store.Picture(store.Harbour, "h0.jpg", At(0, 0));
    harbour[1] = store.Picture(store.Harbour, "h1.jpg", At(0, 30));
    harbour[2] = store.Picture(store.Harbour, "h2.jpg", At(1, 0));
    harbour[3] = store.Picture(store.Harbour, "h3.jpg", At(2, 0), 800);
    pier[0] = store.Picture(store.Pier, "p0.jpg", At(0, 10));
    pier[1] = store.Picture(store.Pier, "p1.jpg", At(1, 10));
    hostile = store.Picture(store.Hostile, "x.jpg", At(1, 20));
    // A recorded name that is a symlink to a file outside the site's
    // directory, and a row pointing into another site's directory.
    const QString outside = store.root + "/secret.jpg";
    // secret.jpg sits in the store root, outside every site directory; the 404 test also checks
    // that its name never appears in an answer.
    QFile::copy(harbour[0].File, outside);
    QFile::link(outside, store.SiteDir(store.Harbour) + "/link.jpg");
    symlinked = store.Record(store.Harbour, store.SiteDir(store.Harbour) + "/link.jpg", At(0, 40));
    elsewhere = store.Record(store.Pier, harbour[1].File, At(0, 50));
    // The file cannot be decoded as a picture, so making its thumbnail fails.
    rvtest::WriteFile(store.SiteDir(store.Pier).toStdString() + "/broken.jpg", "\xFF\xD8not a picture");
    broken = store.Record(store.Pier, store.SiteDir(store.Pier) + "/broken.jpg", At(0, 55));
    QDir().mkpath(store.SiteDir(store.Harbour) + "/timelapse");
    // The day's video is found by its date name under the site's timelapse directory; linked.mp4
    // leads out to the store root and must be neither listed nor served.
    rvtest::WriteFile(store.SiteDir(store.Harbour).toStdString() + "/timelapse/2026-12-01.mp4", "not really a video");
    rvtest::WriteFile(store.root.toStdString() + "/outside.mp4", "outside");
    QFile::link(store.root + "/outside.mp4", store.SiteDir(store.Harbour) + "/timelapse/linked.mp4");
  }

  // PathSegment encodes a title the way the server expects it in a link, so even the hostile title
  // can be reached.
  std::string Site(const QString& title) { return "/site/" + PathSegment(title).toStdString() + "/"; }
};

TEST_F(Gallery, EveryPageAndTheJsonShowTheRecordedPictures) {
  Serving g(Config(store));
  ASSERT_TRUE(g.error.isEmpty()) << g.error.toStdString();

  const TAnswer index = Fetch(g.base + "/");
  ASSERT_EQ(index.Status, 200);
  // One tile per site; Harbour's tile shows its newest picture, harbour[3], saved At(2) =
  // 2026-12-03 12:00:00.
  EXPECT_EQ(Count(index.Body, "class=\"tile\""), 3u);
  EXPECT_NE(index.Body.find("/site/Harbour/thumb/" + std::to_string(harbour[3].Id) + ".jpg"), std::string::npos);
  EXPECT_NE(index.Body.find("2026-12-03 12:00:00"), std::string::npos);
  // The hostile title shows as text, everywhere it appears.
  EXPECT_EQ(index.Body.find("<script>alert"), std::string::npos);
  EXPECT_NE(index.Body.find("&quot;&#39;&gt;&lt;script&gt;alert(1)"), std::string::npos);
  // The one script tag is the page's own, allowed by script-src 'self', while default-src 'none'
  // blocks any kind of resource the policy does not name.
  EXPECT_EQ(Count(index.Body, "<script"), 1u);  // our own, from our own address
  EXPECT_NE(index.Header("content-security-policy").find("script-src 'self'"), std::string::npos);
  EXPECT_NE(index.Header("content-security-policy").find("default-src 'none'"), std::string::npos);

  const TAnswer json = Fetch(g.base + "/api/sites");
  ASSERT_EQ(json.Status, 200);
  EXPECT_EQ(json.Header("content-type"), "application/json");
  const QJsonArray sites = QJsonDocument::fromJson(QByteArray::fromStdString(json.Body)).array();
  ASSERT_EQ(sites.size(), 3);
  std::map<QString, qint64> newest;
  for (const QJsonValue& v : sites) {
    const QJsonObject s = v.toObject();
    // Each site's object carries its newest picture's id under "newest"; for Pier that is pier[1]
    // on 2 December at 12:10, not the elsewhere and broken rows, which were recorded later but
    // fall on 1 December.
    newest[s["title"].toString()] = s["newest"].toObject()["id"].toInteger();
  }
  EXPECT_EQ(newest[store.Harbour], harbour[3].Id);
  EXPECT_EQ(newest[store.Pier], pier[1].Id);
  EXPECT_EQ(newest[store.Hostile], hostile.Id);

  const TAnswer site = Fetch(g.base + "/site/harbour/");  // titles match ignoring case
  ASSERT_EQ(site.Status, 200);
  // 1 December counts three Harbour rows, h0, h1 and the symlink's row at 12:40.
  EXPECT_NE(site.Body.find(">2026-12-01</a> <span class=\"count\">3 pictures"), std::string::npos);
  EXPECT_NE(site.Body.find(">2026-12-03</a> <span class=\"count\">1 pictures"), std::string::npos);
  EXPECT_LT(site.Body.find("2026-12-03"), site.Body.find("2026-12-01"));  // newest day first
  // The video link uses the site's stored title, Harbour, even though the page was asked for as
  // harbour.
  EXPECT_NE(site.Body.find("<video controls preload=\"none\" src=\"/site/Harbour/video/2026-12-01.mp4\""), std::string::npos);
  EXPECT_EQ(site.Body.find("linked.mp4"), std::string::npos);
  EXPECT_EQ(Fetch(g.base + Site(store.Hostile)).Body.find("<script>alert"), std::string::npos);

  const TAnswer day = Fetch(g.base + "/site/Harbour/2026-12-01/");
  ASSERT_EQ(day.Status, 200);
  // The symlinked row is included among the three thumbnails, and within the day the newer h1
  // comes before h0.
  EXPECT_EQ(Count(day.Body, "<img loading=\"lazy\""), 3u);  // with the symlink's row
  EXPECT_LT(day.Body.find("picture/" + std::to_string(harbour[1].Id) + "/"),
            day.Body.find("picture/" + std::to_string(harbour[0].Id) + "/"));

  const TAnswer picture = Fetch(g.base + "/site/Harbour/picture/" + std::to_string(harbour[2].Id) + "/");
  ASSERT_EQ(picture.Status, 200);
  // Neighbours run across days in saved order: before harbour[2] on 2 December comes the symlink's
  // row from 1 December at 12:40, and after it comes harbour[3].
  EXPECT_NE(picture.Body.find("id=\"prev\" rel=\"prev\" href=\"/site/Harbour/picture/" + std::to_string(symlinked.Id)),
            std::string::npos);
  EXPECT_NE(picture.Body.find("id=\"next\" rel=\"next\" href=\"/site/Harbour/picture/" + std::to_string(harbour[3].Id)),
            std::string::npos);
  EXPECT_NE(picture.Body.find("src=\"/site/Harbour/file/" + std::to_string(harbour[2].Id)), std::string::npos);

  const TAnswer file = Fetch(g.base + "/site/Harbour/file/" + std::to_string(harbour[2].Id));
  EXPECT_EQ(file.Status, 200);
  EXPECT_EQ(file.Header("content-type"), "image/jpeg");
  // The file is sent byte for byte as stored.
  EXPECT_EQ(QByteArray::fromStdString(file.Body), rvtest::ReadFile(harbour[2].File.toStdString()));

  const TAnswer video = Fetch(g.base + "/site/Harbour/video/2026-12-01.mp4");
  EXPECT_EQ(video.Status, 200);
  EXPECT_EQ(video.Header("content-type"), "video/mp4");
  EXPECT_EQ(video.Body, "not really a video");

  // Thumbnails: 320 wide, made once and then served from the cache.
  const std::string thumbPath = "/site/Harbour/thumb/" + std::to_string(harbour[3].Id) + ".jpg";
  const TAnswer thumb = Fetch(g.base + thumbPath);
  ASSERT_EQ(thumb.Status, 200);
  EXPECT_EQ(thumb.Header("content-type"), "image/jpeg");
  QByteArray bytes = QByteArray::fromStdString(thumb.Body);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TPixelGraphic decoded;
  decoded.LoadFromStream(buffer, "jpg");
  EXPECT_EQ(decoded.Width(), 320);
  EXPECT_EQ(decoded.Height(), 240);
  EXPECT_EQ(QDir(store.root + "/cache").entryList(QDir::Files).size(), 1);
  EXPECT_EQ(Fetch(g.base + thumbPath).Body, thumb.Body);
  EXPECT_EQ(QDir(store.root + "/cache").entryList(QDir::Files).size(), 1);
  // A broken picture has no thumbnail, and the server goes on.
  EXPECT_EQ(Fetch(g.base + "/site/Pier/thumb/" + std::to_string(broken.Id) + ".jpg").Status, 404);
  EXPECT_EQ(Fetch(g.base + "/site/Pier/thumb/" + std::to_string(pier[0].Id) + ".jpg").Status, 200);
}

TEST_F(Gallery, ADayPagesTwoHundredPicturesNewestFirst) {
  // These are rows only, one minute apart from 6 December 12:00; the 450 rows make pages of 200,
  // 200 and 50 with the newest first, so page 1 starts at 19:29 and page 3 ends at 12:00.
  for (int i = 0; i < 450; ++i) store.Record(store.Pier, store.SiteDir(store.Pier) + QString("/many%1.jpg").arg(i), At(5, i));
  Serving g(Config(store));
  const std::string day = g.base + "/site/Pier/2026-12-06/";
  const TAnswer first = Fetch(day), last = Fetch(day + "?page=3");
  EXPECT_EQ(Count(first.Body, "<img loading=\"lazy\""), 200u);
  EXPECT_EQ(Count(last.Body, "<img loading=\"lazy\""), 50u);
  EXPECT_NE(first.Body.find("page 1 of 3"), std::string::npos);
  EXPECT_NE(first.Body.find("alt=\"19:29:00\""), std::string::npos);  // the newest, 12:00 + 449 minutes
  EXPECT_NE(last.Body.find("alt=\"12:00:00\""), std::string::npos);
  // A page past the last, page 0 and a non-number are all 404, and so is a day with no pictures.
  for (const char* bad : {"?page=4", "?page=0", "?page=x"}) EXPECT_EQ(Fetch(day + bad).Status, 404) << bad;
  EXPECT_EQ(Fetch(g.base + "/site/Pier/2026-11-30/").Status, 404);
}

TEST_F(Gallery, LatestAnswersNotModifiedUntilANewerPictureIsSaved) {
  Serving g(Config(store));
  const std::string latest = g.base + "/site/Harbour/latest.jpg";
  // Latest is the newest Harbour picture, harbour[3], sent with an ETag and a Last-Modified
  // header.
  const TAnswer first = Fetch(latest);
  ASSERT_EQ(first.Status, 200);
  EXPECT_EQ(QByteArray::fromStdString(first.Body), rvtest::ReadFile(harbour[3].File.toStdString()));
  const std::string etag = first.Header("etag");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(first.Header("last-modified").empty());
  // A matching If-None-Match, or the Last-Modified value sent back as If-Modified-Since, gives 304
  // with no body and the same ETag; a different tag gets the full picture, and a HEAD request gets
  // 200.
  const TAnswer same = Fetch(latest, {.Headers = {"If-None-Match: " + etag}});
  EXPECT_EQ(same.Status, 304);
  EXPECT_TRUE(same.Body.empty());
  EXPECT_EQ(same.Header("etag"), etag);
  EXPECT_EQ(Fetch(latest, {.Headers = {"If-Modified-Since: " + first.Header("last-modified")}}).Status, 304);
  EXPECT_EQ(Fetch(latest, {.Headers = {"If-None-Match: \"other\""}}).Status, 200);
  EXPECT_EQ(Fetch(latest, {.Method = "HEAD"}).Status, 200);

  const TPictureEntry newer = store.Picture(store.Harbour, "h4.jpg", At(3), 320);
  // The server reads the record afresh at most a second later.
  TAnswer after;
  // Polls for up to 100 × 100 ms = 10 s, stopping at the first answer that is not 304.
  for (int i = 0; i < 100 && (after = Fetch(latest, {.Headers = {"If-None-Match: " + etag}})).Status == 304; ++i)
    usleep(100 * 1000);
  EXPECT_EQ(after.Status, 200);
  EXPECT_EQ(QByteArray::fromStdString(after.Body), rvtest::ReadFile(newer.File.toStdString()));
  // The new picture, At(3), becomes latest and brings a new ETag.
  EXPECT_NE(after.Header("etag"), etag);
}

TEST_F(Gallery, NothingOutsideTheRecordedPicturesOfKnownSitesIsServed) {
  Serving g(Config(store));
  const std::string id = std::to_string(harbour[0].Id);
  // Each path tries a different way out: ".." raw or encoded in the path or in a title, an unknown
  // site, a row whose file is a symlink, lies in another site's directory or belongs to another
  // site, an id with no row, a symlinked or missing video, a file name used as a page, and paths
  // outside /site/.
  const std::string paths[] = {
      "/site/Harbour/../Pier/",
      "/site/Harbour/..%2F..%2Fstore.sqlite",
      "/site/Harbour%2F..%2FPier/",
      "/site/%2e%2e/latest.jpg",
      "/site/..%2F..%2Fetc%2Fpasswd/latest.jpg",
      "/site/Nowhere/latest.jpg",
      "/site/Nowhere/",
      "/site/Harbour/file/" + std::to_string(symlinked.Id),            // a symlink out of the directory
      "/site/Harbour/thumb/" + std::to_string(symlinked.Id) + ".jpg",
      "/site/Pier/file/" + std::to_string(elsewhere.Id),               // another site's directory
      "/site/Pier/file/" + id,                                         // another site's picture
      "/site/Harbour/file/999999",
      "/site/Harbour/video/linked.mp4",
      "/site/Harbour/video/missing.mp4",
      "/site/Harbour/video/..%2F..%2F..%2Foutside.mp4",
      "/site/Harbour/h0.jpg",
      "/store.sqlite",
      "/static/../store.sqlite",
      "/etc/passwd",
  };
  for (const std::string& path : paths) {
    const TAnswer a = Fetch(g.base + path);
    EXPECT_EQ(a.Status, 404) << path;
    // A 404 alone is not enough: the body must not leak the copied picture's name either.
    EXPECT_EQ(a.Body.find("secret"), std::string::npos) << path;
  }
  // Only GET, HEAD and the forms' POST.
  EXPECT_EQ(Fetch(g.base + "/site/Harbour/file/" + id, {.Method = "DELETE"}).Status, 405);
  EXPECT_EQ(Fetch(g.base + "/site/Harbour/file/" + id, {.Method = "POST", .Body = "x"}).Status, 405);
  EXPECT_EQ(Fetch(g.base + "/site/Harbour/file/" + id).Status, 200);
}

TEST_F(Gallery, OffLoopbackAPasswordIsRequiredAndLoginsAreSlowedPerAddress) {
  TGalleryServer refused;
  // Listening on every address with no password hash is refused with a message, and the server
  // stays stopped; localhost:80 is refused too.
  const QString why = refused.Start(Config(store, "0.0.0.0:0"));
  EXPECT_TRUE(why.contains("password is required")) << why.toStdString();
  EXPECT_FALSE(refused.Running());
  EXPECT_FALSE(refused.Start(Config(store, "localhost:80")).isEmpty());

  TGalleryConfig config = Config(store, "0.0.0.0:0");
  config.PasswordHash = HashWebPassword("open sesame");
  config.LoginDelaySeconds = 600;  // far longer than any test machine's pause
  Serving g(config);
  ASSERT_TRUE(g.error.isEmpty()) << g.error.toStdString();
  const std::string latest = g.base + "/site/Harbour/latest.jpg";
  // Without a session, a page redirects to /login while pictures and JSON get 401; the login page
  // and the stylesheet stay open, and a well-formed token the server never issued counts as no
  // session.
  const TAnswer anonymous = Fetch(g.base + "/");
  EXPECT_EQ(anonymous.Status, 303);
  EXPECT_EQ(anonymous.Header("location"), "/login");
  EXPECT_EQ(Fetch(latest).Status, 401);
  EXPECT_EQ(Fetch(g.base + "/api/sites").Status, 401);
  EXPECT_EQ(Fetch(g.base + "/login").Status, 200);
  EXPECT_EQ(Fetch(g.base + "/static/gallery.css").Status, 200);
  EXPECT_EQ(Fetch(g.base + "/", {.Headers = {"Cookie: rvsession=" + std::string(64, 'a')}}).Status, 303);

  // A wrong password from one address: that address waits, even with the
  // right one; another address logs in.
  EXPECT_EQ(Fetch(g.base + "/login", {.Method = "POST", .Body = "password=guess"}).Status, 403);
  const TAnswer waiting = Fetch(g.base + "/login", {.Method = "POST", .Body = "password=open+sesame"});
  EXPECT_EQ(waiting.Status, 429);
  EXPECT_FALSE(waiting.Header("retry-after").empty());
  EXPECT_TRUE(waiting.Header("set-cookie").empty());

  const TAnswer login = Fetch(g.base + "/login", {.Method = "POST", .Body = "password=open+sesame", .FromHost = "127.0.0.2"});
  EXPECT_EQ(login.Status, 303);
  const std::string cookie = login.Header("set-cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  // The cookie's name=value pair, up to the first ';', is sent back as the session.
  const std::string session = "Cookie: " + cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(Fetch(g.base + "/", {.Headers = {session}}).Status, 200);
  EXPECT_EQ(Fetch(latest, {.Headers = {session}}).Status, 200);
  // Only a POST ends the session; afterwards the same cookie gets 401.
  EXPECT_EQ(Fetch(g.base + "/logout", {.Headers = {session}}).Status, 405);  // a GET logs nobody out
  EXPECT_EQ(Fetch(g.base + "/logout", {.Method = "POST", .Headers = {session}}).Status, 303);
  EXPECT_EQ(Fetch(latest, {.Headers = {session}}).Status, 401);
}

TEST_F(Gallery, ServesHttpsWithACertificateMadeNow) {
  const std::string key = store.root.toStdString() + "/key.pem", cert = store.root.toStdString() + "/cert.pem";
  rvtest::RunOk("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
                "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null");
  TGalleryConfig config = Config(store);
  config.CertFile = QString::fromStdString(cert);
  config.KeyFile = QString::fromStdString(key);
  config.PasswordHash = HashWebPassword("pw");
  TGalleryServer server;
  ASSERT_EQ(server.Start(config), QString());
  EXPECT_TRUE(server.Url().startsWith("https://127.0.0.1:"));
  const std::string base = "https://127.0.0.1:" + std::to_string(server.Port());
  const TAnswer login = Fetch(base + "/login", {.Method = "POST", .Body = "password=pw", .CaFile = cert});
  EXPECT_EQ(login.Status, 303);
  EXPECT_NE(login.Header("set-cookie").find("; Secure"), std::string::npos);
  const std::string session = "Cookie: " + login.Header("set-cookie").substr(0, login.Header("set-cookie").find(';'));
  const TAnswer latest = Fetch(base + "/site/Harbour/latest.jpg", {.Headers = {session}, .CaFile = cert});
  EXPECT_EQ(latest.Status, 200);
  EXPECT_EQ(QByteArray::fromStdString(latest.Body), rvtest::ReadFile(harbour[3].File.toStdString()));
  // A plain-text request to the TLS port gets no HTTP answer at all, so Status stays 0.
  EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(server.Port()) + "/").Status, 0);  // no plain answer

  config.KeyFile = store.root + "/missing.pem";
  EXPECT_TRUE(server.Start(config).contains("missing.pem"));
}

// Reads an event stream on a raw socket until `what` arrives or 20 s pass.
bool StreamShows(int fd, const std::string& what, std::string& seen) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find(what) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Each wait lasts at most 200 ms, so the deadline is checked at least five times a second.
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, size_t(n));
  }
  return seen.find(what) != std::string::npos;
}

TEST_F(Gallery, OpenPagesHearOfEachNewPicture) {
  TGalleryConfig config = Config(store);
  config.Live = TGalleryLive::Events;
  Serving g(config);
  ASSERT_TRUE(g.error.isEmpty());
  EXPECT_NE(Fetch(g.base + "/").Body.find("data-live=\"events\""), std::string::npos);
  // A raw socket is used because the stream never ends, and Fetch waits for a complete answer.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(g.server.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const std::string ask = "GET /events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n";
  ASSERT_EQ(write(fd, ask.data(), ask.size()), ssize_t(ask.size()));
  std::string seen;
  // The stream opens with a retry: field and the event-stream content type.
  ASSERT_TRUE(StreamShows(fd, "retry:", seen)) << seen;
  EXPECT_NE(seen.find("text/event-stream"), std::string::npos);

  const TPictureEntry fresh = store.Picture(store.Pier, "p2.jpg", At(3));
  // A picture recorded only in the store reaches the stream as a picture event that names its id
  // and site.
  EXPECT_TRUE(StreamShows(fd, "\"id\":" + std::to_string(fresh.Id), seen)) << seen;
  EXPECT_NE(seen.find("event: picture\ndata: {\"id\":" + std::to_string(fresh.Id) + ",\"site\":\"Pier\"}"), std::string::npos) << seen;
  // The front end that saved it may also say so itself.
  g.server.PictureSaved(store.Harbour, 4242);
  EXPECT_TRUE(StreamShows(fd, "\"id\":4242", seen)) << seen;
  // Stopping with a listener connected ends its stream.
  g.server.Stop();
  char byte;
  pollfd p{fd, POLLIN, 0};
  // Drains the socket until the server closes it or 5 s pass without data.
  while (poll(&p, 1, 5000) > 0 && read(fd, &byte, 1) > 0) {
  }
  close(fd);
  // After Stop nothing listens, so Fetch gets no answer.
  EXPECT_EQ(Fetch(g.base + "/events").Status, 0);
}

}  // namespace

namespace {

// The collector's commands: the password goes in as a hash only, serving
// off loopback waits for it, and serve runs until told to stop.
TEST_F(Gallery, CollectorStoresTheWebPasswordAndServesUntilStopped) {
  // The collector program from the build's binary directory, pointed at the fixture's store.
  const std::string collect = rvtest::BinDir() + "/reruvudod-collect --store " + store.storeFile.toStdString();
  std::string out;
  // Exits with 1 and the password message, because no web password is stored yet.
  EXPECT_EQ(rvtest::Run(collect + " serve --listen 0.0.0.0:0 2>&1", &out), 1);
  EXPECT_NE(out.find("password is required"), std::string::npos) << out;
  // set-web-password reads the password from standard input; empty input is refused with a
  // non-zero exit.
  rvtest::RunOk("printf 'hunter2 pass\\n' | " + collect + " set-web-password");
  // The password is read back through a fresh key store on the same file, so only what was saved
  // counts.
  const QString stored = StoredWebPassword(TKeyStore(store.storeFile));
  EXPECT_FALSE(stored.contains("hunter2"));
  EXPECT_TRUE(VerifyWebPassword("hunter2 pass", stored));
  EXPECT_NE(rvtest::Run("printf '' | " + collect + " set-web-password 2>/dev/null"), 0);

  const std::string log = store.root.toStdString() + "/serve.log";
  // The server runs in the background, with its standard error going to serve.log and its process
  // id to the pid file.
  rvtest::RunOk(collect + " serve --listen 0.0.0.0:0 >/dev/null 2>" + log + " & echo $! > " + store.root.toStdString() + "/pid");
  const std::string pid = rvtest::ReadFile(store.root.toStdString() + "/pid").trimmed().toStdString();
  std::string url;
  for (int i = 0; i < 600 && url.empty(); ++i) {
    const std::string text = rvtest::ReadFile(log).toStdString();
    const size_t at = text.find("http://");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) url = text.substr(at, text.find('\n', at) - at);
    else usleep(100 * 1000);
  }
  ASSERT_FALSE(url.empty()) << rvtest::ReadFile(log).toStdString();
  const std::string port = url.substr(url.rfind(':') + 1);
  const std::string base = "http://127.0.0.1:" + port.substr(0, port.find('/'));
  EXPECT_EQ(Fetch(base + "/api/sites").Status, 401);
  const TAnswer login = Fetch(base + "/login", {.Method = "POST", .Body = "password=hunter2+pass"});
  ASSERT_EQ(login.Status, 303);
  const std::string session = "Cookie: " + login.Header("set-cookie").substr(0, login.Header("set-cookie").find(';'));
  EXPECT_EQ(Fetch(base + "/site/Pier/latest.jpg", {.Headers = {session}}).Status, 200);
  // With no Live setting of its own, the collector's server marks its pages for polling rather
  // than for an event stream.
  EXPECT_NE(Fetch(base + "/", {.Headers = {session}}).Body.find("data-live=\"poll\""), std::string::npos);
  // Sends TERM, then waits until the process is gone, so the next fetch meets a closed port.
  EXPECT_EQ(rvtest::Run("kill -TERM " + pid + " && while kill -0 " + pid + " 2>/dev/null; do sleep 0.1; done"), 0);
  EXPECT_EQ(Fetch(base + "/").Status, 0);
}

}  // namespace

namespace {

// A real browser: the index with its tiles, a new picture arriving while it
// is open, a day's thumbnails (but not the symlinked picture's), and stepping
// between pictures by key.  The
// screenshots stay in the build tree.
TEST_F(Gallery, ChromiumShowsThePagesAndANewPictureWithoutAReload) {
  if (!rvtest::Have("chromium")) GTEST_SKIP() << "chromium is not installed: the browser test is skipped";
  TGalleryConfig config = Config(store);
  config.Live = TGalleryLive::Events;
  Serving g(config);
  ASSERT_TRUE(g.error.isEmpty());
  // Screenshots go under RV_BUILD_DIR when it is set, and under the temporary store root
  // otherwise.
  const QString shots = qEnvironmentVariable("RV_BUILD_DIR", store.root) + "/test-screenshots/gallery";
  QProcess browser;
  browser.setProcessChannelMode(QProcess::MergedChannels);
  // The script gets the base URL, a day page, a picture page and the screenshot directory.
  browser.start("/usr/bin/python3", {RV_TEST_SOURCE_DIR "/gallery/browser.py", QString::fromStdString(g.base),
                                     "/site/Harbour/2026-12-01/",
                                     QString("/site/Harbour/picture/%1/").arg(harbour[1].Id), shots});
  QByteArray output;
  // The script prints READY once its pages are open, or FAILED; a minute with no output also ends
  // the wait.
  while (!output.contains("READY") && !output.contains("FAILED") && browser.waitForReadyRead(60000))
    output += browser.readAll();
  ASSERT_TRUE(output.contains("READY")) << output.toStdString();
  const TPictureEntry fresh = store.Picture(store.Pier, "p9.jpg", At(4));
  // Tells the script the new picture's site and id, then closes its input.
  browser.write(QString("SAVED Pier %1\n").arg(fresh.Id).toUtf8());
  browser.closeWriteChannel();
  ASSERT_TRUE(browser.waitForFinished(120000)) << output.toStdString();
  output += browser.readAll();
  EXPECT_EQ(browser.exitCode(), 0) << output.toStdString();
  // 1 December has three Harbour rows, but the symlinked row's thumbnail is 404, so two are shown.
  EXPECT_TRUE(output.contains("day page: 3 thumbnails, 2 shown")) << output.toStdString();
  EXPECT_TRUE(output.contains("OK")) << output.toStdString();
  EXPECT_TRUE(QFileInfo::exists(shots + "/index-new-picture.png"));
}

}  // namespace
