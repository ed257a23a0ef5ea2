// The time-lapse dialog offscreen: a video made on the worker thread (by the
// encoder module, as in the desktop program) and opened, a cancelled one
// that leaves nothing, and refusals in the status line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>

#include "support/testutil.h"
#include "gui/timelapse/timelapsedialog.h"

namespace {

const QDateTime kStart = QDateTime::fromString("2026-06-01T10:00:00Z", Qt::ISODate);

class TimeLapseDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(Dir("Harbour")));
    ASSERT_TRUE(QDir().mkpath(Dir("out")));
    dialog = std::make_unique<TTimeLapseDialog>(QStringList{"Bridge", "Harbour"},
                                                [this](const QString& title) { return QStringList{Dir(title)}; });
    dialog->OpenUrl = [this](const QUrl& url) { opened << url; };
    dialog->show();
  }

  QString Dir(const QString& name) const { return QString::fromStdString(dir.path()) + '/' + name; }
  template <class T>
  T* Control(const char* name) {
    T* control = dialog->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // count pictures of the harbour, one a minute.
  void Pictures(int count) {
    const QString first = Dir("Harbour/0000.ppm");
    rvtest::WritePpm(first.toStdString(), rvtest::Pattern(64, 48));
    for (int i = 0; i < count; ++i) {
      const QString path = Dir(QString("Harbour/%1.ppm").arg(i, 4, 10, QChar('0')));
      if (i) {
        ASSERT_TRUE(QFile::copy(first, path));
      }
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      file.setFileTime(kStart.addSecs(60 * i), QFileDevice::FileModificationTime);
    }
  }

  void Make(const QString& output) {
    Control<QComboBox>("SiteList")->setCurrentText("Harbour");
    Control<QLineEdit>("OutputFile")->setText(output);
    Control<QPushButton>("MakeVideo")->click();
  }
  // Runs the event loop until the video is made, failed or cancelled.
  void WaitUntilDone() {
    QDeadlineTimer deadline(60000);
    while (dialog->Busy() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(dialog->Busy()) << "still making the video";
  }
  QString StatusLine() { return Control<QLabel>("StatusLine")->text(); }

  rvtest::TempDir dir;
  std::unique_ptr<TTimeLapseDialog> dialog;
  QList<QUrl> opened;
};

TEST_F(TimeLapseDialogTest, MakesTheVideoOfThePeriodAndOpensIt) {
  Pictures(6);
  Control<QCheckBox>("UseSince")->setChecked(true);
  Control<QDateTimeEdit>("SinceTime")->setDateTime(kStart.addSecs(120).toLocalTime());
  Control<QCheckBox>("UseUntil")->setChecked(true);
  Control<QDateTimeEdit>("UntilTime")->setDateTime(kStart.addSecs(240).toLocalTime());
  Control<QSpinBox>("FrameRate")->setValue(10);
  EXPECT_FALSE(Control<QPushButton>("OpenVideo")->isEnabled());
  Make(Dir("out/harbour"));  // the extension is added
  EXPECT_TRUE(dialog->Busy());
  EXPECT_NE(dialog->findChild<QProgressDialog*>("Progress"), nullptr);
  WaitUntilDone();
  const QString video = Dir("out/harbour.mp4");
  EXPECT_EQ(StatusLine(), "3 frames of 64x48 written to " + video);
  EXPECT_EQ(rvtest::RunOk("ffprobe -v error -count_frames -show_entries stream=nb_read_frames,r_frame_rate "
                          "-of default=noprint_wrappers=1 '" + video.toStdString() + "'"),
            "r_frame_rate=10/1\nnb_read_frames=3\n");
  ASSERT_TRUE(Control<QPushButton>("OpenVideo")->isEnabled());
  Control<QPushButton>("OpenVideo")->click();
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(video)});
}

TEST_F(TimeLapseDialogTest, CancelStopsTheWorkerAndLeavesNothing) {
  Pictures(400);
  // The worker waits after its first picture until Cancel has been clicked,
  // so that it cannot finish the whole video first.
  QSemaphore clicked;
  dialog->OnJobStarting = [&](TTimeLapseJob* job) {
    QObject::connect(job, &TTimeLapseJob::Progressed, job, [&](int done, int) {
      if (done == 1) clicked.acquire();
    }, Qt::DirectConnection);
  };
  Make(Dir("out/harbour.mp4"));
  auto* progress = dialog->findChild<QProgressDialog*>("Progress");
  ASSERT_NE(progress, nullptr);
  // The GUI thread stays free while the worker reads and encodes.
  QDeadlineTimer deadline(30000);
  while (progress->value() < 1 && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const bool started = progress->value() >= 1;
  if (started) progress->findChild<QPushButton*>()->click();
  clicked.release();
  ASSERT_TRUE(started);
  WaitUntilDone();
  EXPECT_EQ(StatusLine(), "Cancelled; no video written");
  EXPECT_FALSE(Control<QPushButton>("OpenVideo")->isEnabled());
  EXPECT_EQ(QDir(Dir("out")).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(TimeLapseDialogTest, RefusalsShowInTheStatusLine) {
  Pictures(2);
  rvtest::WriteFile(Dir("out/kept.mp4").toStdString(), "keep me");
  struct Case {
    const char* site;
    QString output;
    QString status;
  } cases[] = {
      {"Harbour", Dir("out/kept.mp4"), Dir("out/kept.mp4") + " exists already; choose another name (a file is never replaced)"},
      {"Bridge", Dir("out/b.mp4"), Dir("Bridge") + ": no such directory"},
      {"Harbour", "", "Choose a site and a video file"},
  };
  for (const Case& c : cases) {
    Control<QComboBox>("SiteList")->setCurrentText(c.site);
    Control<QLineEdit>("OutputFile")->setText(c.output);
    Control<QPushButton>("MakeVideo")->click();
    WaitUntilDone();
    EXPECT_EQ(StatusLine(), c.status);
    EXPECT_TRUE(Control<QPushButton>("MakeVideo")->isEnabled());
  }
  EXPECT_EQ(rvtest::ReadFile(Dir("out/kept.mp4").toStdString()), "keep me");
  EXPECT_EQ(QDir(Dir("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.mp4"});
}

// The encoder is a module loaded on demand: one that is missing or is no
// module is an error in the status line, and the next run that finds it works.
TEST_F(TimeLapseDialogTest, AnEncoderModuleThatCannotBeLoadedIsAnError) {
  Pictures(2);
  rvtest::WriteFile(Dir("not-a-module.so").toStdString(), "not a shared library");
  for (const QString& module : {Dir("missing.so"), Dir("not-a-module.so")}) {
    qputenv("RERUVUDOD_TIMELAPSE_MODULE", module.toLocal8Bit());
    Make(Dir("out/harbour.mp4"));
    WaitUntilDone();
    EXPECT_TRUE(StatusLine().startsWith("The video encoder cannot be loaded: ")) << StatusLine().toStdString();
    EXPECT_TRUE(StatusLine().contains(module)) << StatusLine().toStdString();
    EXPECT_TRUE(Control<QPushButton>("MakeVideo")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("OpenVideo")->isEnabled());
  }
  qunsetenv("RERUVUDOD_TIMELAPSE_MODULE");
  EXPECT_EQ(QDir(Dir("out")).entryList(QDir::Files | QDir::Hidden), QStringList{});
  Make(Dir("out/harbour.mp4"));
  WaitUntilDone();
  EXPECT_EQ(StatusLine(), "2 frames of 64x48 written to " + Dir("out/harbour.mp4"));
}

// With the dialog's own proposal on a desktop without a videos folder yet,
// the folder is made; the pictures are read where the site saved them
// before its directory rule changed and where the new rule puts them.
TEST_F(TimeLapseDialogTest, WorksWithItsDefaultsAfterADirectoryChange) {
  Pictures(3);
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", Dir("home").toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", Dir("home/.config").toLocal8Bit());
  ASSERT_TRUE(QDir().mkpath(Dir("new/Harbour")));
  // The first picture saved under the new rule, after the three of the old.
  ASSERT_TRUE(QFile::copy(Dir("Harbour/0000.ppm"), Dir("new/Harbour/0100.ppm")));
  {
    QFile file(Dir("new/Harbour/0100.ppm"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(kStart.addSecs(600), QFileDevice::FileModificationTime);
  }
  dialog = std::make_unique<TTimeLapseDialog>(QStringList{"Harbour"}, [this](const QString&) {
    return SitePicturesWhereSaved(Dir("new/Harbour"), Dir("Harbour/0002.ppm"));
  });
  dialog->show();
  const QString proposed = Control<QLineEdit>("OutputFile")->text();
  qputenv("HOME", home);
  if (config.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", config);
  ASSERT_TRUE(proposed.startsWith(Dir("home/"))) << proposed.toStdString();
  ASSERT_FALSE(QFileInfo::exists(QFileInfo(proposed).path()));
  Control<QPushButton>("MakeVideo")->click();
  WaitUntilDone();
  EXPECT_EQ(StatusLine(), "4 frames of 64x48 written to " + proposed);
  EXPECT_TRUE(QFileInfo(proposed).size() > 0);
  EXPECT_TRUE(Control<QPushButton>("OpenVideo")->isEnabled());
  // No last picture, or one whose directory is gone: the rule's directory.
  EXPECT_EQ(SitePicturesWhereSaved(Dir("new/Harbour"), ""), QStringList{Dir("new/Harbour")});
  EXPECT_EQ(SitePicturesWhereSaved(Dir("new/Harbour"), Dir("gone/x.jpg")), QStringList{Dir("new/Harbour")});
  EXPECT_EQ(SitePicturesWhereSaved(Dir("new/Harbour"), Dir("new/Harbour/x.jpg")), QStringList{Dir("new/Harbour")});
}

// A long message wraps without squeezing the rows above it.
TEST_F(TimeLapseDialogTest, AWrappedMessageLeavesTheRowsTheirHeight) {
  Pictures(2);
  dialog->resize(320, dialog->sizeHint().height());
  qputenv("RERUVUDOD_TIMELAPSE_MODULE", Dir("missing.so").toLocal8Bit());
  Make(Dir("out/harbour.mp4"));  // the loader's message is long and wraps
  WaitUntilDone();
  qunsetenv("RERUVUDOD_TIMELAPSE_MODULE");
  ASSERT_TRUE(StatusLine().startsWith("The video encoder cannot be loaded: "));
  QApplication::processEvents();
  for (const char* name : {"SiteList", "SinceTime", "UntilTime", "FrameRate", "OutputFile", "MakeVideo"}) {
    auto* w = Control<QWidget>(name);
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name;
  }
  auto* status = Control<QLabel>("StatusLine");
  EXPECT_GE(status->height(), status->heightForWidth(status->width()));
}

TEST_F(TimeLapseDialogTest, EveryControlIsNamed) {
  for (const char* name : {"SiteList", "UseSince", "SinceTime", "UseUntil", "UntilTime", "FrameRate",
                           "OutputFile", "BrowseOutput", "StatusLine", "MakeVideo", "OpenVideo", "CloseButton"})
    EXPECT_NE(dialog->findChild<QWidget*>(name), nullptr) << name;
  // A new site suggests its own file name.
  Control<QComboBox>("SiteList")->setCurrentText("Harbour");
  EXPECT_TRUE(Control<QLineEdit>("OutputFile")->text().endsWith("/Harbour.mp4"));
}

}  // namespace

