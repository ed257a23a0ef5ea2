// Hostile servers against the client, the fetch tool and the collector:
// answers that never end, servers that say nothing or trickle, and what the
// traces show of a password.
#include <QDir>
#include <fcntl.h>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "net/httpcli.h"
#include "sites/sitestore.h"
#include "support/netservers.h"

// The test's own environment, copied into each child by RunMeasured.
extern char** environ;

using namespace rvtest;

namespace {

// Without a successful spawn, status stays -1 and out stays empty.
struct Child {
  int status = -1;
  std::string out;  // standard output and error
  long peakKb = 0;  // the child's peak resident memory
};

// Runs a program with extra environment variables and measures its peak
// memory from the kernel's accounting at its end.  A child that runs past
// 120 s is killed (and fails whatever the test expects of its output).
Child RunMeasured(const std::vector<std::string>& argv, std::vector<std::string> env = {}) {
  // ASan holds freed blocks back up to its quarantine size (256 MB by
  // default): that memory is the sanitizer's, not the program's.
  const char* asan = getenv("ASAN_OPTIONS");
  // Any ASAN_OPTIONS already set is kept, with the quarantine setting appended: "detect_leaks=0"
  // becomes "detect_leaks=0:quarantine_size_mb=8", and an unset variable gives
  // ":quarantine_size_mb=8".
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=8");
  std::vector<char*> envp;
  // The inherited ASAN_OPTIONS is dropped, so the child sees only the entry built above.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 13) != "ASAN_OPTIONS=") envp.push_back(*e);
  // envp points into env's strings, which live in this function's own copy until posix_spawn has
  // returned.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  // posix_spawn does not search PATH, so argv[0] must be a path, as Tool() gives.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; its stdout and stderr get copies through
  // dup2, which clears the flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  pid_t pid = -1;
  Child child;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return child;
  }
  QDeadlineTimer deadline(120000);
  char buf[65536];
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // The deadline is checked after each 100 ms with no output; when it has passed, the child is
    // killed and then reaped by wait4 below.
    if (poll(&p, 1, 100) == 0) {
      if (!deadline.hasExpired()) continue;
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    // 0 is end of file, the child having closed its output; a negative value is a read error.
    // Either ends the loop.
    if (n <= 0) break;
    // Only the end matters: a hostile header would otherwise fill the test's memory.
    child.out.append(buf, size_t(n));
    // Past 1 MiB, only the last 512 KiB is kept, and the end holds the reason line.
    if (child.out.size() > (1 << 20)) child.out.erase(0, child.out.size() - (1 << 19));
  }
  ::close(pipeFds[0]);
  rusage usage{};
  // Blocks until the child ends, then takes its exit status and resource usage; on Linux ru_maxrss
  // is in kilobytes.
  wait4(pid, &child.status, 0, &usage);
  child.peakKb = usage.ru_maxrss;
  return child;
}

std::string Tool(const char* name) { return BinDir() + "/" + name; }

// Each stream starts with this head, which declares "cam" as the boundary.
const std::string kStreamHead =
    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=cam\r\n\r\n";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct Endless {
  const char* name;
  Script script;
  std::string reason;
};

// Streams whose parts never come: each must end with its reason while the
// process stays small, in the fetch tool and in the collector.
std::vector<Endless> EndlessStreams() {
  // The first two rows never finish a part header after the first boundary; the last two never
  // reach a boundary at all.
  return {
      {"part header lines without end",
       {Send(kStreamHead + "--cam\r\n"), SendForever(Repeat("X-A: b\r\n", 4096))},
       "Header too large"},
      {"one part header line without end",
       {Send(kStreamHead + "--cam\r\nX-Long: "), SendForever(std::string(65536, 'h'))},
       "Header too large"},
      {"a preamble of short lines", {Send(kStreamHead), SendForever(Repeat("x\r\n", 10000))},
       "Stream preamble too large"},
      {"a preamble line without end", {Send(kStreamHead), SendForever(std::string(65536, 'p'))},
       "Stream preamble too large"},
  };
}

// 100 MiB is the limit on the fetch tool's peak; 50 MiB is the limit on how much a hostile camera
// may add to the collector's peak.
constexpr long kPeakLimitKb = 100 * 1024;
constexpr long kCollectorGrowthLimitKb = 50 * 1024;

TEST(HostileStreams, FetchToolEndsEndlessMjpegPartsInBoundedMemory) {
  for (Endless& row : EndlessStreams()) {
    SCOPED_TRACE(row.name);
    ScriptServer server(row.script);
    const Child child = RunMeasured({Tool("reruvudod-fetch"), server.url("/video.mjpg")});
    // Every endless row must end with error 4 and a reason line from the fetch tool.
    EXPECT_NE(child.out.find("error=4 "), std::string::npos) << child.out.substr(child.out.size() - 300);
    EXPECT_NE(child.out.find("reason=" + row.reason + "\n"), std::string::npos)
        << child.out.substr(child.out.size() - 300);
    EXPECT_LT(child.peakKb, kPeakLimitKb);
  }
}

class CollectHostile : public ::testing::Test {
 protected:
  // Runs through the shell with stderr joined to stdout; it is used for set-up commands whose exit
  // must be 0.
  std::string Collect(const std::string& args) {
    std::string out;
    const std::string command = Tool("reruvudod-collect") + " --store " + dir_.file("store.sqlite") + " " + args;
    EXPECT_EQ(rvtest::Run(command + " 2>&1", &out), 0) << args << "\n" << out;
    return out;
  }
  // A store whose sites are the given (title, URL, extra lines) triples.
  void MakeStore(const std::vector<std::array<std::string, 3>>& sites) {
    std::string ini;
    // Each triple becomes one CRLF section; the extra text supplies its own line ends.
    for (const auto& [title, url, extra] : sites)
      ini += "[" + title + "]\r\nSiteTitle_Text=" + title + "\r\nImageURL_Text=" + url + "\r\n" + extra +
             "\r\n";
    WriteFile(dir_.file("sites.ini"), QByteArray::fromStdString(ini));
    Collect("import " + dir_.file("sites.ini"));
    Collect("set-pref DirImageDefault_Text " + dir_.file("pictures"));
    Collect("set-pref RequireDUN_Checked False");
  }
  // Runs "once" for one site through RunMeasured, so its peak memory is known; --debug, when asked
  // for, goes before the command.
  Child CollectOnce(const std::string& title, std::vector<std::string> env = {}, bool debug = false) {
    std::vector<std::string> argv{Tool("reruvudod-collect"), "--store", dir_.file("store.sqlite")};
    if (debug) argv.push_back("--debug");
    argv.insert(argv.end(), {"once", title});
    env.push_back("LC_ALL=C");
    env.push_back("RERUVUDOD_STORE=" + dir_.file("unused.sqlite"));
    return RunMeasured(argv, env);
  }
  TempDir dir_;
};

TEST_F(CollectHostile, EndlessMjpegPartsAndSilentServersEndWithTheirReason) {
  std::vector<Endless> rows = EndlessStreams();
  // Nothing but the time-out preference at its default (none): the client's
  // own floor ends it.
  rows.push_back({"accepts and says nothing", {Hang()}, "Timeout: nothing received for 0.5 s"});
  std::vector<std::unique_ptr<ScriptServer>> servers;
  std::vector<std::array<std::string, 3>> sites;
  // The servers are kept in unique_ptrs so each stays listening at its address; site "Cam<i>"
  // points at row i's server.
  for (size_t i = 0; i < rows.size(); ++i) {
    servers.push_back(std::make_unique<ScriptServer>(rows[i].script));
    sites.push_back({"Cam" + std::to_string(i), servers.back()->url("/video.mjpg"), ""});
  }
  // FreePort gives a port with nothing listening, so this site fails at once. It is the baseline
  // for memory use.
  sites.push_back({"Refused", "http://127.0.0.1:" + std::to_string(FreePort()) + "/", ""});
  MakeStore(sites);
  // The collector's own size (under ASan) is most of the limit the fetch tool
  // keeps: what a hostile camera may add is measured over a refused one.
  const Child refused = CollectOnce("Refused");
  ASSERT_NE(refused.out.find("Refused: Connection refused"), std::string::npos) << refused.out;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    // The idle floor of 500 ms gives the silent row its "0.5 s" reason.
    const Child child = CollectOnce(sites[i][0], {"RERUVUDOD_TEST_IDLE_FLOOR_MS=500"});
    EXPECT_EQ(child.status, 0);
    EXPECT_NE(child.out.find(sites[i][0] + ": " + rows[i].reason + "\n"), std::string::npos) << child.out;
    // Growth is taken over the refused run, which measures the collector's own size under the same
    // build.
    EXPECT_LT(child.peakKb - refused.peakKb, kCollectorGrowthLimitKb) << refused.peakKb << " KB without";
  }
  // The directory may exist, but no row may have left a file in it.
  EXPECT_FALSE(QDir(QString::fromStdString(dir_.file("pictures"))).exists() &&
               !QDir(QString::fromStdString(dir_.file("pictures"))).entryList(QDir::Files).isEmpty());
}

// The floors are shortened for the test; a real session waits minutes.
class FloorsShortened {
 public:
  // Sets the three limits in this process's environment, where the client in the test below reads
  // them; the destructor removes them so later tests see the defaults.
  FloorsShortened(int idleMs, int handshakeMs, int ceilingMs) {
    qputenv("RERUVUDOD_TEST_IDLE_FLOOR_MS", QByteArray::number(idleMs));
    qputenv("RERUVUDOD_TEST_HANDSHAKE_FLOOR_MS", QByteArray::number(handshakeMs));
    qputenv("RERUVUDOD_TEST_REQUEST_CEILING_MS", QByteArray::number(ceilingMs));
  }
  ~FloorsShortened() {
    qunsetenv("RERUVUDOD_TEST_IDLE_FLOOR_MS");
    qunsetenv("RERUVUDOD_TEST_HANDSHAKE_FLOOR_MS");
    qunsetenv("RERUVUDOD_TEST_REQUEST_CEILING_MS");
  }
};

TEST(HostileServers, SilentAndTricklingServersTimeOut) {
  struct Row {
    const char* name;
    Script script;
    bool https;
    std::string reason;
    qint64 bytes;
  } rows[] = {
      {"accepts and says nothing", {Hang()}, false, "Timeout: nothing received for 2 s", 0},
      {"stops in the body", {Send("HTTP/1.0 200 OK\r\n\r\nabc"), Hang()}, false,
       "Timeout: nothing received for 2 s", 3},
      // Every byte comes well within the idle floor: only the ceiling ends it.
      {"a byte every 10 ms", {Send("HTTP/1.0 200 OK\r\n\r\n"), SendForever("x", 10)}, false,
       "Timeout: request not done within 4 s", -1},
      {"never answers the TLS hello", {Hang()}, true, "Timeout: TLS handshake not done within 1 s", 0},
  };
  // Idle 2000 ms, handshake 1000 ms and ceiling 4000 ms give the 2 s, 1 s and 4 s in the rows'
  // reasons.
  FloorsShortened floors(2000, 1000, 4000);
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptServer server(row.script);
    THttpCli http;
    int error = -1;
    qint64 received = 0;
    // The https rows talk to a plain script server that hangs, so the TLS hello is never answered.
    http.URL = QString::fromStdString((row.https ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                                      std::to_string(server.port()) + "/cam.jpg");
    http.OnDocData = [&](THttpCli*, const char*, int len) { received += len; };
    http.OnRequestDone = [&](THttpCli*, THttpRequest, int e) { error = e; };
    http.Get();
    ASSERT_TRUE(PumpUntil([&] { return error >= 0; }, 30000));
    EXPECT_EQ(error, httperrTimeout);
    // A timed-out request reports status 404, with the reason phrase naming the timeout.
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(http.ReasonPhrase().toStdString(), row.reason);
    // -1 means the byte count is open, as long as some bytes arrived.
    if (row.bytes >= 0) EXPECT_EQ(received, row.bytes);
    else EXPECT_GT(received, 0);
    // The client must also close its connection after the timeout.
    EXPECT_TRUE(PumpUntil([&] { return server.clientClosed(); }));
  }
}

// A timeout is error 6 here, and the endless streams above were error 4. A --timeout that is not a
// number makes the tool exit nonzero.
TEST(HostileServers, FetchToolTimeLimit) {
  ScriptServer server(Script{Send("HTTP/1.0 200 OK\r\n\r\n"), SendForever("x", 10)});
  std::string out;
  EXPECT_EQ(rvtest::Run(Tool("reruvudod-fetch") + " --timeout 1 " + server.url("/cam.jpg"), &out), 0);
  EXPECT_NE(out.find("error=6 "), std::string::npos) << out;
  EXPECT_NE(out.find("reason=Timeout: request not done within 1 s\n"), std::string::npos) << out;
  EXPECT_NE(rvtest::Run(Tool("reruvudod-fetch") + " --timeout x " + server.url("/") + " 2>/dev/null"), 0);
}

// Basic and Proxy credentials are hidden whole. Digest keeps only the username when one comes
// first, and otherwise is hidden whole. Header names match in any case, and the X-Authorization
// header and other lines pass unchanged.
TEST(Credentials, HiddenInTraces) {
  struct Row {
    QString line, shown;
  } rows[] = {
      {"Authorization: Basic Y2FtOnNlY3JldA==", "Authorization: Basic (hidden)"},
      {"Proxy-Authorization: Basic Y2FtOnNlY3JldA==", "Proxy-Authorization: Basic (hidden)"},
      {"Authorization: Digest username=\"cam\", realm=\"camera\", nonce=\"n\", uri=\"/a\", response=\"0123\"",
       "Authorization: Digest username=\"cam\" (response hidden)"},
      {"Authorization: Digest realm=\"x\", response=\"0123\"", "Authorization: Digest (hidden)"},
      {"authorization: Bearer token", "authorization: Bearer (hidden)"},
      {"Host: 127.0.0.1", "Host: 127.0.0.1"},
      {"GET http://127.0.0.1:8080/cam.jpg HTTP/1.0", "GET http://127.0.0.1:8080/cam.jpg HTTP/1.0"},
      {"X-Authorization: Basic abc", "X-Authorization: Basic abc"},
  };
  for (const Row& row : rows) EXPECT_EQ(HideCredentials(row.line), row.shown) << row.line.toStdString();
}

// Basic, then Digest: the first request is answered with a challenge.
ScriptServer::Responder AskingServer(bool digest) {
  // The challenge is always Digest, even in Basic mode, where a request with Basic still gets the
  // picture.
  return [digest](const std::string& request) {
    const bool answered = request.find(digest ? "Authorization: Digest " : "Authorization: Basic ") !=
                          std::string::npos;
    if (!answered)
      return Script{Send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"camera\", "
                         "nonce=\"abc\", qop=\"auth\"\r\n\r\n")};
    return Script{Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\nJPEG!")};
  };
}

TEST(Credentials, FetchToolTakesThePasswordOutOfTheCommandLine) {
  for (bool digest : {false, true}) {
    SCOPED_TRACE(digest ? "Digest" : "Basic");
    ScriptServer server(AskingServer(digest));
    // The password reaches the tool only through RERUVUDOD_PASSWORD, never through argv.
    const Child child = RunMeasured({Tool("reruvudod-fetch"), "--user", "cam", server.url("/cam.jpg")},
                                    {"RERUVUDOD_PASSWORD=secret"});
    EXPECT_NE(child.out.find("status=200"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find(digest ? "> Authorization: Digest username=\"cam\" (response hidden)\n"
                                    : "> Authorization: Basic (hidden)\n"),
              std::string::npos)
        << child.out;
    // Neither the encoded Basic credential nor the Digest response appears anywhere in the tool's
    // output.
    EXPECT_EQ(child.out.find("Y2FtOnNlY3JldA"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("response="), std::string::npos) << child.out;
    if (!digest) {
      // The server still received the real credential, so hiding affects only the trace.
      EXPECT_NE(server.lastRequest().find("Authorization: Basic Y2FtOnNlY3JldA==\r\n"), std::string::npos);
    }
  }

  // Without the variable the password is asked on the terminal, unechoed.
  ScriptServer server(AskingServer(false));
  int master = -1;
  const std::string tool = Tool("reruvudod-fetch"), url = server.url("/cam.jpg");
  // The child runs on a new pseudo-terminal whose master end is read here, so the tool has a
  // terminal to prompt on.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Removed so that the tool falls back to asking on the terminal.
    unsetenv("RERUVUDOD_PASSWORD");
    execl(tool.c_str(), tool.c_str(), "--user", "cam", url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  bool answered = false;
  QDeadlineTimer deadline(60000);
  char buf[4096];
  while (!deadline.hasExpired()) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the child has gone (EIO on Linux)
    seen.append(buf, size_t(n));
    // Answers once, as soon as the prompt has been read.
    if (!answered && seen.find("Password for cam: ") != std::string::npos) {
      answered = true;
      ASSERT_EQ(::write(master, "secret\n", 7), 7);
    }
  }
  ::close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(answered) << seen;
  // The typed password never appears in the terminal output, so it was not echoed.
  EXPECT_EQ(seen.find("secret"), std::string::npos) << seen;
  EXPECT_NE(seen.find("status=200"), std::string::npos) << seen;
  EXPECT_NE(server.lastRequest().find("Authorization: Basic Y2FtOnNlY3JldA==\r\n"), std::string::npos);
}

TEST_F(CollectHostile, DebugOutputHidesThePassword) {
  ScriptServer server(AskingServer(false));
  const std::string password = TSiteStore::ScramblePassword("secret", 4321).toStdString();
  MakeStore({{"Private", server.url("/cam.jpg"),
              "ImageAUser_Text=cam\r\nImageAEnPass_Text=" + password + "\r\n"}});
  // The debug trace carries the request headers with the credential hidden, while the server
  // receives it in full.
  const Child child = CollectOnce("Private", {}, true);
  EXPECT_NE(child.out.find("> Authorization: Basic (hidden)\n"), std::string::npos) << child.out;
  EXPECT_EQ(child.out.find("Y2FtOnNlY3JldA"), std::string::npos) << child.out;
  EXPECT_NE(server.lastRequest().find("Authorization: Basic Y2FtOnNlY3JldA==\r\n"), std::string::npos);
}

}  // namespace
