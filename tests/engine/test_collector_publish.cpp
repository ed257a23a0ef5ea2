// Publishing the newest saved picture: the local copy a web server shows is
// replaced whole after every save, the upload hook hears each saved picture,
// and a copy that cannot be written is one line while saving goes on.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <atomic>

#include "engine/collectortest.h"

namespace rvtest {
namespace {

QByteArray Jpeg(int w, int h) {
  const RGBImage rgb = Pattern(w, h, unsigned(w));
  TPixelGraphic pic;
  pic.SetSize(w, h, pf24Bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgb.rgb[(size_t(y) * w + x) * 3];
      pic.SetPixelColor(x, y, TColor(p[0] | p[1] << 8 | p[2] << 16));
    }
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  pic.SaveToStream(out, "jpg");
  return out.data();
}

class CollectorPublish : public ::testing::Test, public CollectorFixture {
 protected:
  // Each request gets the next picture, each a different size.
  ScriptServer server{[this](const std::string&) {
    const QByteArray body = Jpeg(16 + 8 * served++, 12);
    return Script{Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body.toStdString())};
  }};
  std::atomic<int> served{0};
};

TEST_F(CollectorPublish, TheLocalCopyFollowsEverySaveAndTheUploadHearsIt) {
  const QString www = QString::fromStdString(dir.file("www"));
  ASSERT_TRUE(QDir().mkpath(www));
  SiteRecord s = PlainSite("Cam", server.url("/cam.jpg"));
  s.PublishFile = www + "/newest.jpg";
  s.PublishURL = "https://upload.example/cam/newest.jpg";
  Define({s});
  QStringList uploaded;
  engine->UploadNewest = [&](const SiteRecord& site, const QString& picture) {
    EXPECT_EQ(site.PublishURL, "https://upload.example/cam/newest.jpg");
    uploaded << picture;
  };
  for (int i = 1; i <= 2; ++i) {
    Collect("Cam");
    const QString saved = SiteDir("Cam") + QString("/pic%1.jpg").arg(i, 3, 10, QChar('0'));
    ASSERT_TRUE(QFile::exists(saved)) << i;
    EXPECT_EQ(ReadFile((www + "/newest.jpg").toStdString()), ReadFile(saved.toStdString()));
    EXPECT_EQ(uploaded.size(), i);
    EXPECT_EQ(uploaded.value(i - 1), saved);
  }
  EXPECT_EQ(QDir(www).entryList(QDir::Files | QDir::Hidden), QStringList{"newest.jpg"});
}

TEST_F(CollectorPublish, ACopyThatCannotBeWrittenIsOneLineAndThePictureIsSaved) {
  SiteRecord s = PlainSite("Cam", server.url("/cam.jpg"));
  s.PublishFile = QString::fromStdString(dir.file("missing/newest.jpg"));
  Define({s});
  Collect("Cam");
  EXPECT_EQ(Files("Cam"), QStringList{"pic001.jpg"});
  int lines = 0;
  for (const QString& line : report.visitLog) lines += line.contains("Publish Error - " + s.PublishFile);
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace rvtest
