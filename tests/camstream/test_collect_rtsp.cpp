// The command-line collector over RTSP cameras: pictures decoded from the
// stream are captioned and saved like any other, with the site's password,
// and a missing stream is a failed visit with its reason.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "camstream/rtspcamera.h"
#include "sites/sitestore.h"

using namespace rvtest;

namespace {

class CollectRtsp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveRtspServer()) GTEST_SKIP() << "GStreamer's RTSP server or x264enc is not installed";
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  }

  QString Collect(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(BinDir() + "/reruvudod-collect"),
                  QStringList{"--store", QString::fromStdString(dir_.file("store.sqlite"))} + args);
    EXPECT_TRUE(process.waitForFinished(120000)) << args.join(' ').toStdString();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << args.join(' ').toStdString() << "\n" << out.toStdString() << err.toStdString();
    return out;
  }

  QString Pictures() const { return QString::fromStdString(dir_.file("pictures")); }

  TempDir dir_;
};

QByteArray Site(const QByteArray& title, const std::string& url, const QByteArray& extra = {}) {
  return "[" + title + "]\r\nSiteTitle_Text=" + title + "\r\nImageURL_Text=" + QByteArray::fromStdString(url) +
         "\r\nFileNaming_ItemIndex=2\r\nFileSeqPrefix_Text=pic\r\nFileSeqLen_Value=3\r\n" + extra + "\r\n";
}

int DifferingPixels(const RGBImage& a, const RGBImage& b, int rows) {
  int count = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.rgb[(size_t(y) * a.width + x) * 3 + c] - b.rgb[(size_t(y) * b.width + x) * 3 + c]) > 40) {
          ++count;
          break;
        }
  return count;
}

TEST_F(CollectRtsp, AllOnceSavesCaptionedFramesAndLogsFailures) {
  RtspCamera open;
  RtspCamera locked({"--user", "cam", "--password", "s3cret"});
  ASSERT_TRUE(open.ok() && locked.ok());
  const QByteArray password = TSiteStore::ScramblePassword("s3cret", 4321).toLatin1();
  WriteFile(dir_.file("sites.ini"),
            Site("Plain", open.url("/cam")) +
                Site("Captioned", open.url("/cam"),
                     "FileCaption_Checked=True\r\nFileCaptMask_Text=\"Harbour \"yyyy\r\nImageKeepOpen_Checked=True\r\n") +
                Site("Locked", locked.url("/cam"), "ImageAUser_Text=cam\r\nImageAEnPass_Text=" + password + "\r\n") +
                Site("Missing", open.url("/missing")));
  Collect({"import", QString::fromStdString(dir_.file("sites.ini"))});
  Collect({"set-pref", "DirImageDefault_Text", Pictures()});
  Collect({"set-pref", "RequireDUN_Checked", "False"});
  EXPECT_TRUE(Collect({"show", "Captioned"}).contains("ImageKeepOpen_Checked=True"));

  const QString log = Collect({"all-once"});
  auto logged = [&](const QString& text) {
    return QRegularExpression("^\\d\\d?:\\d\\d:\\d\\d( [AP]M)? " + QRegularExpression::escape(text) + '$',
                              QRegularExpression::MultilineOption)
        .match(log)
        .hasMatch();
  };
  std::map<std::string, RGBImage> saved;
  for (const char* site : {"Plain", "Captioned", "Locked"}) {
    SCOPED_TRACE(site);
    const QString path = Pictures() + '/' + site + "/pic001.jpg";
    EXPECT_TRUE(logged(QString(site) + ": Saved Image " + path)) << log.toStdString();
    saved[site] = OracleDecode(path.toStdString());
    ASSERT_EQ(saved[site].width, 320);
    // A caption gets a strip of its own below the picture.
    ASSERT_EQ(saved[site].height > 240, site == std::string("Captioned"));
    // The red bar, sixth of seven, in the upper part.
    const size_t red = (size_t(60) * 320 + 251) * 3;
    EXPECT_GT(saved[site].rgb[red], 200);
    EXPECT_LT(saved[site].rgb[red + 1], 60);
  }
  EXPECT_TRUE(logged("Missing: 404 Not Found")) << log.toStdString();
  EXPECT_FALSE(log.contains("s3cret"));
  // Above the caption, the same camera's frame.
  EXPECT_LT(DifferingPixels(saved["Plain"], saved["Captioned"], 240), 320 * 240 / 100);
}

}  // namespace
