// The bash completion script, run in bash against the collector built here:
// site titles (with blanks) come from the store's list, quoted so the shell
// takes each as one word, and from the store named on the line.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <string>

#include "support/testutil.h"

namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

const char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";

class CompletionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(rvtest::BinDir() + "/reruvudod-collect")));
    if (!rvtest::Have("bash")) GTEST_SKIP() << "bash is not installed";
    env = "env HOME=" + Quote(dir.path()) + " XDG_CONFIG_HOME=" + Quote(dir.file("config")) +
          " RERUVUDOD_STORE=" + Quote(dir.file("empty.sqlite")) + " PATH=" + Quote(rvtest::BinDir()) + ":\"$PATH\" ";
    rvtest::WriteFile(dir.file("sites.ini"),
                      "[Harbour Cam]\r\nSiteTitle_Text=Harbour Cam\r\nImageURL_Text=http://127.0.0.1:9/a.jpg\r\n\r\n"
                      "[Hill Top]\r\nSiteTitle_Text=Hill Top\r\nImageURL_Text=http://127.0.0.1:9/b.jpg\r\n\r\n"
                      "[Quay]\r\nSiteTitle_Text=Quay\r\nImageURL_Text=http://127.0.0.1:9/c.jpg\r\n\r\n");
    rvtest::RunOk("cd " + Quote(dir.path()) + " && " + env + "reruvudod-collect --store sites.sqlite import sites.ini");
  }

  // What the script offers for the words of a command line whose last word
  // is being completed, one candidate per line, sorted.
  std::string Complete(const std::string& words, bool withBashCompletion) {
    std::string script;
    if (withBashCompletion) script += "source " + std::string(kBashCompletion) + "\n";
    script += "source " + Quote(RV_TEST_SOURCE_ROOT "/data/completion/reruvudod") + "\n";
    script += "COMP_WORDS=(" + words + ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
              "COMP_LINE=\"${COMP_WORDS[*]}\"\nCOMP_POINT=${#COMP_LINE}\n"
              "complete -p ${COMP_WORDS[0]} >/dev/null || exit 3\n"
              "$(complete -p ${COMP_WORDS[0]} | sed 's/.*-F \\([^ ]*\\) .*/\\1/')\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
    rvtest::WriteFile(dir.file("complete.sh"), QByteArray::fromStdString(script));
    std::string out;
    EXPECT_EQ(rvtest::Run("cd " + Quote(dir.path()) + " && " + env + "bash --norc --noprofile complete.sh", &out), 0)
        << words;
    return out;
  }

  rvtest::TempDir dir;
  std::string env;
};

TEST_F(CompletionTest, CompletesTitlesPreferencesCommandsAndFiles) {
  struct Case {
    std::string words, expected;
  };
  const Case cases[] = {
      // Titles with blanks come back as one shell word each.
      {"reruvudod-collect --store sites.sqlite show H", "Harbour\\ Cam\nHill\\ Top\n"},
      {"reruvudod-collect --store sites.sqlite once 'Hill\\ '", "Hill\\ Top\n"},
      {"reruvudod-collect --store sites.sqlite timelapse ''", "Harbour\\ Cam\nHill\\ Top\nQuay\n"},
      // The store named on the line, not the default one (empty here).
      {"reruvudod-collect show ''", "\n"},
      {"reruvudod-collect --sessions 2 set-pref DiskMin", "DiskMinFreeMB_Value\n"},
      {"reruvudod-collect al", "all-once\n"},
      {"reruvudod-collect --st", "--store\n"},
      {"reruvudod-collect import --r", "--replace\n"},
      {"reruvudod-collect import site", "sites.ini\nsites.sqlite\n"},
      {"reruvudod --start m", "multiple-auto\n"},
      {"reruvudod-picture filter sh", "sharpen\n"},
      {"reruvudod-democam --format p", "png\n"},
      {"reruvudod-fetch http://cam/ --show", "--show-pin\n"},
  };
  for (bool withBashCompletion : {false, true}) {
    if (withBashCompletion && !QFileInfo::exists(kBashCompletion)) continue;
    SCOPED_TRACE(withBashCompletion ? "with bash-completion" : "plain bash");
    for (const Case& c : cases) EXPECT_EQ(Complete(c.words, withBashCompletion), c.expected) << c.words;
  }
}

}  // namespace
