// The per-user key-value store: names, subtrees, transactions, crash safety.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <random>
#include <thread>

#include "store/keystore.h"
#include "support/testutil.h"

namespace {

class KeyStoreTest : public ::testing::Test {
 protected:
  rvtest::TempDir dir;
  QString file = QString::fromStdString(dir.file("store.sqlite"));
};

TEST_F(KeyStoreTest, NamesMatchIgnoringCaseAndKeepTheirFirstSpelling) {
  TKeyStore store(file);
  store.Write("Sites\\Camera Öne", "SiteURL_Text", "http://a/");
  store.Write("SITES\\camera öne", "siteurl_text", "http://b/");
  store.Write("sites\\CAMERA ÖNE", "ImageAuto_Checked", "True");

  EXPECT_EQ(store.SubKeys(""), QStringList{"Sites"});
  EXPECT_EQ(store.SubKeys("sites"), QStringList{"Camera Öne"});
  EXPECT_EQ(store.ValueNames("Sites\\Camera Öne"),
            (QStringList{"SiteURL_Text", "ImageAuto_Checked"}));
  EXPECT_EQ(store.Read("sItEs\\cAmErA öNe", "SITEURL_TEXT"), QString("http://b/"));
  EXPECT_EQ(store.Read(TKeyStore::ProgramKey + "\\Sites\\Camera Öne", "SiteURL_Text"),
            QString("http://b/"));
  EXPECT_FALSE(store.Read("Sites\\Camera Öne", "Missing").has_value());
  EXPECT_FALSE(store.Read("Sites\\Other", "SiteURL_Text").has_value());

  // An empty value is a value.
  store.Write("MainForm", "Empty", "");
  EXPECT_EQ(store.Read("MainForm", "Empty"), QString(""));
  EXPECT_TRUE(store.DeleteValue("MainForm", "EMPTY"));
  EXPECT_FALSE(store.DeleteValue("MainForm", "Empty"));
  EXPECT_TRUE(store.KeyExists("mainform"));
}

TEST_F(KeyStoreTest, SubkeysSortIgnoringCase) {
  TKeyStore store(file);
  for (const char* title : {"beta", "Alpha", "gamma", "Delta", "alpha2"})
    store.CreateKey(QString("Sites\\") + title);
  EXPECT_EQ(store.SubKeys("Sites"), (QStringList{"Alpha", "alpha2", "beta", "Delta", "gamma"}));
}

TEST_F(KeyStoreTest, DeleteKeyTakesItsSubtreeOnly) {
  TKeyStore store(file);
  store.Write("Sites\\A", "v", "1");
  store.Write("Sites\\A\\Deep\\Deeper", "v", "2");
  store.Write("Sites\\A.B", "v", "3");   // shares the prefix, not the subtree
  store.Write("Sites\\AB", "v", "4");
  store.Write("Sites\\A]", "v", "5");     // the character just after the separator

  EXPECT_TRUE(store.DeleteKey("sites\\a"));
  EXPECT_FALSE(store.KeyExists("Sites\\A"));
  EXPECT_FALSE(store.KeyExists("Sites\\A\\Deep\\Deeper"));
  EXPECT_FALSE(store.Read("Sites\\A\\Deep\\Deeper", "v").has_value());
  EXPECT_EQ(store.SubKeys("Sites"), (QStringList{"A.B", "A]", "AB"}));
  EXPECT_EQ(store.Read("Sites\\A.B", "v"), QString("3"));
  EXPECT_FALSE(store.DeleteKey("Sites\\A"));
}

TEST_F(KeyStoreTest, TransactionsRollBackOnException) {
  TKeyStore store(file);
  store.Write("K", "kept", "old");
  try {
    TKeyStore::Transaction t(store);
    store.Write("K", "kept", "new");
    store.Write("K\\Child", "v", "x");
    throw std::runtime_error("failure in the middle of a group");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(store.Read("K", "kept"), QString("old"));
  EXPECT_FALSE(store.KeyExists("K\\Child"));

  // A nested group rolled back undoes only its own writes.
  {
    TKeyStore::Transaction outer(store);
    store.Write("K", "outer", "1");
    {
      TKeyStore::Transaction inner(store);
      store.Write("K", "inner", "1");
    }
    {
      TKeyStore::Transaction inner(store);
      store.Write("K", "inner2", "1");
      inner.Commit();
    }
    outer.Commit();
  }
  TKeyStore other(file);
  EXPECT_EQ(other.Read("K", "outer"), QString("1"));
  EXPECT_FALSE(other.Read("K", "inner").has_value());
  EXPECT_EQ(other.Read("K", "inner2"), QString("1"));
}

TEST_F(KeyStoreTest, OpenFailureNamesTheFile) {
  rvtest::WriteFile(dir.file("notadb"), QByteArray(4096, 'x'));
  try {
    TKeyStore store(QString::fromStdString(dir.file("notadb")));
    store.Read("K", "v");
    FAIL() << "no error";
  } catch (const EKeyStore& e) {
    EXPECT_NE(std::string(e.what()).find("notadb"), std::string::npos) << e.what();
  }
}

TEST_F(KeyStoreTest, DefaultFileFollowsTheEnvironment) {
  const QByteArray store = qgetenv("RERUVUDOD_STORE"), config = qgetenv("XDG_CONFIG_HOME");
  qputenv("RERUVUDOD_STORE", "/tmp/x/other.sqlite");
  EXPECT_EQ(TKeyStore::DefaultFileName(), "/tmp/x/other.sqlite");
  qunsetenv("RERUVUDOD_STORE");
  qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
  EXPECT_EQ(TKeyStore::DefaultFileName(), "/tmp/cfg/Reruvudod/store.sqlite");
  qputenv("RERUVUDOD_STORE", store);
  qputenv("XDG_CONFIG_HOME", config);
}

// A child rewrites a group of values in a loop and is killed at a random
// moment; every group read afterwards is whole.
TEST_F(KeyStoreTest, KilledWriterLeavesWholeGroups) {
  constexpr int kValues = 30;
  {
    TKeyStore store(file);
    TKeyStore::Transaction t(store);
    for (int i = 0; i < kValues; ++i) store.Write("Sites\\Cam", QString("V%1").arg(i), "0");
    t.Commit();
  }
  std::mt19937 random(12345);
  for (int round = 0; round < 6; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      TKeyStore store(file);
      for (int generation = 1;; ++generation) {
        TKeyStore::Transaction t(store);
        for (int i = 0; i < kValues; ++i)
          store.Write("Sites\\Cam", QString("V%1").arg(i), QString::number(generation));
        t.Commit();
        if (generation == 1 && write(ready[1], "r", 1) != 1) _exit(2);
      }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    TKeyStore store(file);
    const auto values = store.Values("Sites\\Cam");
    ASSERT_EQ(values.size(), kValues);
    for (const auto& [name, value] : values)
      ASSERT_EQ(value, values.front().second) << "round " << round << " " << name.toStdString();
  }
}

}  // namespace
