// Publishing the newest picture to real servers on 127.0.0.1: nginx taking
// WebDAV PUT over https, OpenSSH's sftp, vsftpd for ftp and explicit ftps.
// A reader polls the file on the server during the uploads and must only
// ever see one whole picture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <mutex>
#include <set>
#include <thread>

#include "net/securepeers.h"
#include "publish/upload.h"
#include "publish/uploadmodule.h"
#include "support/netservers.h"
#include "support/testutil.h"

namespace rvtest {
namespace {

// nginx over https with the test PKI's self-signed key, taking PUT under
// /up/ from "cam" with the password "secret".
class DavNginx {
 public:
  // The site lives in a temporary directory, with every nginx temp path, the pid file and the
  // error log inside it. A port from FreePort may be taken before nginx binds to it, so up to
  // three ports are tried until Start succeeds; ok_ tells SetUp whether any did.
  explicit DavNginx(const TestPki& pki) {
    Run("mkdir -p " + dir_.file("www/up") + " " + dir_.file("tmp"));
    // Basic authentication for the user cam with the plain password secret, read by auth_basic in
    // the /up/ location.
    WriteFile(dir_.file("htpasswd"), "cam:{PLAIN}secret\n");
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
      port_ = FreePort();
      const std::string d = dir_.path();
      // daemon off and master_process off keep nginx a single foreground process that
      // ServerProcess can stop. client_max_body_size is far above the largest picture from
      // Versions, and create_full_put_path lets the first PUT create /up/cam/.
      WriteFile(dir_.file("nginx.conf"),
                QByteArray::fromStdString(
                    "daemon off;\nmaster_process off;\nworker_processes 1;\nuser root;\n"
                    "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n"
                    "events { worker_connections 64; }\n"
                    "http {\n  access_log off;\n  client_max_body_size 20m;\n"
                    "  client_body_temp_path " + d + "/tmp;\n  proxy_temp_path " + d + "/tmp;\n"
                    "  fastcgi_temp_path " + d + "/tmp;\n  uwsgi_temp_path " + d + "/tmp;\n"
                    "  scgi_temp_path " + d + "/tmp;\n"
                    "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + " ssl;\n"
                    "    ssl_certificate " + pki.cert("self") + ";\n    ssl_certificate_key " +
                    pki.key("self") + ";\n    root " + d + "/www;\n"
                    "    location /up/ { dav_methods PUT; create_full_put_path on; auth_basic \"up\";"
                    " auth_basic_user_file " + d + "/htpasswd; }\n  }\n}\n"));
      const QString q = QString::fromStdString(d);
      ok_ = process_.Start("nginx", {"-c", q + "/nginx.conf", "-p", q, "-e", q + "/error.log"}, port_);
    }
  }
  bool ok() const { return ok_; }
  QString url(const std::string& path) const {
    return QString::fromStdString("https://127.0.0.1:" + std::to_string(port_) + path);
  }
  // The file nginx writes for a served path, so tests can read the upload straight from the disk.
  std::string www(const std::string& name) const { return dir_.file("www/" + name); }
  void Stop() { process_.Stop(); }

 private:
  TempDir dir_;
  int port_ = 0;
  bool ok_ = false;
  ServerProcess process_;
};

// Pictures of different sizes, each byte pattern its own.
std::vector<QByteArray> Versions(int n) {
  std::vector<QByteArray> v;
  for (int i = 0; i < n; ++i) {
    // Sizes step through five classes of 90000 bytes plus i, and the first byte is i, so no two
    // versions are equal. For 12 versions the largest is 40000 + 4 * 90000 + 9 = 400009 bytes.
    QByteArray data(40000 + (i % 5) * 90000 + i, char('a' + i % 26));
    data[0] = char(i);
    v.push_back(data);
  }
  return v;
}

// Reads the served file over and over until stopped; counts what it saw
// that is not one of the versions (missing is allowed).
class Reader {
 public:
  // The polling thread starts in the constructor and runs until Finish. A read that comes back
  // empty is not counted, since the file may not exist yet; anything else that is not exactly one
  // of the versions counts as partial. The counters are atomic because the test reads them from
  // its own thread.
  Reader(std::string path, const std::vector<QByteArray>& versions)
      : path_(std::move(path)), known_(versions.begin(), versions.end()) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const QByteArray seen = ReadFile(path_);
        ++reads_;
        if (!seen.isEmpty() && !known_.count(seen)) ++partial_;
      }
    });
  }
  ~Reader() { Finish(); }
  // Safe to call twice: the second call finds the thread no longer joinable, which lets the
  // destructor call it again after a test has.
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int partial() const { return partial_; }
  int reads() const { return reads_; }

 private:
  std::string path_;
  std::set<QByteArray> known_;
  std::atomic<bool> stop_{false};
  std::atomic<int> partial_{0};
  std::atomic<int> reads_{0};
  std::thread thread_;
};

// Members are built in the order they are declared, so pki exists before nginx is built from it.
// SetUp stops the test when either failed to start.
class PublishHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pki.ok());
    ASSERT_TRUE(nginx.ok());
  }
  TUploadTarget Target(const char* password = "secret") const {
    // The pin of the self-signed key is what lets the uploader accept a certificate no authority
    // has signed.
    return {nginx.url("/up/cam/newest.jpg"), "cam", password, QString::fromStdString(pki.pin("self"))};
  }
  QString Local(const QByteArray& data) {
    // A new numbered file for each picture, so an earlier local path is never overwritten while it
    // might still be read.
    const std::string path = dir.file("saved" + std::to_string(++serial) + ".jpg");
    WriteFile(path, data);
    return QString::fromStdString(path);
  }
  TempDir dir;
  TestPki pki;
  DavNginx nginx{pki};
  int serial = 0;
};

// After every PUT the served file is exactly that version, and the reader, polling throughout,
// never sees a file that is not one whole version.
TEST_F(PublishHttps, EveryPutLandsWholeWhileAReaderPolls) {
  const std::vector<QByteArray> versions = Versions(12);
  Reader reader(nginx.www("up/cam/newest.jpg"), versions);
  for (const QByteArray& v : versions) {
    ASSERT_EQ(UploadFile(Target(), Local(v)), QString());
    EXPECT_EQ(ReadFile(nginx.www("up/cam/newest.jpg")), v);
  }
  reader.Finish();
  EXPECT_GT(reader.reads(), 0);
  EXPECT_EQ(reader.partial(), 0);
}

// The desktop program's way: the upload module loaded at the first upload.
// A module that is not there is the upload's error, and is looked for again.
TEST_F(PublishHttps, TheUploadModuleIsLoadedWhenFirstWanted) {
  const QByteArray picture = Versions(1).front();
  // The variable points the loader at a file that does not exist, so this upload must fail with
  // the loader's error; it is removed again before the second upload.
  qputenv("RERUVUDOD_UPLOAD_MODULE", QByteArray::fromStdString(dir.file("missing.so")));
  const QString missing = UploadThroughModule(Target(), Local(picture), nullptr);
  qunsetenv("RERUVUDOD_UPLOAD_MODULE");
  EXPECT_TRUE(missing.startsWith("the upload module cannot be loaded")) << missing.toStdString();
  // The second upload loads the module after the first failed, so a failed load is not remembered.
  ASSERT_EQ(UploadThroughModule(Target(), Local(picture), nullptr), QString());
  EXPECT_EQ(ReadFile(nginx.www("up/cam/newest.jpg")), picture);
}

TEST_F(PublishHttps, RefusalsAreOneLineEachAndTheNextSaveTriesAgain) {
  QStringList log;
  // The publisher reports each failed upload as one line through the callback and uploads with
  // UploadFile.
  TPublisher publisher([&](const QString& line) { log << line; }, UploadFile);
  auto settle = [&] {
    // Waits up to 60 seconds for the upload to finish, then processes events once more so that a
    // log line queued at its end has arrived before the test counts lines.
    ASSERT_TRUE(PumpUntil([&] { return !publisher.Busy(); }, 60000));
    QCoreApplication::processEvents();
  };
  const QByteArray first(50000, 'x');
  // A wrong password: nginx answers 401, which must appear in the line.
  publisher.Submit("Garden", Target("wrong"), Local(first));
  settle();
  TUploadTarget unpinned = Target();
  // With no pin the self-signed certificate must be refused, so nothing is uploaded.
  unpinned.Pin.clear();  // the self-signed key is no authority's
  publisher.Submit("Garden", unpinned, Local(first));
  settle();
  ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].startsWith("Garden: Upload Error - ")) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains("401")) << log[0].toStdString();
  EXPECT_TRUE(log[1].startsWith("Garden: Upload Error - ")) << log[1].toStdString();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(nginx.www("up/cam/newest.jpg"))));

  // A good upload after two failures adds no line and writes the file.
  publisher.Submit("Garden", Target(), Local(first));
  settle();
  EXPECT_EQ(ReadFile(nginx.www("up/cam/newest.jpg")), first);
  EXPECT_EQ(log.size(), 2);

  // With nginx stopped the connection fails, one more line is logged, and the file from the good
  // upload stays as it was.
  nginx.Stop();
  publisher.Submit("Garden", Target(), Local(QByteArray(60000, 'y')));
  settle();
  ASSERT_EQ(log.size(), 3);
  EXPECT_TRUE(log[2].startsWith("Garden: Upload Error - ")) << log[2].toStdString();
  EXPECT_EQ(ReadFile(nginx.www("up/cam/newest.jpg")), first);
}

// OpenSSH's sshd on a free port with its own host key, letting the test's
// key in (as the user running the tests) for sftp only.
class SftpServer {
 public:
  SftpServer() {
    const std::string d = dir_.path();
    const std::string quiet = " >/dev/null 2>&1";
    // Generates the server's host key and the client's key in a temporary home, and makes the
    // client's public key the only authorized one. If any step fails, ok_ stays false.
    if (Run("mkdir -p /run/sshd " + d + "/home/.ssh " + d + "/up && cd " + d +
            " && ssh-keygen -q -t ecdsa -N '' -f hostkey" + quiet +
            " && ssh-keygen -q -t ed25519 -N '' -f home/.ssh/id_ed25519" + quiet +
            " && cp home/.ssh/id_ed25519.pub authorized_keys") != 0)
      return;
    std::string fingerprint;
    Run("ssh-keygen -l -E sha256 -f " + d + "/hostkey.pub", &fingerprint);
    // ssh-keygen -l prints the fingerprint as "SHA256:" followed by its digest and a space; the
    // pin is "sha256//" plus that digest, whose length is the distance from the seventh character
    // after the tag to the next space.
    const size_t at = fingerprint.find("SHA256:");
    if (at == std::string::npos) return;
    pin_ = "sha256//" + fingerprint.substr(at + 7, fingerprint.find(' ', at) - at - 7);
    // As with nginx, up to three free ports are tried until sshd starts on one.
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
      port_ = FreePort();
      // Password logins are off and only the authorized key is accepted, with sftp served in
      // process; StrictModes no lets sshd use keys in the temporary directory whatever its
      // permissions.
      WriteFile(dir_.file("sshd_config"),
                QByteArray::fromStdString("ListenAddress 127.0.0.1\nHostKey " + d + "/hostkey\nPidFile " + d +
                                          "/sshd.pid\nAuthorizedKeysFile " + d +
                                          "/authorized_keys\nStrictModes no\nUsePAM no\n"
                                          "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                                          "Subsystem sftp internal-sftp\n"));
      // -D keeps sshd in the foreground for ServerProcess, and -e sends its log to standard error.
      ok_ = process_.Start("/usr/sbin/sshd",
                           {"-D", "-e", "-f", QString::fromStdString(d + "/sshd_config"), "-p",
                            QString::number(port_)},
                           port_);
    }
  }
  bool ok() const { return ok_; }
  QString url(const std::string& name) const {
    // The path after the port is the absolute path of the upload directory on this machine.
    return QString::fromStdString("sftp://127.0.0.1:" + std::to_string(port_) + dir_.path() + "/up/" + name);
  }
  std::string file(const std::string& name) const { return dir_.file("up/" + name); }
  std::string home() const { return dir_.file("home"); }
  QString pin() const { return QString::fromStdString(pin_); }

 private:
  TempDir dir_;
  int port_ = 0;
  bool ok_ = false;
  std::string pin_;
  ServerProcess process_;
};

TEST(PublishSftp, RenamedIntoPlaceWholeEveryTimeAndTheHostKeyIsChecked) {
  if (!Have("/usr/sbin/sshd")) GTEST_SKIP() << "openssh-server is not installed";
  SftpServer server;
  ASSERT_TRUE(server.ok());
  // The key is the user's own, in $HOME/.ssh.
  const QByteArray oldHome = qgetenv("HOME");
  // The uploader looks for the user's key under $HOME/.ssh, so HOME points at the temporary home
  // while the key should be found.
  qputenv("HOME", QByteArray::fromStdString(server.home()));
  TempDir local;
  const std::vector<QByteArray> versions = Versions(8);
  {
    Reader reader(server.file("newest.jpg"), versions);
    for (size_t i = 0; i < versions.size(); ++i) {
      const std::string path = local.file("p" + std::to_string(i));
      WriteFile(path, versions[i]);
      // The password is empty: the login must go through the key.
      ASSERT_EQ(UploadFile({server.url("newest.jpg"), "root", "", server.pin()}, QString::fromStdString(path)),
                QString());
      EXPECT_EQ(ReadFile(server.file("newest.jpg")), versions[i]);
    }
    reader.Finish();
    EXPECT_EQ(reader.partial(), 0);
  }
  // The upload goes through a temporary ".newest.jpg.part", which must be gone once the last
  // rename is done.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(server.file(".newest.jpg.part"))));
  // Another host key than the pinned one: refused before anything is sent.
  const QString wrongPin = "sha256//" + QString(43, 'A');
  WriteFile(local.file("q"), "other");
  EXPECT_NE(UploadFile({server.url("newest.jpg"), "root", "", wrongPin}, QString::fromStdString(local.file("q"))),
            QString());
  EXPECT_EQ(ReadFile(server.file("newest.jpg")), versions.back());
  // Without the key a password is all there is, and this server takes none.
  qputenv("HOME", QByteArray::fromStdString(local.path()));
  EXPECT_NE(UploadFile({server.url("newest.jpg"), "root", "wrong", server.pin()},
                       QString::fromStdString(local.file("q"))),
            QString());
  EXPECT_EQ(ReadFile(server.file("newest.jpg")), versions.back());
  qputenv("HOME", oldHome);
}

// vsftpd on a free port letting anonymous users upload and rename under
// /up/, plain or after AUTH TLS with the test PKI's self-signed key.
class FtpServer {
 public:
  explicit FtpServer(const TestPki& pki) {
    const std::string d = dir_.path();
    // vsftpd will not serve an anonymous root it can write to, so the root is read-only while up/
    // belongs to the ftp user that anonymous uploads write as.
    Run("mkdir -p /var/run/vsftpd/empty " + d + "/root/up && chown ftp " + d + "/root/up && chmod 555 " + d +
        "/root && chmod 755 " + d);
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
      port_ = FreePort();
      // TLS is allowed but not forced for anonymous logins, so the same server answers both plain
      // ftp and explicit ftps. The certificate is the test PKI's self-signed one, whose pin the
      // uploads pass.
      WriteFile(dir_.file("vsftpd.conf"),
                QByteArray::fromStdString(
                    "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port_) +
                    "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                    "anon_upload_enable=YES\nanon_other_write_enable=YES\nanon_mkdir_write_enable=YES\n"
                    "anon_root=" + d + "/root\nno_anon_password=YES\nanon_umask=022\n"
                    "pasv_enable=YES\npasv_address=127.0.0.1\nseccomp_sandbox=NO\n"
                    "xferlog_enable=NO\nvsftpd_log_file=" + d + "/vsftpd.log\n"
                    "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=NO\nforce_anon_data_ssl=NO\n"
                    "require_ssl_reuse=NO\nrsa_cert_file=" + pki.cert("self") + "\nrsa_private_key_file=" +
                    pki.key("self") + "\n"));
      ok_ = process_.Start("/usr/sbin/vsftpd", {QString::fromStdString(d + "/vsftpd.conf")}, port_);
    }
  }
  bool ok() const { return ok_; }
  QString url(const std::string& scheme, const std::string& name) const {
    return QString::fromStdString(scheme + "://127.0.0.1:" + std::to_string(port_) + "/up/" + name);
  }
  std::string file(const std::string& name) const { return dir_.file("root/up/" + name); }

 private:
  TempDir dir_;
  int port_ = 0;
  bool ok_ = false;
  ServerProcess process_;
};

TEST(PublishFtp, PlainAndExplicitTlsRenameWholeFilesIntoPlace) {
  if (!Have("/usr/sbin/vsftpd")) GTEST_SKIP() << "vsftpd is not installed";
  TestPki pki;
  ASSERT_TRUE(pki.ok());
  FtpServer server(pki);
  ASSERT_TRUE(server.ok());
  TempDir local;
  const std::vector<QByteArray> versions = Versions(6);
  // One file name per scheme, so each reader only ever sees versions uploaded over its own scheme.
  for (const char* scheme : {"ftp", "ftps"}) {
    SCOPED_TRACE(scheme);
    const std::string name = std::string(scheme) + ".jpg";
    Reader reader(server.file(name), versions);
    for (size_t i = 0; i < versions.size(); ++i) {
      const std::string path = local.file(name + std::to_string(i));
      WriteFile(path, versions[i]);
      ASSERT_EQ(UploadFile({server.url(scheme, name), "anonymous", "", QString::fromStdString(pki.pin("self"))},
                           QString::fromStdString(path)),
                QString());
      EXPECT_EQ(ReadFile(server.file(name)), versions[i]);
    }
    reader.Finish();
    EXPECT_EQ(reader.partial(), 0);
  }
  // Explicit TLS refuses a server whose key is not the pinned one.
  WriteFile(local.file("q"), "other");
  // The pin of the "good" certificate does not match the self-signed key this server presents, so
  // the ftps upload must fail and leave the last version in place.
  EXPECT_NE(UploadFile({server.url("ftps", "ftps.jpg"), "anonymous", "", QString::fromStdString(pki.pin("good"))},
                       QString::fromStdString(local.file("q"))),
            QString());
  EXPECT_EQ(ReadFile(server.file("ftps.jpg")), versions.back());
}

// An FTP server of the test's own on a free port, for what real servers
// will not do on demand: refuse a password, or go away in the middle of
// an upload (after some of its bytes have arrived).  It serves one login
// per connection and remembers the commands it was sent.
class BrokenFtp {
 public:
  enum class Fault { WrongPassword, GoneMidUpload };
  // Listen picks a free loopback port for the listener before the thread starts, so url() works as
  // soon as the object exists.
  explicit BrokenFtp(Fault fault) : fault_(fault) {
    listener_ = Listen(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting the listener down wakes the thread blocked in accept4, which then returns an error
  // and ends Serve, so join does not hang.
  ~BrokenFtp() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  QString url(const std::string& name) const {
    return QString::fromStdString("ftp://127.0.0.1:" + std::to_string(port_) + "/up/" + name);
  }
  std::string commands() const {
    const std::lock_guard lock(mutex_);
    return commands_;
  }
  size_t received() const { return received_; }

 private:
  // Binding to port 0 lets the kernel choose the port, which getsockname then reads back into
  // port.
  static int Listen(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
  }
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; the result is
  // ignored.
  static void Say(int fd, const std::string& line) { (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL); }
  // Reads a byte at a time and drops carriage returns. It returns false when the connection closes
  // before a line break, which ends the session.
  static bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c;
    while (::recv(fd, &c, 1, 0) == 1) {
      if (c == '\n') return true;
      if (c != '\r') line += c;
    }
    return false;
  }
  // One connection at a time: the next accept waits until the previous session is over, and stop_
  // is checked between sessions.
  void Serve() {
    while (!stop_) {
      const int control = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (control < 0) return;
      Session(control);
      ::close(control);
    }
  }
  // Every command is recorded under the mutex before it is answered. Unknown verbs get 200. EPSV
  // opens a passive listener and reports its port in the 229 form, and STOR needs one to have been
  // opened.
  void Session(int control) {
    Say(control, "220 ready\r\n");
    int passive = -1;
    std::string line;
    while (ReadLine(control, line)) {
      {
        const std::lock_guard lock(mutex_);
        commands_ += line + "\n";
      }
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "USER") {
        Say(control, "331 password please\r\n");
      } else if (verb == "PASS") {
        // A refused password also closes the connection, so no STOR can follow.
        if (fault_ == Fault::WrongPassword) {
          Say(control, "530 Login incorrect.\r\n");
          break;
        }
        Say(control, "230 in\r\n");
      } else if (verb == "PWD") {
        Say(control, "257 \"/\"\r\n");
      } else if (verb == "EPSV") {
        int port = 0;
        passive = Listen(port);
        Say(control, "229 passive (|||" + std::to_string(port) + "|)\r\n");
      } else if (verb == "STOR" && passive >= 0) {
        Say(control, "150 send it\r\n");
        const int data = ::accept4(passive, nullptr, nullptr, SOCK_CLOEXEC);
        char buf[16384];
        // Some of the picture arrives, then the server is gone.
        while (data >= 0 && received_ < 100000) {
          const ssize_t n = ::recv(data, buf, sizeof buf, 0);
          if (n <= 0) break;
          received_ += size_t(n);
        }
        if (data >= 0) ::close(data);
        // Leaving the session closes the control connection without a final reply, which is how
        // the upload sees the server go away.
        break;
      } else if (verb == "QUIT") {
        Say(control, "221 bye\r\n");
        break;
      } else {
        Say(control, "200 ok\r\n");
      }
    }
    if (passive >= 0) ::close(passive);
  }

  Fault fault_;
  int port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> received_{0};
  mutable std::mutex mutex_;
  std::string commands_;
  std::thread thread_;
};

// A refused password and a server gone mid-upload are one log line each;
// the publisher goes on with the next save, and the published name is never
// written to (only its temporary neighbour).
TEST(PublishFtp, WrongPasswordAndAServerGoneMidUploadAreOneLineEach) {
  QStringList log;
  TPublisher publisher([&](const QString& line) { log << line; }, UploadFile);
  auto settle = [&] {
    ASSERT_TRUE(PumpUntil([&] { return !publisher.Busy(); }, 60000));
    QCoreApplication::processEvents();
  };
  TempDir local;
  // 4 MiB is far more than the 100000 bytes the broken server takes, so the upload is still
  // sending when the connection is dropped.
  WriteFile(local.file("big.jpg"), QByteArray(4 << 20, 'p'));
  const QString picture = QString::fromStdString(local.file("big.jpg"));

  BrokenFtp refusing(BrokenFtp::Fault::WrongPassword);
  publisher.Submit("Harbour", {refusing.url("cam.jpg"), "cam", "wrong", ""}, picture);
  settle();
  ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].startsWith("Harbour: Upload Error - ")) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains("530") || log[0].contains("denied", Qt::CaseInsensitive)) << log[0].toStdString();
  // The refusal came before any upload was begun.
  EXPECT_EQ(refusing.commands().find("STOR"), std::string::npos) << refusing.commands();

  BrokenFtp leaving(BrokenFtp::Fault::GoneMidUpload);
  publisher.Submit("Harbour", {leaving.url("cam.jpg"), "cam", "secret", ""}, picture);
  settle();
  ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
  EXPECT_TRUE(log[1].startsWith("Harbour: Upload Error - ")) << log[1].toStdString();
  EXPECT_GT(leaving.received(), 0u);
  // The bytes went to the temporary ".cam.jpg.part", and with no RNTO the published name was never
  // written.
  EXPECT_NE(leaving.commands().find("STOR .cam.jpg.part\n"), std::string::npos) << leaving.commands();
  EXPECT_EQ(leaving.commands().find("RNTO"), std::string::npos) << leaving.commands();

  // Still working: the next save is tried, and fails as plainly.
  publisher.Submit("Harbour", {refusing.url("cam.jpg"), "cam", "wrong", ""}, picture);
  settle();
  EXPECT_EQ(log.size(), 3);
}

TEST(PublishAddress, OnlyTheFourSchemesAndAFileName) {
  // Scheme names are matched regardless of case; http and file are not upload addresses.
  EXPECT_TRUE(IsUploadUrl("sftp://host/pics/cam.jpg"));
  EXPECT_TRUE(IsUploadUrl("FTPS://host/cam.jpg"));
  EXPECT_FALSE(IsUploadUrl("http://host/cam.jpg"));
  EXPECT_FALSE(IsUploadUrl("file:///tmp/cam.jpg"));
  // A path that ends in a slash names no file, and a scheme outside the four is refused; both are
  // reported as error text.
  EXPECT_TRUE(UploadFile({"https://127.0.0.1:1/dir/", "", "", ""}, "/etc/hostname").contains("names no file"));
  EXPECT_TRUE(UploadFile({"gopher://host/x", "", "", ""}, "/etc/hostname").contains("not an sftp"));
}

}  // namespace
}  // namespace rvtest
