// ONVIF cameras: what we read out of device answers (and refuse), a device
// simulator whose clock is two hours off and which checks every token, and
// WS-Discovery on a private network namespace's loopback.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "onvif/onvifxml.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// Wraps a body in a SOAP 1.2 envelope that declares the e, m and x prefixes the test bodies use.
QByteArray Envelope(const QByteArray& body) {
  return "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:m=\"http://www.onvif.org/ver10/media/wsdl\" xmlns:x=\"http://www.onvif.org/ver10/schema\">"
         "<e:Body>" +
         body + "</e:Body></e:Envelope>";
}

// Each bad answer must give an error whose Reason starts with the listed text. ParseFault finds a
// reason only in the SOAP fault, and that reason carries the "Device Refused" prefix.
TEST(OnvifAnswers, HostileOrBrokenAnswersAreRefusedWithAReason) {
  // mid(21) cuts the envelope's own 21-character XML declaration, so the DOCTYPE with nested
  // entity definitions sits between this declaration and the root element.
  const QByteArray laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>" +
      Envelope("<m:GetStreamUriResponse><m:MediaUri><x:Uri>&lol2;</x:Uri></m:MediaUri></m:GetStreamUriResponse>")
          .mid(21);
  // The URI alone is kOnvifMaxAnswer characters long, so the whole answer is over the limit.
  const QByteArray huge = Envelope("<x:Uri>rtsp://cam/" + QByteArray(kOnvifMaxAnswer, 'a') + "</x:Uri>");
  const QByteArray fault = Envelope(
      "<e:Fault><e:Code><e:Value>e:Sender</e:Value></e:Code><e:Reason><e:Text xml:lang=\"en\">Sender not "
      "Authorized</e:Text></e:Reason></e:Fault>");
  struct Case {
    const char* name;
    QByteArray xml;
    const char* reason;
  };
  const Case cases[] = {
      {"entities", laughs, "Answer With a DTD Refused"},
      {"size", huge, "Answer Too Large"},
      {"fault", fault, "Device Refused - Sender not Authorized"},
      {"truncated", Envelope("<x:Uri>rtsp://cam/x</x:Uri>").chopped(5), "Unreadable Answer"},
      {"no uri", Envelope("<m:GetStreamUriResponse/>"), "No Address in the Answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString uri;
    const TXmlResult error = ParseMediaUri(c.xml, uri);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->Reason.startsWith(c.reason)) << error->Reason.toStdString();
    // Beside an error status only a fault is taken as the device's reason.
    const TXmlResult asFault = ParseFault(c.xml);
    EXPECT_EQ(asFault.has_value(), c.xml == fault);
    if (asFault) {
      EXPECT_EQ(asFault->Reason, c.reason);
    }
  }
}

// The Name inside VideoSourceConfiguration must not replace the profile's own Name. Width and
// height come from the encoder's Resolution, and a profile without one gets width 0.
TEST(OnvifAnswers, ProfilesAndClockAreReadWhateverThePrefixes) {
  QList<TOnvifProfile> profiles;
  ASSERT_FALSE(ParseProfiles(
      Envelope("<m:GetProfilesResponse><m:Profiles token=\"p1\"><x:Name>Main</x:Name>"
               "<x:VideoSourceConfiguration><x:Name>src</x:Name><x:Bounds width=\"1\"/></x:VideoSourceConfiguration>"
               "<x:VideoEncoderConfiguration><x:Name>enc</x:Name><x:Resolution><x:Width>2560</x:Width>"
               "<x:Height>1440</x:Height></x:Resolution></x:VideoEncoderConfiguration></m:Profiles>"
               "<m:Profiles token=\"p2\"><x:Name>Sub</x:Name></m:Profiles></m:GetProfilesResponse>"),
      profiles));
  ASSERT_EQ(profiles.size(), 2);
  EXPECT_EQ(profiles[0].Token, "p1");
  EXPECT_EQ(profiles[0].Name, "Main");
  EXPECT_EQ(profiles[0].Width, 2560);
  EXPECT_EQ(profiles[0].Height, 1440);
  EXPECT_EQ(profiles[1].Name, "Sub");
  EXPECT_EQ(profiles[1].Width, 0);

  // The local time comes first and must not be taken for UTC.
  QDateTime utc;
  ASSERT_FALSE(ParseSystemDateAndTime(
      Envelope("<x:LocalDateTime><x:Time><x:Hour>9</x:Hour><x:Minute>0</x:Minute><x:Second>0</x:Second></x:Time>"
               "<x:Date><x:Year>2026</x:Year><x:Month>1</x:Month><x:Day>2</x:Day></x:Date></x:LocalDateTime>"
               "<x:UTCDateTime><x:Time><x:Hour>3</x:Hour><x:Minute>4</x:Minute><x:Second>5</x:Second></x:Time>"
               "<x:Date><x:Year>2026</x:Year><x:Month>1</x:Month><x:Day>2</x:Day></x:Date></x:UTCDateTime>"),
      utc));
  EXPECT_EQ(utc, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

// The digest is compared with a fixed value for a 16-byte nonce counting 0 to 15. The token
// escapes "<" in the user name, carries the same digest, and writes Created in UTC with a Z
// suffix.
TEST(OnvifRequests, DigestAndAcceptedAddresses) {
  QByteArray nonce;
  for (int i = 0; i < 16; ++i) nonce.append(char(i));
  EXPECT_EQ(PasswordDigest(nonce, "2026-01-02T03:04:05Z", "secret"), "kFLiOoPFkNrdN9DF0h1Opf/rdA3=");
  const QByteArray token =
      UsernameToken("ad<min", "secret", nonce, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
  EXPECT_TRUE(token.contains("<wsse:Username>ad&lt;min</wsse:Username>"));
  EXPECT_TRUE(token.contains(">kFLiOoPFkNrdN9DF0h1Opf/rdA3=<"));
  EXPECT_TRUE(token.contains("<wsu:Created>2026-01-02T03:04:05Z</wsu:Created>"));

  // The accepted schemes are http, https, rtsp and rtsps, in any letter case and with a host. A
  // file address, ftp, javascript, an empty host and empty text are refused.
  for (const char* ok : {"http://cam/snap.jpg", "https://cam:8443/s", "rtsp://cam/live", "RTSPS://cam/live"})
    EXPECT_TRUE(AcceptablePictureUri(ok)) << ok;
  for (const char* refused : {"file:///etc/passwd", "ftp://cam/x", "javascript:alert(1)", "http:///nohost", ""})
    EXPECT_FALSE(AcceptablePictureUri(refused)) << refused;
}

// ---- against the device simulator, through the command-line collector ----

class OnvifDevice : public ::testing::Test {
 protected:
  // Waits up to 20 seconds for the simulator's first line, "ready " followed by the port, and
  // builds the device service URL from that port.
  void Start(const QStringList& args = {}) {
    device_.start("/usr/bin/python3", QStringList{RV_TEST_SOURCE_DIR "/onvif/onvifdevice.py"} + args);
    ASSERT_TRUE(device_.waitForReadyRead(20000));
    const QString line = QString::fromUtf8(device_.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith("ready ")) << line.toStdString();
    url_ = "http://127.0.0.1:" + line.mid(6) + "/onvif/device_service";
  }
  // Kills the simulator and waits for it to end. The mode loop below calls this before each new
  // start.
  void TearDown() override {
    device_.kill();
    device_.waitForFinished();
  }

  // Runs the collector on a store in the test's temporary directory. The test fails on a 60-second
  // timeout or on sanitizer output. Stdout is returned followed by stderr, so a message from
  // either stream can be matched.
  QString Collect(const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(QString::fromStdString(BinDir() + "/reruvudod-collect"),
            QStringList{"--store", QString::fromStdString(dir_.file("store.sqlite"))} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + err;
  }

  QProcess device_;
  QString url_;
  TempDir dir_;
};

// With the right password, each profile is printed as tab-separated name, resolution, snapshot and
// stream. The stored site keeps the main snapshot URL and the user. A wrong password exits
// non-zero with the device's fault reason.
TEST_F(OnvifDevice, ProfilesOfADeviceWithAWrongClock) {
  Start();
  int rc = -1;
  const QString out = Collect({"onvif", url_, "--user", "admin", "--password", "secret", "--add", "Door"}, &rc);
  EXPECT_EQ(rc, 0) << out.toStdString();
  const QString base = url_.section('/', 0, 2);
  EXPECT_TRUE(out.contains("MainStream\t1920x1080\tsnapshot " + base + "/snapshot/main.jpg\tstream rtsp://127.0.0.1:8554/main\n"))
      << out.toStdString();
  EXPECT_TRUE(out.contains("SubStream\t640x360\tsnapshot " + base + "/snapshot/sub.jpg\tstream rtsp://127.0.0.1:8554/sub\n"))
      << out.toStdString();
  const QString site = Collect({"show", "Door"});
  EXPECT_TRUE(site.contains("ImageURL_Text=" + base + "/snapshot/main.jpg\n")) << site.toStdString();
  EXPECT_TRUE(site.contains("ImageAUser_Text=admin\n")) << site.toStdString();

  const QString refused = Collect({"onvif", url_, "--user", "admin", "--password", "wrong"}, &rc);
  EXPECT_NE(rc, 0);
  EXPECT_TRUE(refused.contains("Device Refused - Sender not Authorized")) << refused.toStdString();
}

// In both modes no snapshot address is usable. The listing shows "-", the main stream URL is
// stored as the picture address, and no file: address is printed.
TEST_F(OnvifDevice, WithoutSnapshotsTheStreamIsStoredAndForeignAddressesAreRefused) {
  for (const QString& mode : {QStringLiteral("--no-snapshot"), QStringLiteral("--hostile")}) {
    SCOPED_TRACE(mode.toStdString());
    // Stops the previous mode's simulator before the next start. On the first pass none is running
    // yet.
    TearDown();
    Start({mode});
    // mid(2) drops the leading "--", so the site titles are "no-snapshot" and "hostile".
    const QString title = mode.mid(2);
    int rc = -1;
    const QString out = Collect({"onvif", url_, "--user", "admin", "--password", "secret", "--add", title}, &rc);
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("MainStream\t1920x1080\tsnapshot -\tstream rtsp://127.0.0.1:8554/main\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("file://"));
    EXPECT_TRUE(Collect({"show", title}).contains("ImageURL_Text=rtsp://127.0.0.1:8554/main\n"));
  }
}

// ---- discovery ----

bool HavePrivateNetwork() { return Run("unshare -rn true 2>/dev/null") == 0 && Have("ip"); }

// The script brings up loopback with multicast routed to it and starts the responder with the
// given flood count. It polls up to 100 times at 0.1 s for the responder's ready file, then runs
// discovery for 1.5 s. Finally it kills the responder and exits with discovery's status.
QString DiscoverInNamespace(const TempDir& dir, int flood) {
  const std::string script = "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo\n"
                             "/usr/bin/python3 " RV_TEST_SOURCE_DIR "/onvif/wsresponder.py --ready " +
                             dir.file("ready") + " --flood " + std::to_string(flood) +
                             " & pid=$!\n"
                             "for i in $(seq 100); do [ -e " +
                             dir.file("ready") +
                             " ] && break; sleep 0.1; done\n"
                             "\"$1\" --store " +
                             dir.file("store.sqlite") +
                             " discover --timeout 1.5; rc=$?\n"
                             "kill $pid; exit $rc\n";
  WriteFile(dir.file("discover.sh"), QByteArray::fromStdString(script));
  std::string out;
  // unshare -rn runs the script in a new user and network namespace. The collector's path arrives
  // as $1.
  EXPECT_EQ(Run("unshare -rn sh " + dir.file("discover.sh") + " " + BinDir() + "/reruvudod-collect", &out), 0);
  return QString::fromStdString(out);
}

// Without a flood, each line gives two fields and the service addresses. The second device lists
// both its IPv4 address and its bracketed IPv6 address. With 500 flood answers, the count stops at
// 64.
TEST(OnvifDiscovery, DevicesOnAMulticastLoopbackAreListedAndAFloodIsCapped) {
  if (!HavePrivateNetwork()) GTEST_SKIP() << "no private network namespace here";
  {
    // Each run gets its own TempDir, so the first run's ready file and store cannot affect the
    // second.
    TempDir dir;
    const QString out = DiscoverInNamespace(dir, 0);
    EXPECT_TRUE(out.contains("Front Door\tIPC-1\thttp://127.0.0.1:8001/onvif/device_service\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("Garden\tDS-2CD\thttp://127.0.0.1:8002/onvif/device_service "
                             "http://[::1]:8002/onvif/device_service\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("2 device(s) answered")) << out.toStdString();
  }
  TempDir dir;
  const QString flooded = DiscoverInNamespace(dir, 500);
  EXPECT_TRUE(flooded.contains("64 device(s) answered")) << flooded.toStdString();
}

}  // namespace
