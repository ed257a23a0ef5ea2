// The command-line conventions every program keeps, so that scripts and
// people can rely on them: --help prints the usage on standard output and
// succeeds, --version names the program and its release, and a mistake in
// the command line prints the program's name, the mistake and the usage on
// standard error with exit status 2 (1 is kept for failures of the work).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <string>

#include "support/testutil.h"

namespace {

struct TResult {
  int rc;
  std::string out, err;
};

// platform: the Qt platform, or empty for none at all (no display either).
TResult RunProgram(const std::string& program, const std::string& args, const std::string& platform = "offscreen") {
  rvtest::TempDir dir;
  TResult r;
  // A private store and no display.  A program that opened its window on a
  // mistake runs into the time limit instead of ending.
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                          (platform.empty() ? std::string("-u QT_QPA_PLATFORM") : "QT_QPA_PLATFORM=" + platform) +
                          " HOME=" + dir.path() +
                          " XDG_CONFIG_HOME=" + dir.file("config") + " RERUVUDOD_STORE=" + dir.file("store.sqlite") +
                          " XDG_RUNTIME_DIR=" + dir.path() + " ";
  r.rc = rvtest::Run(env + "timeout 30 " + rvtest::BinDir() + "/" + program + " " + args + " </dev/null 2>" +
                         dir.file("err"),
                     &r.out);
  r.err = rvtest::ReadFile(dir.file("err")).toStdString();
  return r;
}

const char* const kPrograms[] = {"reruvudod", "reruvudod-collect", "reruvudod-fetch", "reruvudod-picture",
                                 "reruvudod-democam"};

bool Built(const std::string& program) {
  return QFileInfo::exists(QString::fromStdString(rvtest::BinDir() + "/" + program));
}

TEST(CliConventions, HelpAndVersionGoToStandardOutput) {
  for (const std::string program : kPrograms) {
    if (!Built(program)) continue;
    SCOPED_TRACE(program);
    // Without any display: answering these must not need one.
    const TResult help = RunProgram(program, "--help", "");
    EXPECT_EQ(help.rc, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: " + program + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    const TResult version = RunProgram(program, "--version", "");
    EXPECT_EQ(version.rc, 0) << version.err;
    EXPECT_EQ(version.out, program + " " RV_TEST_VERSION "\n");
    EXPECT_EQ(version.err, "");
  }
}

// Unknown options, missing values and missing arguments, per program.
TEST(CliConventions, MistakesGiveTheUsageOnStandardErrorAndStatusTwo) {
  struct Case {
    std::string program, args, message;
  };
  const Case cases[] = {
      {"reruvudod", "--bogus", "unknown option --bogus"},
      {"reruvudod", "--start", "--start needs"},
      {"reruvudod", "--start nightly", "--start takes"},
      {"reruvudod-collect", "--bogus list", "unknown option --bogus"},
      {"reruvudod-collect", "--store", "--store needs FILE"},
      {"reruvudod-collect", "", "no command given"},
      {"reruvudod-collect", "once", "once takes TITLE"},
      {"reruvudod-collect", "list --bogus", "unknown option --bogus"},
      {"reruvudod-collect", "sun --date", "--date needs"},
      {"reruvudod-collect", "fly", "unknown command fly"},
      {"reruvudod-fetch", "http://127.0.0.1:9/ --bogus", "unknown option --bogus"},
      {"reruvudod-fetch", "http://127.0.0.1:9/ --out", "--out needs a value"},
      {"reruvudod-fetch", "http://127.0.0.1:9/ --timeout soon", "--timeout: bad value"},
      {"reruvudod-fetch", "", "no URL given"},
      {"reruvudod-picture", "--bogus", "unknown option --bogus"},
      {"reruvudod-picture", "", "no command given"},
      {"reruvudod-picture", "info", "expected 1 file arguments"},
      {"reruvudod-democam", "--bogus", "unknown option --bogus"},
      {"reruvudod-democam", "--every", "--every needs a value"},
  };
  for (const Case& c : cases) {
    if (!Built(c.program)) continue;
    SCOPED_TRACE(c.program + " " + c.args);
    const TResult r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.program + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: " + c.program + " "), std::string::npos) << r.err;
  }
}

// A failure of the work itself is not a usage mistake: status 1, no usage,
// and the message still says which program speaks.
TEST(CliConventions, FailuresNameTheProgramWithoutTheUsage) {
  rvtest::TempDir dir;
  struct Case {
    std::string program, args;
  };
  const Case cases[] = {
      {"reruvudod-collect", "show \"No Such Cam\""},
      {"reruvudod-picture", "info " + dir.file("missing.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args);
    const TResult r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err.rfind(c.program + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
  }
}

}  // namespace
