// The command-line collector against cameras as they are sold today: a
// self-signed https camera reached through its pin, one asking for Digest,
// and one that offers only an MJPEG stream.  Their pictures are saved and
// logged like any other; the pin travels through site files.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "net/securepeers.h"
#include "sites/sitestore.h"

using namespace rvtest;

namespace {

// Each test gets its own temporary directory for the store, the sites file, the pictures and the
// exported file; SetUp skips the test when any of the four external programs is missing, before
// anything is made.
class CollectCameras : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"nginx", "openssl", "apache2", "convert"})
      if (!Have(program)) GTEST_SKIP() << program << " is not installed";
    // convert makes a real 64x48 JPEG, so picture_ holds genuine image bytes; every peer below
    // serves exactly these bytes, and each saved file is compared to them byte for byte.
    RunOk("convert -size 64x48 gradient:red-blue " + dir_.file("cam.jpg"));
    picture_ = ReadFile(dir_.file("cam.jpg"));
  }

  // Runs the collector with --store pointing at the test's store.sqlite ahead of args, waits up to
  // 60 s and returns standard output for log checks; a sanitizer report on standard error or a
  // nonzero exit fails the test.
  std::string Collect(const QStringList& args, int* rc = nullptr) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Fixes the locale, so the wording the tests match does not depend on the machine's settings.
    env.insert("LC_ALL", "C");
    // The environment's store is set to a different file than --store, so the tests' state lives
    // only in store.sqlite.
    env.insert("RERUVUDOD_STORE", QString::fromStdString(dir_.file("unused.sqlite")));
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(BinDir() + "/reruvudod-collect"),
                  QStringList{"--store", QString::fromStdString(dir_.file("store.sqlite"))} + args);
    EXPECT_TRUE(process.waitForFinished(60000)) << args.join(' ').toStdString();
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    // The exit code is checked even when rc is given, so a caller that expects a nonzero code
    // still gets a test failure.
    EXPECT_EQ(process.exitCode(), 0) << args.join(' ').toStdString() << "\n" << out << err;
    if (rc) *rc = process.exitCode();
    return out;
  }

  // The default image directory; each site saves into a subfolder named after its title.
  QString Pictures() const { return QString::fromStdString(dir_.file("pictures")); }

  TempDir dir_;
  QByteArray picture_;
};

// One INI section with CRLF line ends. The prefix "pic" and a sequence length of 3 make a site's
// first picture pic001.jpg. Extra lines, each ending in CRLF, go before the blank line that closes
// the section.
QByteArray Site(const QByteArray& title, const std::string& url, const QByteArray& extra = {}) {
  return "[" + title + "]\r\nSiteTitle_Text=" + title + "\r\nImageURL_Text=" + QByteArray::fromStdString(url) +
         "\r\nFileNaming_ItemIndex=2\r\nFileSeqPrefix_Text=pic\r\nFileSeqLen_Value=3\r\n" + extra + "\r\n";
}

TEST_F(CollectCameras, PinnedHttpsDigestAndMjpegSitesAreCollected) {
  TestPki pki;
  ASSERT_TRUE(pki.ok());
  // nginx's root is its www directory, so the picture can be written after nginx has started.
  TlsNginx nginx(pki);
  ASSERT_TRUE(nginx.ok()) << "nginx did not start";
  WriteFile(nginx.www("cam.jpg"), picture_);
  DigestApache apache;
  ASSERT_TRUE(apache.ok()) << "apache2 did not start";
  WriteFile(apache.www("private/cam.jpg"), picture_);
  // One MJPEG part, framed by the boundary "cam", whose Content-Length equals the picture's size.
  const std::string part = "--cam\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                           std::to_string(picture_.size()) + "\r\n\r\n" + picture_.toStdString() + "\r\n";
  // Two parts are sent and then the connection hangs, so the collector has to save a picture from
  // a stream that never ends.
  ScriptServer stream(Script{
      Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=cam\r\n\r\n" + part + part),
      Hang()});

  // Only "Pinned" carries this pin; "Untrusted" reaches the same self-signed server without one,
  // so any difference in outcome comes from the pin alone.
  const QByteArray pin = QByteArray::fromStdString(pki.pin("self"));
  // The password in the scrambled form that site files hold in ImageAEnPass_Text.
  const QByteArray password = TSiteStore::ScramblePassword("secret", 4321).toLatin1();
  WriteFile(dir_.file("sites.ini"),
            Site("Pinned", nginx.https("self", "/cam.jpg"), "ImagePin_Text=" + pin + "\r\n") +
                Site("Untrusted", nginx.https("self", "/cam.jpg")) +
                Site("Digest", apache.url("/private/cam.jpg"),
                     "ImageAUser_Text=cam\r\nImageAEnPass_Text=" + password + "\r\n") +
                Site("Stream", stream.url("/video.mjpg")));
  // The sites are imported first; the two preferences are then set in the same store before the
  // run.
  Collect({"import", QString::fromStdString(dir_.file("sites.ini"))});
  Collect({"set-pref", "DirImageDefault_Text", Pictures()});
  Collect({"set-pref", "RequireDUN_Checked", "False"});

  // all-once fetches every site once, and the returned log is checked line by line.
  const QString log = QString::fromStdString(Collect({"all-once"}));
  for (const char* site : {"Pinned", "Digest", "Stream"}) {
    SCOPED_TRACE(site);
    const QString path = Pictures() + '/' + site + "/pic001.jpg";
    // Matches a whole log line such as "9:05:12 PM Pinned: Saved Image
    // <pictures>/Pinned/pic001.jpg", in 12- or 24-hour form; MultilineOption makes ^ and $ match
    // at each line.
    const QRegularExpression line("^\\d\\d?:\\d\\d:\\d\\d( [AP]M)? " +
                                  QRegularExpression::escape(QString(site) + ": Saved Image " + path) + '$',
                                  QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
    // Saved as received: nothing asked for a change.
    EXPECT_EQ(ReadFile(path.toStdString()), picture_);
  }
  // The certificate error names the certificate the server presented.
  EXPECT_TRUE(QRegularExpression("Untrusted: Certificate not trusted: self", QRegularExpression::MultilineOption)
                  .match(log)
                  .hasMatch())
      << log.toStdString();
  // The folder may have been created, but it must hold nothing.
  EXPECT_FALSE(QDir(Pictures() + "/Untrusted").exists() && !QDir(Pictures() + "/Untrusted").isEmpty());

  // The pin is shown and goes out with the site and comes back in.
  EXPECT_NE(Collect({"show", "Pinned"}).find("ImagePin_Text=" + pin.toStdString()), std::string::npos);
  // Round trip: store.sqlite is deleted before the reimport, so the pin shown afterwards can only
  // have come from the exported file.
  const QString exported = QString::fromStdString(dir_.file("out.ini"));
  Collect({"export", exported});
  EXPECT_TRUE(ReadFile(exported.toStdString()).contains("ImagePin_Text=" + pin + "\r\n"));
  QFile::remove(QString::fromStdString(dir_.file("store.sqlite")));
  Collect({"import", exported});
  EXPECT_NE(Collect({"show", "Pinned"}).find("ImagePin_Text=" + pin.toStdString()), std::string::npos);
}

// The scheme of a request's Authorization header, "-" when it has none.
std::string AuthOf(const std::string& request) {
  const std::string name = "\r\nAuthorization: ";
  const size_t at = request.find(name);
  if (at == std::string::npos) return "-";
  const size_t start = at + name.size();
  // Takes the text up to the next space. With no space after the scheme, find gives npos and
  // substr takes the rest of the request. Example: "...\r\nAuthorization: Basic abc\r\n" gives
  // "Basic".
  return request.substr(start, request.find(' ', start) - start);
}

// Joins the schemes of all requests with commas, e.g. two requests without the header give "-,-".
std::string AuthsOf(const std::vector<std::string>& requests) {
  std::string auths;
  for (const std::string& request : requests) auths += (auths.empty() ? "" : ",") + AuthOf(request);
  return auths;
}

// A camera's password goes to that camera only, also when it redirects the
// collector elsewhere; a camera that asked for Digest is remembered as one.
TEST_F(CollectCameras, ThePasswordStaysWithItsCamera) {
  TestPki pki;
  ASSERT_TRUE(pki.ok());
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + picture_.toStdString();
  ScriptServer elsewhere(Script{Send(ok)}, "127.0.0.2");
  ScriptServer moved(Script{Send("HTTP/1.0 302 Found\r\nLocation: " + elsewhere.url("/cam.jpg") + "\r\n\r\n")});
  // The away address makes /away.jpg on the https servers redirect with 302 to plain http on the
  // other host.
  TlsNginx nginx(pki, elsewhere.url("/cam.jpg"));
  ASSERT_TRUE(nginx.ok()) << "nginx did not start";
  // The answer is chosen per request: the picture only when the request carries Digest, otherwise
  // a Digest challenge with qop "auth".
  ScriptServer digest([&](const std::string& request) {
    return Script{Send(AuthOf(request) == "Digest"
                           ? ok
                           : "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", "
                             "qop=\"auth\"\r\n\r\n")};
  });
  // The same user and scrambled password go with all three sites.
  const QByteArray user =
      "ImageAUser_Text=cam\r\nImageAEnPass_Text=" + TSiteStore::ScramblePassword("secret", 4321).toLatin1() + "\r\n";
  WriteFile(dir_.file("sites.ini"),
            Site("Moved", moved.url("/cam.jpg"), user) +
                Site("Downgraded", nginx.https("good", "/away.jpg"),
                     user + "ImagePin_Text=" + QByteArray::fromStdString(pki.pin("good")) + "\r\n") +
                Site("DigestOnly", digest.url("/cam.jpg"), user));
  Collect({"import", QString::fromStdString(dir_.file("sites.ini"))});
  Collect({"set-pref", "DirImageDefault_Text", Pictures()});
  Collect({"set-pref", "RequireDUN_Checked", "False"});

  // Both runs end at elsewhere, so it sees two requests; "-,-" means neither of them carried a
  // password.
  const std::string movedLog = Collect({"once", "Moved"});
  const std::string downgradedLog = Collect({"once", "Downgraded"});
  EXPECT_EQ(AuthOf(moved.lastRequest()), "Basic");
  EXPECT_EQ(AuthsOf(elsewhere.requests()), "-,-");
  EXPECT_NE(downgradedLog.find("Downgraded: Redirected from https to http, password not sent\n"), std::string::npos)
      << downgradedLog;
  // A redirect that stays on http is not logged as a downgrade.
  EXPECT_EQ(movedLog.find("Redirected"), std::string::npos) << movedLog;
  for (const char* site : {"Moved", "Downgraded"})
    EXPECT_EQ(ReadFile((Pictures() + '/' + site + "/pic001.jpg").toStdString()), picture_) << site;

  // A new site sends Basic at once, as it always did; from the challenge on
  // the camera is known to want Digest and never gets Basic again.
  Collect({"once", "DigestOnly"});
  // The first request sends Basic and is challenged; the retry sends Digest and gets the picture.
  EXPECT_EQ(AuthsOf(digest.requests()), "Basic,Digest");
  EXPECT_EQ(ReadFile((Pictures() + "/DigestOnly/pic001.jpg").toStdString()), picture_);
  // show prints lines ending in LF, while export writes CRLF.
  EXPECT_NE(Collect({"show", "DigestOnly"}).find("ImageAuthScheme_Text=Digest\n"), std::string::npos);
  Collect({"once", "DigestOnly"});
  // The second run starts with no Authorization ("-"); the challenge then yields Digest, and Basic
  // is never sent.
  EXPECT_EQ(AuthsOf(digest.requests()), "Basic,Digest,-,Digest");

  // The remembered scheme goes out with the site and comes back in.
  const QString exported = QString::fromStdString(dir_.file("out.ini"));
  Collect({"export", exported});
  EXPECT_TRUE(ReadFile(exported.toStdString()).contains("ImageAuthScheme_Text=Digest\r\n"));
  // The store is removed, so the "-,Digest" of the next run proves the scheme came back with the
  // import.
  QFile::remove(QString::fromStdString(dir_.file("store.sqlite")));
  Collect({"import", exported});
  Collect({"once", "DigestOnly"});
  EXPECT_EQ(AuthsOf(digest.requests()), "Basic,Digest,-,Digest,-,Digest");
}

}  // namespace
