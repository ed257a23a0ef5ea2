// The per-user key-value store: names, subtrees, transactions, crash safety.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <initializer_list>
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

// Names match ignoring case, even for Ö and ö. The first spelling of a key or value name is kept,
// and a later write replaces only the text. A name starting with ProgramKey reaches the same key.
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
  // Keys whose names only begin with "A" and the key "A]", whose ']' follows '\\' in character
  // order, must all survive.
  store.Write("Sites\\A.B", "v", "3");   // shares the prefix, not the subtree
  store.Write("Sites\\AB", "v", "4");
  store.Write("Sites\\A]", "v", "5");     // the character just after the separator

  EXPECT_TRUE(store.DeleteKey("sites\\a"));
  EXPECT_FALSE(store.KeyExists("Sites\\A"));
  EXPECT_FALSE(store.KeyExists("Sites\\A\\Deep\\Deeper"));
  EXPECT_FALSE(store.Read("Sites\\A\\Deep\\Deeper", "v").has_value());
  EXPECT_EQ(store.SubKeys("Sites"), (QStringList{"A.B", "A]", "AB"}));
  EXPECT_EQ(store.Read("Sites\\A.B", "v"), QString("3"));
  // A second delete finds nothing and returns false.
  EXPECT_FALSE(store.DeleteKey("Sites\\A"));
}

// A transaction destroyed without Commit rolls back, and so does one left by an exception. The
// second store on the same file sees only committed data, so it checks what really reached the
// file.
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
  // The error may come at the open or at the first read, so both are inside the try.
  try {
    TKeyStore store(QString::fromStdString(dir.file("notadb")));
    store.Read("K", "v");
    FAIL() << "no error";
  } catch (const EKeyStore& e) {
    EXPECT_NE(std::string(e.what()).find("notadb"), std::string::npos) << e.what();
  }
}

// RERUVUDOD_STORE names the file directly. Without it, the file is Reruvudod/store.sqlite under
// XDG_CONFIG_HOME. Both variables are put back afterwards for the other tests.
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

// The store holds the cameras' passwords: its files are the user's alone.

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // A failed stat gives all bits set, which never equals an expected mode. The mask 07777 keeps
  // the setuid, setgid and sticky bits along with the permissions.
  if (::stat(path.c_str(), &st) != 0) return mode_t(-1);
  return st.st_mode & 07777;
}

class ScopedUmask {
 public:
  // Restoring the old umask on destruction keeps later tests unaffected.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// With either umask, a new store, its -wal and -shm are 0600 and the program directory is 0700.
// Opening a new store prints nothing to stderr.
TEST_F(KeyStoreTest, NewStoreIsPrivateWhateverTheUmask) {
  for (const mode_t mask : {mode_t(022), mode_t(000)}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    const std::string base = dir.file("m" + std::to_string(mask));
    const std::string store = base + "/config/Reruvudod/store.sqlite";
    testing::internal::CaptureStderr();
    {
      TKeyStore keys(QString::fromStdString(store));
      keys.Write("Sites\\Cam", "ImageAEnPass_Text", "c2VjcmV0");
      for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(ModeOf(store + suffix), 0600u) << suffix;
      TKeyStore second(QString::fromStdString(store));
      EXPECT_EQ(second.Read("Sites\\Cam", "ImageAEnPass_Text"), QString("c2VjcmV0"));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ModeOf(base + "/config/Reruvudod"), 0700u);
    // Parents made on the way are ordinary directories of the user.
    EXPECT_EQ(ModeOf(base + "/config"), 0777u & ~mask);
  }
}

// An older store, 0644 with its -wal and -shm open in another process, in a
// directory the user chose: the files are tightened at the next open, the
// user's directory is not, and the user is told once.
TEST_F(KeyStoreTest, ExistingStoreReadableByOthersIsTightenedOnce) {
  ScopedUmask umask(022);
  const std::string chosen = dir.file("chosen");
  ASSERT_EQ(::mkdir(chosen.c_str(), 0755), 0);
  const std::string store = chosen + "/store.sqlite";
  // The first store stays open, so the -wal and -shm files exist for the chmod and are still held
  // open when the store is opened again.
  TKeyStore older(QString::fromStdString(store));
  older.Write("MainForm", "v", "1");
  for (const char* suffix : {"", "-wal", "-shm"}) ASSERT_EQ(::chmod((store + suffix).c_str(), 0644), 0);

  testing::internal::CaptureStderr();
  {
    TKeyStore keys(QString::fromStdString(store));
    EXPECT_EQ(keys.Read("MainForm", "v"), QString("1"));
  }
  TKeyStore again(QString::fromStdString(store));
  const std::string said = testing::internal::GetCapturedStderr();
  // Two opens after the loosening print exactly one line, because the first open tightens the
  // files and the second finds nothing to report.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(": store " + store + " was readable by others; now private to you\n"),
            std::string::npos) << said;
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(ModeOf(store + suffix), 0600u) << suffix;
  EXPECT_EQ(ModeOf(chosen), 0755u);
}

// The program's own directory under the configuration directory is made
// private even when an older run made it readable; the configuration
// directory itself is the user's.
TEST_F(KeyStoreTest, ProgramDirectoryIsTightenedButNotItsParent) {
  // Here the directory is 0755 from the start. The environment points the default file name into
  // it and is put back before any assertion can stop the test.
  const QByteArray store = qgetenv("RERUVUDOD_STORE"), config = qgetenv("XDG_CONFIG_HOME");
  const std::string cfg = dir.file("cfg");
  ASSERT_EQ(::mkdir(cfg.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((cfg + "/Reruvudod").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((cfg + "/Reruvudod").c_str(), 0755), 0);
  qunsetenv("RERUVUDOD_STORE");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(cfg));
  testing::internal::CaptureStderr();
  { TKeyStore keys(TKeyStore::DefaultFileName()); }
  const std::string said = testing::internal::GetCapturedStderr();
  qputenv("RERUVUDOD_STORE", store);
  qputenv("XDG_CONFIG_HOME", config);
  EXPECT_NE(said.find("was readable by others"), std::string::npos) << said;
  EXPECT_EQ(ModeOf(cfg + "/Reruvudod"), 0700u);
  EXPECT_EQ(ModeOf(cfg + "/Reruvudod/store.sqlite"), 0600u);
  EXPECT_EQ(ModeOf(cfg), 0755u);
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
  // The fixed seed gives the same kill delays on every run.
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
        // The parent waits for this byte, so each kill comes after at least one whole group has
        // been committed. The loop never ends, and the child only ends by the kill or by _exit(2)
        // if the pipe fails.
        if (generation == 1 && write(ready[1], "r", 1) != 1) _exit(2);
      }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // A random delay of up to 20 ms puts the kill at a different point of the writing loop in each
    // round.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    TKeyStore store(file);
    const auto values = store.Values("Sites\\Cam");
    // All 30 values must hold the same generation. A group cut off partway by the kill would leave
    // a mix of numbers.
    ASSERT_EQ(values.size(), kValues);
    for (const auto& [name, value] : values)
      ASSERT_EQ(value, values.front().second) << "round " << round << " " << name.toStdString();
  }
}

}  // namespace
