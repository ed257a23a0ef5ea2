// The manual pages this build made ($RV_BUILD_DIR/man) against the programs
// they describe: every option and command a program's --help lists must be
// in its page, so that a new option cannot land undocumented, and mandoc's
// lint must have nothing to say about the page.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <set>

#include "support/testutil.h"

namespace {

const char* const kPrograms[] = {"reruvudod", "reruvudod-collect", "reruvudod-fetch", "reruvudod-picture",
                                 "reruvudod-democam"};

std::string ManDir() { return qEnvironmentVariable("RV_BUILD_DIR").toStdString() + "/man"; }

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The options (--name) and the commands (a word at the start of a line
// indented by two blanks) a --help text names.
std::set<QString> NamesIn(const QString& help) {
  std::set<QString> names;
  static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z][a-z0-9-]*)"));
  for (const auto& m : option.globalMatch(help)) names.insert(m.captured(1));
  static const QRegularExpression command(QStringLiteral("^  ([a-z][a-z-]+)(?: |$)"),
                                          QRegularExpression::MultilineOption);
  for (const auto& m : command.globalMatch(help)) names.insert(m.captured(1));
  return names;
}

class ManPageTest : public testing::TestWithParam<const char*> {};

TEST_P(ManPageTest, LintsCleanAndNamesEverythingTheHelpLists) {
  const std::string program = GetParam();
  if (qEnvironmentVariableIsEmpty("RV_BUILD_DIR")) GTEST_SKIP() << "RV_BUILD_DIR is not set";
  if (!Exists(rvtest::BinDir() + "/" + program)) GTEST_SKIP() << program << " is not built";
  const std::string page = ManDir() + "/" + program + ".1";
  if (!Exists(page)) GTEST_SKIP() << "no manual pages in this build (scdoc missing?)";
  EXPECT_TRUE(Exists(page + ".gz"));

  if (rvtest::Have("mandoc")) {
    std::string lint;
    rvtest::Run("mandoc -Tlint '" + page + "' 2>&1", &lint);
    EXPECT_EQ(lint, "");
  } else if (rvtest::Have("groff")) {
    std::string lint;
    rvtest::Run("groff -man -ww -z '" + page + "' 2>&1", &lint);
    EXPECT_EQ(lint, "");
  }

  const QString roff = QString::fromUtf8(rvtest::ReadFile(page));
  // The words without their font changes (\fB, \fI, \fR).
  const QString text = QString(roff).remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH EXIT STATUS", ".SH EXAMPLES"})
    EXPECT_TRUE(roff.contains(QLatin1String(section))) << section;

  std::string help;
  ASSERT_EQ(rvtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY " + rvtest::BinDir() + "/" + program + " --help", &help),
            0);
  const std::set<QString> names = NamesIn(QString::fromStdString(help));
  EXPECT_TRUE(names.count(QStringLiteral("--version"))) << help;
  for (const QString& name : names) {
    const QRegularExpression word(QStringLiteral("(?<![\\w-])") + QRegularExpression::escape(name) +
                                  QStringLiteral("(?![\\w-])"));
    EXPECT_TRUE(text.contains(word)) << name.toStdString() << " is in --help but not in " << page;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPageTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
