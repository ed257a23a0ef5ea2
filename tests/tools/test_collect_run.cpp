// End-to-end runs of reruvudod-collect's collecting commands against the demo
// camera server, with a store and a picture directory in a temporary folder.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>

#include "support/testutil.h"

namespace {

struct TToolRun {
  int rc = -1;
  QString out;
  QString err;
};

QString BinProgram(const char* name) { return QString::fromStdString(rvtest::BinDir()) + '/' + name; }

void ExpectNoSanitizerReport(const QString& err) {
  for (const char* report : {"Sanitizer", "runtime error:"})
    EXPECT_FALSE(err.contains(report)) << err.toStdString();
}

// A site file section.  Sites number their pictures from 1 ("pic001.jpg"), so
// a picture's name says how many came before it; the site's own directory is
// one that does not exist, which the default preferences must ignore.
QByteArray Site(const QByteArray& title, int port, const QByteArray& target, const QByteArray& extra = {}) {
  return "[" + title + "]\r\nSiteTitle_Text=" + title +
         "\r\nImageURL_Text=http://127.0.0.1:" + QByteArray::number(port) + target +
         "\r\nFileSaveDir_Text=/nonexistent/elsewhere\r\n"
         "FileNaming_ItemIndex=2\r\nFileSeqPrefix_Text=pic\r\nFileSeqLen_Value=3\r\n"
         "FileSeqNum_Value=1\r\n" +
         extra + "\r\n";
}

class CollectRunTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"reruvudod-collect", "reruvudod-democam"})
      ASSERT_TRUE(QFile::exists(BinProgram(program))) << program << ": build it first";
  }
  void TearDown() override {
    if (camera_.state() == QProcess::NotRunning) return;
    camera_.terminate();
    camera_.waitForFinished(10000);
  }

  // Starts the demo camera; its port.
  int StartCamera(QStringList args) {
    args << "--quiet"
         << "--size"
         << "64x48";
    camera_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    camera_.start(BinProgram("reruvudod-democam"), args);
    while (!camera_.canReadLine() && camera_.waitForReadyRead(10000)) {
    }
    const QByteArray line = camera_.readLine().trimmed();
    EXPECT_TRUE(line.startsWith("listening on 127.0.0.1:")) << line.toStdString();
    return line.mid(line.lastIndexOf(':') + 1).toInt();
  }

  QString File(const QString& name) const { return QString::fromStdString(dir_.path()) + '/' + name; }
  QString Pictures() const { return File("pictures"); }
  QString Picture(const QString& site, const QString& name) const {
    return Pictures() + '/' + site + '/' + name;
  }
  QStringList SavedPictures(const QString& site) const {
    return QDir(Pictures() + '/' + site).entryList(QDir::Files, QDir::Name);
  }

  void Prepare(QProcess& process) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RERUVUDOD_STORE", File("store.sqlite"));  // never the user's store
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
  }
  // The arguments as given: a GIF switch must come first.
  TToolRun RunRaw(const QStringList& args) const {
    QProcess process;
    Prepare(process);
    process.start(BinProgram("reruvudod-collect"), args);
    EXPECT_TRUE(process.waitForFinished(30000)) << args.join(' ').toStdString();
    TToolRun run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                 QString::fromUtf8(process.readAllStandardError())};
    ExpectNoSanitizerReport(run.err);
    return run;
  }
  QStringList WithStore(const QStringList& args) const {
    return QStringList{"--store", File("store.sqlite")} + args;
  }
  TToolRun Collect(const QStringList& args) const { return RunRaw(WithStore(args)); }
  TToolRun CollectOk(const QStringList& args) const {
    TToolRun run = Collect(args);
    EXPECT_EQ(run.rc, 0) << args.join(' ').toStdString() << "\n"
                         << run.out.toStdString() << run.err.toStdString();
    return run;
  }

  // A store with these sites, pictures under Pictures() and no dial-up.
  void DefineSites(const QByteArray& sections) {
    rvtest::WriteFile(File("sites.ini").toStdString(), sections);
    CollectOk({"import", File("sites.ini")});
    CollectOk({"set-pref", "DirImageDefault_Text", Pictures()});
    CollectOk({"set-pref", "RequireDUN_Checked", "False"});
  }
  QString Stored(const QString& site, const QString& name) {
    for (const QString& line : CollectOk({"show", site}).out.split('\n'))
      if (line.startsWith(name + '=')) return line.mid(name.size() + 1);
    ADD_FAILURE() << name.toStdString() << " not shown";
    return {};
  }

  rvtest::TempDir dir_;
  QProcess camera_;
};

// A visit-log line: the request's time, the site's title, the message.
QRegularExpression LogLine(const QString& site, const QString& message) {
  return QRegularExpression(
      "^\\d\\d?:\\d\\d:\\d\\d( [AP]M)? " + QRegularExpression::escape(site + ": " + message) + '$',
      QRegularExpression::MultilineOption);
}

TEST_F(CollectRunTest, OnceSavesThePictureAndWritesTheSiteStateBack) {
  const int port = StartCamera({"--every", "86400"});
  DefineSites(Site("Harbour", port, "/cam1.jpg"));
  const QString path = Picture("Harbour", "pic001.jpg");

  const TToolRun first = CollectOk({"once", "harbour"});
  EXPECT_TRUE(first.out.contains(LogLine("Harbour", "Saved Image " + path))) << first.out.toStdString();
  EXPECT_TRUE(rvtest::ReadFile(path.toStdString()).startsWith("\xff\xd8"));
  EXPECT_EQ(Stored("Harbour", "FileImageLast_Text"), path);
  EXPECT_EQ(Stored("Harbour", "FileSeqNum_Value"), "2");

  // The stored picture time goes out as If-Modified-Since; the camera's frame
  // has not moved, so it answers 304.
  const TToolRun again = CollectOk({"--debug", "once", "Harbour"});
  EXPECT_TRUE(again.out.contains(
      QRegularExpression("^1> GET /cam1.jpg HTTP/1.0$", QRegularExpression::MultilineOption)))
      << again.out.toStdString();
  EXPECT_TRUE(again.out.contains("If-Modified-Since: ")) << again.out.toStdString();
  EXPECT_TRUE(again.out.contains("HTTP/1.0 304 Not Modified")) << again.out.toStdString();
  EXPECT_TRUE(again.out.contains(LogLine("Harbour", "Image Unchanged"))) << again.out.toStdString();
  EXPECT_EQ(SavedPictures("Harbour"), QStringList{"pic001.jpg"});

  const TToolRun unknown = Collect({"once", "Nowhere"});
  EXPECT_EQ(unknown.rc, 1);
  EXPECT_TRUE(unknown.err.contains("no site titled \"Nowhere\"")) << unknown.err.toStdString();
}

TEST_F(CollectRunTest, AllOnceReturnsAfterTheLastPictureIsSaved) {
  const int port = StartCamera({"--cameras", "3", "--every", "86400"});
  // The second site's picture arrives in pieces over a second or two, long
  // after the last site has been visited.
  DefineSites(Site("Alpha", port, "/cam1.jpg") + Site("Bravo", port, "/cam2.jpg?slow=800") +
              Site("Charlie", port, "/cam3.jpg", "SiteDisabled_Checked=True\r\n"));

  const TToolRun run = CollectOk({"all-once"});
  EXPECT_TRUE(QRegularExpression("^Charlie: Collection Disabled$", QRegularExpression::MultilineOption)
                  .match(run.out)
                  .hasMatch())
      << run.out.toStdString();
  for (const char* site : {"Alpha", "Bravo"}) {
    const QString path = Picture(site, "pic001.jpg");
    EXPECT_TRUE(run.out.contains(LogLine(site, "Saved Image " + path))) << run.out.toStdString();
    EXPECT_TRUE(QFile::exists(path)) << site;
  }
  EXPECT_FALSE(QDir(Pictures() + "/Charlie").exists());
}

TEST_F(CollectRunTest, AutoCollectsUntilTerminatedAndKeepsItsState) {
  const int port = StartCamera({"--cameras", "2", "--every", "1"});
  DefineSites(Site("Fast", port, "/cam1.jpg",
                   "ImageAuto_Checked=True\r\nImageIntMins_Value=0\r\nImageIntSecs_Value=1\r\n") +
              Site("Slow", port, "/cam2.jpg",
                   "ImageAuto_Checked=True\r\nImageIntMins_Value=0\r\nImageIntSecs_Value=2\r\n") +
              Site("Manual", port, "/cam1.jpg"));

  QProcess collect;
  Prepare(collect);
  collect.start(BinProgram("reruvudod-collect"), WithStore({"auto"}));
  ASSERT_TRUE(collect.waitForStarted(10000));
  QElapsedTimer waited;
  waited.start();
  while ((SavedPictures("Fast").size() < 3 || SavedPictures("Slow").size() < 2) && waited.elapsed() < 20000)
    usleep(100000);
  ASSERT_EQ(collect.state(), QProcess::Running) << collect.readAllStandardError().toStdString();
  collect.terminate();
  ASSERT_TRUE(collect.waitForFinished(30000));
  EXPECT_EQ(collect.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(collect.exitCode(), 0);
  ExpectNoSanitizerReport(QString::fromUtf8(collect.readAllStandardError()));

  // Each site's state went back to the store: the newest picture and the
  // next free sequence number.
  for (const QString site : {"Fast", "Slow"}) {
    const QStringList saved = SavedPictures(site);
    ASSERT_GE(saved.size(), 2) << site.toStdString();
    EXPECT_EQ(Stored(site, "FileImageLast_Text"), Picture(site, saved.last()));
    EXPECT_EQ(Stored(site, "FileSeqNum_Value"), QString::number(saved.size() + 1));
  }
  EXPECT_TRUE(SavedPictures("Manual").isEmpty());
}

TEST_F(CollectRunTest, NothingToCollectFails) {
  const TToolRun empty = Collect({"all-once"});
  EXPECT_EQ(empty.rc, 1);
  EXPECT_TRUE(empty.err.contains("Must Define a Web Cam Site First")) << empty.err.toStdString();
  for (const bool anySite : {false, true}) {
    if (anySite) DefineSites(Site("Manual", 1, "/cam1.jpg"));
    const TToolRun run = Collect({"auto"});
    EXPECT_EQ(run.rc, 1) << anySite;
    EXPECT_TRUE(run.err.contains("No Sites Have Auto Collection Specified")) << run.err.toStdString();
  }
}

// Every run collects a site of its own, so that none finds its picture unchanged.
TEST_F(CollectRunTest, GifPicturesOnlyWithTheGifSwitch) {
  const int port = StartCamera({"--format", "gif", "--every", "86400"});
  DefineSites(Site("G1", port, "/cam1.gif") + Site("G2", port, "/cam1.gif") + Site("G3", port, "/cam1.gif") +
              Site("G4", port, "/cam1.gif"));
  const QString store = File("store.sqlite");
  const struct {
    QStringList args;
    const char* site;
    bool saved;
  } cases[] = {
      {{"--store", store, "--gif", "once", "G1"}, "G1", true},
      {{"/gif", "--store", store, "once", "G2"}, "G2", true},
      {{"-GIF", "--store", store, "once", "G3"}, "G3", true},
      {{"--store", store, "once", "G4"}, "G4", false},
  };
  for (const auto& c : cases) {
    const TToolRun run = RunRaw(c.args);
    const std::string what =
        c.args.join(' ').toStdString() + "\n" + run.out.toStdString() + run.err.toStdString();
    EXPECT_EQ(run.rc, 0) << what;
    const QString path = Picture(c.site, "pic001.gif");
    EXPECT_EQ(QFile::exists(path), c.saved) << what;
    if (c.saved) {
      EXPECT_TRUE(rvtest::ReadFile(path.toStdString()).startsWith("GIF8")) << what;
    } else {
      EXPECT_TRUE(run.out.contains(LogLine(c.site, "Unsupported Content - image/gif"))) << what;
    }
  }
  // Received as it came: every saved copy of the one frame is the same.
  EXPECT_EQ(rvtest::ReadFile(Picture("G1", "pic001.gif").toStdString()),
            rvtest::ReadFile(Picture("G2", "pic001.gif").toStdString()));
}

TEST_F(CollectRunTest, CommandLineMistakes) {
  const QString store = File("store.sqlite");
  const struct {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"--sessions", "0", "all-once"}, "--sessions takes 1 to 8"},
      {{"--sessions", "9", "all-once"}, "--sessions takes 1 to 8"},
      {{"--sessions", "two", "all-once"}, "--sessions takes 1 to 8"},
      {{"/gifs", "--store", store, "list"}, "unknown command /gifs"},
      {{"gif", "list"}, "unknown command gif"},
      {{"once"}, "once takes TITLE"},
  };
  for (const auto& c : cases) {
    const TToolRun run = RunRaw(c.args);
    const std::string what = c.args.join(' ').toStdString() + "\n" + run.err.toStdString();
    EXPECT_EQ(run.rc, 2) << what;
    EXPECT_TRUE(run.err.contains(c.message)) << what;
  }
}

}  // namespace

// ---- long runs ----

// A 2 MiB tmpfs of the test's own (a private mount namespace) holds the
// pictures.  Below the guard nothing is saved and the alert runs once; after
// room is made saving resumes; a disk that fills up under a save leaves no
// partial file and raises the same alert.
TEST_F(CollectRunTest, DiskGuardOnASmallFileSystem) {
  const int port = StartCamera({"--every", "1"});
  // The full-disk save is Pier's first picture: a picture of Cam's own could
  // come out the byte size of the one it saved last and be taken as unchanged.
  DefineSites(Site("Cam", port, "/cam1.jpg") + Site("Pier", port, "/cam1.jpg"));
  const QString alert = File("alert.sh");
  rvtest::WriteFile(alert.toStdString(), "#!/bin/sh\necho \"$RERUVUDOD_STATE $RERUVUDOD_DETAIL\" >> \"$0.log\"\n");
  QFile::setPermissions(alert, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  CollectOk({"set-pref", "AlertCommand_Text", alert});
  CollectOk({"set-pref", "DiskMinFreeMB_Value", "1"});
  const QString collect = BinProgram("reruvudod-collect") + " --store " + File("store.sqlite");
  const QString script =
      "mkdir -p \"$P\"; mount -t tmpfs -o size=2m tmpfs \"$P\" || { echo Operation not permitted >&2; exit 0; }\n"
      "mkdir \"$P/Cam\" \"$P/Pier\"\n"
      "dd if=/dev/zero of=\"$P/filler\" bs=1k count=1400 2>/dev/null\n"
      "C once Cam; C once Cam; ls -A \"$P/Cam\"; echo ---\n"
      "rm \"$P/filler\"; C once Cam; ls -A \"$P/Cam\"; echo ---\n"
      "C set-pref DiskMinFreeMB_Value 0; dd if=/dev/zero of=\"$P/filler\" bs=1k 2>/dev/null || true\n"
      "C once Pier; ls -A \"$P/Cam\"; echo ---; ls -A \"$P/Pier\"\n";
  QProcess shell;
  Prepare(shell);
  QProcessEnvironment env = shell.processEnvironment();
  env.insert("P", Pictures());
  shell.setProcessEnvironment(env);
  shell.start("unshare", {"-rm", "sh", "-c", "C() { " + collect + " \"$@\"; }\n" + script});
  ASSERT_TRUE(shell.waitForFinished(120000));
  const QString out = QString::fromUtf8(shell.readAllStandardOutput());
  const QString err = QString::fromUtf8(shell.readAllStandardError());
  ExpectNoSanitizerReport(err);
  if (err.contains("Operation not permitted")) GTEST_SKIP() << "no mount namespace here: " << err.toStdString();
  ASSERT_EQ(shell.exitCode(), 0) << out.toStdString() << err.toStdString();
  const QStringList parts = out.split("---\n");
  ASSERT_EQ(parts.size(), 4) << out.toStdString();
  EXPECT_EQ(parts[0].count(LogLine("Cam", "Not saved: less than 1 MB free")), 2) << parts[0].toStdString();
  EXPECT_FALSE(parts[0].contains("Saved Image"));
  // The refused pictures used up their sequence numbers: names never repeat.
  EXPECT_TRUE(parts[1].contains(LogLine("Cam", "Saved Image " + Picture("Cam", "pic003.jpg"))));
  EXPECT_TRUE(parts[1].endsWith("\npic003.jpg\n")) << parts[1].toStdString();
  EXPECT_TRUE(parts[2].contains(LogLine("Pier", "Error Saving Image - No space left on device"))) << parts[2].toStdString();
  EXPECT_TRUE(parts[2].endsWith("\npic003.jpg\n")) << parts[2].toStdString();
  EXPECT_EQ(parts[3], "") << "a partial file was left";
  // One alert per stop (each `once` is a run of its own, so each starts afresh).
  EXPECT_EQ(rvtest::ReadFile((alert + ".log").toStdString()),
            "disk Not saved: less than 1 MB free\ndisk Not saved: less than 1 MB free\n"
            "disk Error Saving Image - No space left on device\n");
}

// The new preferences and retention values show as set, a site's health
// shows in the list, and adopt takes only what the naming could have made.
TEST_F(CollectRunTest, LongRunSettingsHealthColumnAndAdopt) {
  const int port = StartCamera({"--every", "86400"});
  DefineSites(Site("Cam", port, "/cam1.jpg?status=500", "FileKeepMB_Value=5\r\n") + Site("Pier", port, "/cam1.jpg"));
  const QString prefs = CollectOk({"prefs"}).out;
  for (const char* line : {"DiskMinFreeMB_Value=0\n", "AlertAfter_Value=5\n", "AlertCommand_Text=\n"})
    EXPECT_TRUE(prefs.contains(line)) << line;
  CollectOk({"set-pref", "alertafter_value", "2"});
  EXPECT_TRUE(CollectOk({"prefs"}).out.contains("AlertAfter_Value=2\n"));
  EXPECT_EQ(Stored("Cam", "FileKeepMB_Value"), "5");
  EXPECT_EQ(Stored("Cam", "FileKeepDays_Value"), "0");

  CollectOk({"once", "Cam"});
  EXPECT_EQ(CollectOk({"list"}).out, "1 Cam\n2 Pier\n");
  const TToolRun second = CollectOk({"once", "Cam"});
  EXPECT_TRUE(second.out.contains(
      "Cam: camera offline, 2 failed visits in a row (last: Error 500 Internal Server Error)\n"))
      << second.out.toStdString();
  EXPECT_EQ(CollectOk({"list"}).out, "1 Cam\toffline\n2 Pier\n");

  CollectOk({"once", "Pier"});
  const QString pier = Pictures() + "/Pier/";
  for (const char* name : {"pic002.jpg", "pic0003.png", "pic02.jpg", "pic004.jpg.txt", "notes.txt"})
    rvtest::WriteFile((pier + name).toStdString(), "x");
  QDir().mkpath(pier + "pic005.jpg");
  const QString adopted = CollectOk({"adopt", "pier"}).out;
  EXPECT_EQ(adopted, "adopted pic0003.png\nadopted pic002.jpg\n"
                     "left notes.txt\nleft pic001.jpg\nleft pic004.jpg.txt\nleft pic005.jpg\nleft pic02.jpg\n" +
                         Pictures() + "/Pier: 2 files adopted, 5 left\n");
}
