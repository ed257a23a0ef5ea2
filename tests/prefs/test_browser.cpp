// Opening a home page: the four browser choices, with a stand-in default
// browser and a tiny script standing in for a named browser program.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include "prefs/browser.h"
#include "prefs/preferences.h"
#include "support/testutil.h"

namespace {

// Records every address handed to the opener it makes and returns `answer` from it, so a test can
// see whether DispHomePage used the opener and can make that path fail. The lambda captures this,
// so the stub must outlive every call of the opener; each test keeps it on the stack around the
// one call.
struct TOpenerStub {
  QStringList opened;
  bool answer = true;
  TUrlOpener opener() {
    return [this](const QString& address) {
      opened << address;
      return answer;
    };
  }
};

// A browser program that writes its arguments, one a line, to a file.
std::string WriteBrowserScript(const rvtest::TempDir& dir, const std::string& out) {
  // The script prints each argument on a line of its own into out.tmp and then renames that to
  // out, so WaitForFile sees the file only once it is whole. The path is put inside single quotes,
  // so it must not contain a single quote itself.
  const std::string script = dir.file("browser.sh");
  rvtest::WriteFile(script, QByteArray("#!/bin/sh\nprintf '%s\\n' \"$@\" > '") + out.c_str() + "'.tmp && mv '" +
                                out.c_str() + "'.tmp '" + out.c_str() + "'\n");
  // Without the owner's execute bit the script could not be started as a program.
  QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return script;
}

// Polls every 20 ms for up to 10 seconds, because the browser program runs on its own and the call
// that starts it does not wait for it; after the deadline it reads whatever is there.
QByteArray WaitForFile(const std::string& path) {
  QDeadlineTimer deadline(10000);
  while (!QFile::exists(QString::fromStdString(path)) && !deadline.hasExpired()) QThread::msleep(20);
  return rvtest::ReadFile(path);
}

TEST(Browser, DefaultBrowserGetsIndexPageOfBareHosts) {
  const struct {
    QString address, opened;
  } cases[] = {
      {"camhost", "camhost/index.htm"},
      {"http://camhost/", "http://camhost/index.htm"},
      {"http://www.example.org/cams", "http://www.example.org/cams"},
      {"www.example.org/", "www.example.org/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    // Fresh preferences and stub for each case, so nothing from one case reaches the next.
    TPreferences prefs;
    TOpenerStub stub;
    EXPECT_EQ(DispHomePage(prefs, c.address, stub.opener()), TBrowseResult::Opened);
    EXPECT_EQ(stub.opened, QStringList{c.opened});
  }
}

// sbExplorer always goes to the opener. sbNetscape goes there only when FileNetscape names a file
// that exists; an empty or missing path gives BrowserFileNotFound and the opener is never called.
TEST(Browser, ChoicesWithoutTheirServiceUseTheDefaultBrowser) {
  rvtest::TempDir dir;
  const std::string program = dir.file("netscape");
  // Empty and not executable: that the file exists is all the sbNetscape case checks before
  // passing the address to the opener.
  rvtest::WriteFile(program, "");
  const struct {
    int choice;
    QString fileNetscape;
    TBrowseResult result;
    bool opened;
  } cases[] = {
      {sbExplorer, "", TBrowseResult::Opened, true},
      {sbNetscape, QString::fromStdString(program), TBrowseResult::Opened, true},
      {sbNetscape, "", TBrowseResult::BrowserFileNotFound, false},
      {sbNetscape, QString::fromStdString(dir.file("missing")), TBrowseResult::BrowserFileNotFound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    TPreferences prefs;
    prefs.SelBrowser = c.choice;
    prefs.FileNetscape = c.fileNetscape;
    TOpenerStub stub;
    EXPECT_EQ(DispHomePage(prefs, "http://cam.example.org/", stub.opener()), c.result);
    EXPECT_EQ(stub.opened.size(), c.opened ? 1 : 0);
  }
}

// An opener that answers false is OpenFailed. BrowseMessage gives the box text for each result,
// and an empty string where no box is shown.
TEST(Browser, FailuresReadAsTheirBoxes) {
  TPreferences prefs;
  TOpenerStub stub;
  stub.answer = false;
  const TBrowseResult result = DispHomePage(prefs, "http://cam.example.org/", stub.opener());
  EXPECT_EQ(result, TBrowseResult::OpenFailed);
  EXPECT_EQ(BrowseMessage(result), "Failed to Open Browser");
  EXPECT_EQ(BrowseMessage(TBrowseResult::BrowserFileNotFound), "Browser File Not Found");
  EXPECT_EQ(BrowseMessage(TBrowseResult::StartFailed), "");  // a beep only
  EXPECT_EQ(BrowseMessage(TBrowseResult::Opened), "");
}

// A specific browser is started as a program with the address, and the opener is not used on this
// path.
TEST(Browser, SpecificBrowserStartsTheProgramWithTheAddress) {
  rvtest::TempDir dir;
  const std::string out = dir.file("args.txt");
  TPreferences prefs;
  prefs.SelBrowser = sbSpecific;
  prefs.FileBrowser = QString::fromStdString(WriteBrowserScript(dir, out));
  TOpenerStub stub;
  // A blank or a quote in the address stays one argument: no shell splits it.
  const QString address = "http://cam.example.org/a page?x='1'";
  EXPECT_EQ(DispHomePage(prefs, address, stub.opener()), TBrowseResult::Opened);
  // Exactly one line, the whole address, shows it arrived as a single argument despite the blank
  // and the quotes.
  EXPECT_EQ(WaitForFile(out), address.toUtf8() + "\n");
  EXPECT_TRUE(stub.opened.isEmpty());
}

// An empty or missing program path is BrowserFileNotFound; a file that exists but cannot be
// executed is StartFailed. In none of these cases does the address reach the opener.
TEST(Browser, SpecificBrowserThatIsMissingOrWillNotStart) {
  rvtest::TempDir dir;
  const std::string notProgram = dir.file("readme.txt");  // exists, cannot run
  rvtest::WriteFile(notProgram, "text");
  // Only read and write for the owner, so starting it must fail even though the file is there.
  QFile::setPermissions(QString::fromStdString(notProgram), QFile::ReadOwner | QFile::WriteOwner);
  const struct {
    QString file;
    TBrowseResult result;
  } cases[] = {
      {"", TBrowseResult::BrowserFileNotFound},
      {QString::fromStdString(dir.file("no-such-browser")), TBrowseResult::BrowserFileNotFound},
      {QString::fromStdString(notProgram), TBrowseResult::StartFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    TPreferences prefs;
    prefs.SelBrowser = sbSpecific;
    prefs.FileBrowser = c.file;
    TOpenerStub stub;
    EXPECT_EQ(DispHomePage(prefs, "http://cam.example.org/", stub.opener()), c.result);
    EXPECT_TRUE(stub.opened.isEmpty());  // no fallback to another browser
  }
}

}  // namespace
