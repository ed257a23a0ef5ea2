// Peers for the networking tests, all on 127.0.0.1: a scriptable HTTP server
// for byte-exact cases (its own threads, plain blocking sockets, so it shares
// no code with the client under test), and real nginx and tinyproxy processes
// with their configuration in a temporary directory.  Every server stops in
// its destructor, so a failing test never leaves one behind.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/testutil.h"

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace rvtest {

// Runs the event loop until done() holds or the time is up; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return done();
}

// Runs the event loop for a while (to show that nothing more happens).
inline void PumpFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// host: 127.0.0.1, or another loopback address (127.0.0.2) for a second host.
inline int ListenLoopback(int port = 0, const std::string& host = "127.0.0.1") {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
  sa.sin_port = htons(quint16(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline int LocalPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// A port that was free a moment ago, for servers that bind it themselves.
inline int FreePort() {
  int fd = ListenLoopback();
  int port = LocalPort(fd);
  ::close(fd);
  return port;
}

inline bool CanConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(quint16(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

// One step of a scripted answer.
struct Step {
  enum Kind { Send, SendBytewise, Sleep, Reset, Hang, SendForever } kind;
  std::string data;
  int ms = 0;
};
inline Step Send(std::string data) { return {Step::Send, std::move(data)}; }
inline Step SendBytewise(std::string data) { return {Step::SendBytewise, std::move(data)}; }
inline Step Sleep(int ms) { return {Step::Sleep, {}, ms}; }
inline Step Reset() { return {Step::Reset, {}}; }
// Keeps the connection open until the client closes it or the server stops.
inline Step Hang() { return {Step::Hang, {}}; }
// Sends the data again and again, pausing ms between copies, until the client
// closes or the server stops: a hostile server that never ends its answer.
inline Step SendForever(std::string data, int ms = 0) { return {Step::SendForever, std::move(data), ms}; }
using Script = std::vector<Step>;

// Answers each connection with the script its request asks for.  The
// connection closes after the last step (a plain close unless the script
// ends in Reset or Hang).
class ScriptServer {
 public:
  using Responder = std::function<Script(const std::string& request)>;

  explicit ScriptServer(Responder respond, std::string host = "127.0.0.1")
      : respond_(std::move(respond)), host_(std::move(host)) {
    fd_ = ListenLoopback(0, host_);
    port_ = LocalPort(fd_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  explicit ScriptServer(Script script, std::string host = "127.0.0.1")
      : ScriptServer([script](const std::string&) { return script; }, std::move(host)) {}
  ~ScriptServer() {
    stop_ = true;
    acceptor_.join();
    for (std::thread& t : workers_) t.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string url(const std::string& path = "/") const {
    return "http://" + host_ + ":" + std::to_string(port_) + path;
  }
  const std::string& host() const { return host_; }
  // "host:port", as the client's Host header names this server.
  std::string authority() const { return host_ + ":" + std::to_string(port_); }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string lastRequest() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
  }
  // True once the client has closed a hanging connection.
  bool clientClosed() const { return clientClosed_; }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, c] { Serve(c); });
    }
  }

  bool Wait(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }

  std::string ReadRequest(int c) {
    std::string request;
    char buf[4096];
    size_t bodyWanted = std::string::npos;
    for (int idle = 0; idle < 250 && !stop_;) {
      size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos) {
        if (bodyWanted == std::string::npos) {
          size_t cl = request.find("Content-Length: ");
          bodyWanted = cl == std::string::npos || cl > end ? 0 : std::stoul(request.substr(cl + 16));
        }
        if (request.size() >= end + 4 + bodyWanted) break;
      }
      if (!Wait(c, 20)) {
        ++idle;
        continue;
      }
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, size_t(n));
    }
    return request;
  }

  void Serve(int c) {
    std::string request = ReadRequest(c);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    int on = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (const Step& step : respond_(request)) {
      if (stop_) break;
      switch (step.kind) {
        case Step::Send:
          ::send(c, step.data.data(), step.data.size(), MSG_NOSIGNAL);
          break;
        case Step::SendBytewise:
          for (char ch : step.data) {
            ::send(c, &ch, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          break;
        case Step::Sleep:
          std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
          break;
        case Step::Reset: {
          linger l{1, 0};
          setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
          break;
        }
        case Step::SendForever:
          for (size_t at = 0; !stop_;) {
            pollfd p{c, POLLOUT, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            if (p.revents & (POLLERR | POLLHUP)) break;
            ssize_t n = ::send(c, step.data.data() + at, step.data.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            at += size_t(std::max<ssize_t>(n, 0));
            if (at < step.data.size()) continue;
            at = 0;
            if (step.ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
          }
          if (!stop_) clientClosed_ = true;
          break;
        case Step::Hang: {
          char buf[256];
          while (!stop_) {
            if (!Wait(c, 20)) continue;
            if (::recv(c, buf, sizeof buf, 0) <= 0) break;
          }
          if (!stop_) clientClosed_ = true;
          break;
        }
      }
    }
    ::close(c);
  }

  Responder respond_;
  std::string host_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> clientClosed_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<std::string> requests_;
};

// A server program started for one test and killed with it (also when the
// test process dies: the child gets SIGKILL from the kernel then).
class ServerProcess {
 public:
  ~ServerProcess() { Stop(); }
  bool Start(const QString& program, const QStringList& args, int port) {
    process_.setProgram(program);
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start();
    if (!process_.waitForStarted(5000)) return false;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
      if (CanConnect(port)) return true;
      if (process_.state() != QProcess::Running) return false;
      QThread::msleep(20);
    }
    return false;
  }
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }

 private:
  QProcess process_;
};

// nginx serving <dir>/www on a free port.  Files under /private/ want the user
// "cam" with the password "secret"; /old.jpg redirects to /cam.jpg.  The access
// log records request line, Host header and status.
class Nginx {
 public:
  Nginx() {
    Run("mkdir -p " + dir_.file("www/private") + " " + dir_.file("tmp"));
    WriteFile(dir_.file("htpasswd"), "cam:{PLAIN}secret\n");
    // Another test process may take the port between choosing and binding it.
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
      port_ = FreePort();
      WriteFile(dir_.file("nginx.conf"), QByteArray::fromStdString(Config()));
      const QString d = QString::fromStdString(dir_.path());
      ok_ = process_.Start("nginx", {"-c", d + "/nginx.conf", "-p", d, "-e", d + "/error.log"}, port_);
    }
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string www(const std::string& name) const { return dir_.file("www/" + name); }
  // Lines "request|host|status"; nginx writes them when a request ends.
  std::vector<std::string> accessLog() const {
    std::vector<std::string> lines;
    for (const QByteArray& line : ReadFile(dir_.file("access.log")).split('\n'))
      if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
  }

 private:
  std::string Config() const {
    const std::string d = dir_.path();
    return "daemon off;\nmaster_process off;\nworker_processes 1;\n"
           "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n"
           "events { worker_connections 512; }\n"
           "http {\n"
           "  types { image/jpeg jpg; text/html html; }\n"
           "  default_type application/octet-stream;\n"
           "  log_format rv '$request|$http_host|$status';\n"
           "  access_log " + d + "/access.log rv;\n"
           "  client_body_temp_path " + d + "/tmp;\n  proxy_temp_path " + d + "/tmp;\n"
           "  fastcgi_temp_path " + d + "/tmp;\n  uwsgi_temp_path " + d + "/tmp;\n"
           "  scgi_temp_path " + d + "/tmp;\n"
           "  server {\n"
           "    listen 127.0.0.1:" + std::to_string(port_) + ";\n"
           "    root " + d + "/www;\n"
           "    location /private/ { auth_basic \"camera\"; auth_basic_user_file " + d + "/htpasswd; }\n"
           "    location = /old.jpg { return 301 /cam.jpg; }\n"
           "  }\n"
           "}\n";
  }

  TempDir dir_;
  int port_ = 0;
  bool ok_ = false;
  ServerProcess process_;
};

// tinyproxy on a free port, allowed for 127.0.0.1 only.
class Tinyproxy {
 public:
  Tinyproxy() {
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
      port_ = FreePort();
      std::string conf = "Port " + std::to_string(port_) +
                         "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 32\n"
                         "LogLevel Info\nLogFile \"" + dir_.file("tinyproxy.log") + "\"\n"
                         "PidFile \"" + dir_.file("tinyproxy.pid") + "\"\n";
      WriteFile(dir_.file("tinyproxy.conf"), QByteArray::fromStdString(conf));
      ok_ = process_.Start("tinyproxy", {"-d", "-c", QString::fromStdString(dir_.file("tinyproxy.conf"))},
                           port_);
    }
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  TempDir dir_;
  int port_ = 0;
  bool ok_ = false;
  ServerProcess process_;
};

}  // namespace rvtest
