// End-to-end runs of reruvudod-collect's site commands against a store in a
// temporary file.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>

#include "support/testutil.h"

namespace {

// rc starts at -1, and Collect always replaces it with the exit code; out and err hold the run's
// standard output and error, decoded as UTF-8.
struct TToolRun {
  int rc = -1;
  QString out;
  QString err;
};

// Each test gets a fresh temporary directory. Commands without --store use store.sqlite inside it,
// because Collect points RERUVUDOD_STORE there, so no test ever reaches the user's store.
class CollectToolTest : public testing::Test {
 protected:
  // A missing binary fails here, once and clearly, instead of every run in the test failing to
  // start.
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(Program())) << Program().toStdString() << ": build it first";
  }

  static QString Program() {
    return QString::fromStdString(rvtest::BinDir()) + "/reruvudod-collect";
  }
  QString File(const char* name) const { return QString::fromStdString(dir.file(name)); }

  // Runs the collector with the given arguments and waits up to 30 s for it to finish. Failures
  // are returned to the caller rather than asserted, so tests can check error exits too.
  TToolRun Collect(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // StoreOptionComesBeforeTheCommand relies on this default store to show that an explicit
    // --store leaves it empty.
    env.insert("RERUVUDOD_STORE", File("store.sqlite"));
    env.insert("LC_ALL", "C");  // English date formats
    process.setProcessEnvironment(env);
    process.start(Program(), args);
    EXPECT_TRUE(process.waitForFinished(30000)) << args.join(' ').toStdString();
    TToolRun run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                 QString::fromUtf8(process.readAllStandardError())};
    // In sanitizer builds the program is instrumented too; its reports must
    // not hide behind an expected failure.
    for (const char* report : {"Sanitizer", "runtime error:"})
      EXPECT_FALSE(run.err.contains(report)) << run.err.toStdString();
    return run;
  }
  // Success also requires an empty standard error, so a warning printed on an otherwise good run
  // fails the test.
  TToolRun CollectOk(const QStringList& args) {
    TToolRun run = Collect(args);
    EXPECT_EQ(run.rc, 0) << args.join(' ').toStdString() << "\n" << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    return run;
  }
  // Writes the text into the temporary directory and returns its full path, ready to pass to
  // import.
  QString WriteSiteFile(const char* name, const QByteArray& text) {
    rvtest::WriteFile(dir.file(name), text);
    return File(name);
  }

  rvtest::TempDir dir;
};

// The sections are CRLF-separated. "beta" comes first and in lower case, yet list prints "1
// Alpha", "2 beta", which shows that titles are sorted without regard to case. [Broken] has no
// ImageURL_Text, so import rejects it. The LastUpdate_Text values fall on either side of the
// 2024-03-01 cutoff used by export: beta after, Alpha before.
const QByteArray kSites =
    "[beta]\r\n"
    "SiteTitle_Text=beta\r\n"
    "ImageURL_Text=http://beta.example/cam.jpg\r\n"
    "FileNameMask_Text=yyyymmdd\r\n"
    "LastUpdate_Text=6/1/2024 12:00:00 PM\r\n"
    "\r\n"
    "[Alpha]\r\n"
    "SiteTitle_Text=Alpha\r\n"
    "ImageURL_Text=http://alpha.example/cam.jpg\r\n"
    "LastUpdate_Text=1/15/2024 8:00:00 AM\r\n"
    "\r\n"
    "[Broken]\r\n"
    "SiteTitle_Text=Mended\r\n";

TEST_F(CollectToolTest, ImportListShowAndExportSites) {
  const QString file = WriteSiteFile("sites.ini", kSites);
  EXPECT_EQ(CollectOk({"import", file}).out,
            "Importing Sites\nBroken section is invalid\nFinished Import\n");
  EXPECT_EQ(CollectOk({"list"}).out, "1 Alpha\n2 beta\n");

  const QStringList shown = CollectOk({"show", "BETA"}).out.split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(shown.contains("ImageURL_Text=http://beta.example/cam.jpg"));
  EXPECT_TRUE(shown.contains("FileNaming_ItemIndex=1"));  // server time became local time
  EXPECT_TRUE(shown.contains("ImageAEnPass_Text="));      // empty values are shown too
  // The key names, taken as the part before '=', must come out in case-insensitive order.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](const QString& a, const QString& b) {
    return a.section('=', 0, 0).compare(b.section('=', 0, 0), Qt::CaseInsensitive) < 0;
  }));
  // Over forty lines means show prints every field a site has, not only the few that were
  // imported.
  EXPECT_GT(shown.size(), 40);

  const QString out = File("out.ini");
  // With --since, only sites updated after the date are written, and only the fixed subset of keys
  // shown here. FileNameMask_Text is left out, while a plain export includes it.
  CollectOk({"export", out, "--since", "2024-03-01T00:00:00"});
  EXPECT_EQ(rvtest::ReadFile(out.toStdString()),
            "[beta]\r\n"
            "ImageAuto_Checked=False\r\n"
            "ImageIntMins_Value=20\r\n"
            "ImageIntSecs_Value=0\r\n"
            "ImageKeepOpen_Checked=False\r\n"
            "ImageURL_Text=http://beta.example/cam.jpg\r\n"
            "SiteDisabled_Checked=False\r\n"
            "SiteTimeDiff_Text=+00\r\n"
            "SiteTitle_Text=beta\r\n"
            "SiteURL_Text=http://\r\n"
            "\r\n");
  // A month/day/year date is accepted too, and both sites qualify; Alpha comes first in the sorted
  // output.
  CollectOk({"export", out, "--since", "1/1/2024"});
  const QByteArray all = rvtest::ReadFile(out.toStdString());
  EXPECT_TRUE(all.startsWith("[Alpha]\r\n")) << all.toStdString();
  EXPECT_FALSE(all.contains("FileNameMask_Text=yyyymmdd\r\n"));
  CollectOk({"export", out});
  EXPECT_TRUE(rvtest::ReadFile(out.toStdString()).contains("FileNameMask_Text=yyyymmdd\r\n"));
}

// A title is matched without regard to case: ALPHA collides with Alpha. Without --replace the
// stored site is kept; with it, the site and its new spelling win.
TEST_F(CollectToolTest, ExistingSitesAreKeptUnlessReplaced) {
  CollectOk({"import", WriteSiteFile("first.ini", kSites)});
  const QString again = WriteSiteFile(
      "again.ini", "[ALPHA]\r\nSiteTitle_Text=ALPHA\r\nImageURL_Text=http://new.example/a.jpg\r\n");
  EXPECT_TRUE(CollectOk({"import", again}).out.contains(
      "ALPHA- Site Already Specified, Replace It? No\n"));
  EXPECT_TRUE(CollectOk({"show", "Alpha"}).out.contains("ImageURL_Text=http://alpha.example/"));

  CollectOk({"import", again, "--replace"});
  EXPECT_EQ(CollectOk({"list"}).out, "1 ALPHA\n2 beta\n");
  EXPECT_TRUE(CollectOk({"show", "alpha"}).out.contains("ImageURL_Text=http://new.example/"));
}

TEST_F(CollectToolTest, StoreOptionComesBeforeTheCommand) {
  const QString other = File("other.sqlite");
  CollectOk({"--store", other, "import", WriteSiteFile("sites.ini", kSites)});
  EXPECT_EQ(CollectOk({"--store", other, "list"}).out, "1 Alpha\n2 beta\n");
  EXPECT_EQ(CollectOk({"list"}).out, "");  // the default store is untouched
  // Options belong before the command; --store given after "list" is a usage error (2).
  EXPECT_EQ(Collect({"list", "--store", other}).rc, 2);
}

// Usage errors exit with 2 and failures at run time with 1. Every message starts with the
// program's name.
TEST_F(CollectToolTest, ErrorsGoToStandardErrorWithAnExitStatus) {
  const struct {
    QStringList args;
    int rc;
    const char* message;
  } cases[] = {
      {{}, 2, "no command given"},
      {{"collect-everything"}, 2, "unknown command collect-everything"},
      {{"--store"}, 2, "--store needs FILE"},
      {{"list", "extra"}, 2, "list takes no arguments"},
      {{"show"}, 2, "show takes TITLE"},
      {{"import", "a.ini", "--force"}, 2, "unknown option --force"},
      {{"export", "x.ini", "--since", "soon"}, 2, "--since: \"soon\" is not a date"},
      {{"export", "x.ini", "--since", "1/1/24"}, 2, "is not a date"},
      {{"show", "Nowhere"}, 1, "no site titled \"Nowhere\""},
      {{"show", "a\\b"}, 1, "must not contain"},
      {{"import", "/nonexistent/sites.ini"}, 1, "/nonexistent/sites.ini: no such file"},
      {{"export", "/nonexistent/dir/sites.ini"}, 1, "/nonexistent/dir/sites.ini"},
  };
  for (const auto& c : cases) {
    const TToolRun run = Collect(c.args);
    const std::string what = c.args.join(' ').toStdString() + "\n" + run.err.toStdString();
    EXPECT_EQ(run.rc, c.rc) << what;
    EXPECT_TRUE(run.err.startsWith("reruvudod-collect: ")) << what;
    EXPECT_TRUE(run.err.contains(c.message)) << what;
  }
  // --help exits 0 and writes to standard output only, since CollectOk demands an empty standard
  // error.
  EXPECT_TRUE(CollectOk({"--help"}).out.contains("import FILE [--replace]"));
}

}  // namespace
