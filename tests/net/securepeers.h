// Peers for the https, Digest and IPv6 tests: a test CA and certificates
// made with the openssl command at test time, nginx serving https (and plain
// http on 127.0.0.1 and [::1]), and Apache httpd asking for Digest.
#pragma once

#include <QCryptographicHash>
#include <string>
#include <sys/stat.h>

#include "support/netservers.h"

namespace rvtest {

// A CA and three server keys: one the CA signed for localhost, 127.0.0.1 and
// ::1, one it signed for another host, and one signed by itself.
class TestPki {
 public:
  TestPki() {
    const std::string d = dir_.path();
    const std::string quiet = " >/dev/null 2>&1";
    ok_ = Run("cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2"
              " -subj '/CN=Reruvudod Test CA'" + quiet) == 0 &&
          Sign("good", "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1") &&
          Sign("other", "camera.example", "DNS:camera.example") &&
          Run("cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem"
              " -days 2 -subj '/CN=localhost' -addext 'subjectAltName=DNS:localhost,IP:127.0.0.1'" + quiet) == 0;
  }
  bool ok() const { return ok_; }
  std::string ca() const { return dir_.file("ca.pem"); }
  std::string cert(const std::string& name) const { return dir_.file(name + ".pem"); }
  std::string key(const std::string& name) const { return dir_.file(name + ".key"); }
  // curl's pin of a certificate's key, computed by the openssl command.
  std::string pin(const std::string& name) const {
    std::string out;
    Run("openssl x509 -in " + cert(name) + " -pubkey -noout | openssl pkey -pubin -outform der |"
        " openssl dgst -sha256 -binary | base64", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return "sha256//" + out;
  }

 private:
  bool Sign(const std::string& name, const std::string& cn, const std::string& san) {
    const std::string d = dir_.path();
    const std::string quiet = " >/dev/null 2>&1";
    WriteFile(dir_.file(name + ".ext"), QByteArray::fromStdString("subjectAltName=" + san + "\n"));
    return Run("cd " + d + " && openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
               ".csr -subj '/CN=" + cn + "'" + quiet) == 0 &&
           Run("cd " + d + " && openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key"
               " -CAcreateserial -out " + name + ".pem -days 2 -extfile " + name + ".ext" + quiet) == 0;
  }

  TempDir dir_;
  bool ok_ = false;
};

// nginx with one https server per certificate of the test PKI ("good",
// "other", "self"), all on 127.0.0.1 and [::1], plus plain http on both.
// /cam.jpg is the picture; /to-https.jpg on plain http redirects to the good
// https server and /to-http.jpg on that server back to plain http.  Given an
// address "away", /away.jpg on the https servers redirects there.
class TlsNginx {
 public:
  static constexpr const char* kNames[] = {"good", "other", "self"};

  explicit TlsNginx(const TestPki& pki, std::string away = {}) : away_(std::move(away)) {
    Run("mkdir -p " + dir_.file("www") + " " + dir_.file("tmp"));
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
      httpPort_ = FreePort();
      for (int i = 0; i < 3; ++i) ports_[i] = FreePort();
      WriteFile(dir_.file("nginx.conf"), QByteArray::fromStdString(Config(pki)));
      const QString d = QString::fromStdString(dir_.path());
      ok_ = process_.Start("nginx", {"-c", d + "/nginx.conf", "-p", d, "-e", d + "/error.log"}, httpPort_) &&
            WaitFor(ports_[2]);
    }
  }
  bool ok() const { return ok_; }
  int port(const std::string& name) const {
    for (int i = 0; i < 3; ++i)
      if (name == kNames[i]) return ports_[i];
    return httpPort_;
  }
  std::string https(const std::string& name, const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port(name)) + path;
  }
  std::string http(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(httpPort_) + path;
  }
  std::string www(const std::string& name) const { return dir_.file("www/" + name); }

 private:
  static bool WaitFor(int port) {
    QDeadlineTimer deadline(5000);
    while (!CanConnect(port))
      if (deadline.hasExpired()) return false; else QThread::msleep(20);
    return true;
  }

  std::string Listen(int port, const std::string& extra) const {
    const std::string p = std::to_string(port);
    return "    listen 127.0.0.1:" + p + extra + ";\n    listen [::1]:" + p + extra + ";\n";
  }

  std::string Config(const TestPki& pki) const {
    const std::string d = dir_.path();
    std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                       "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n"
                       "events { worker_connections 256; }\n"
                       "http {\n  types { image/jpeg jpg; }\n  access_log off;\n"
                       "  client_body_temp_path " + d + "/tmp;\n  proxy_temp_path " + d + "/tmp;\n"
                       "  fastcgi_temp_path " + d + "/tmp;\n  uwsgi_temp_path " + d + "/tmp;\n"
                       "  scgi_temp_path " + d + "/tmp;\n"
                       "  server {\n" + Listen(httpPort_, "") + "    root " + d + "/www;\n"
                       "    location = /to-https.jpg { return 302 https://localhost:" +
                       std::to_string(ports_[0]) + "/cam.jpg; }\n  }\n";
    for (int i = 0; i < 3; ++i)
      conf += "  server {\n" + Listen(ports_[i], " ssl") + "    root " + d + "/www;\n"
              "    ssl_certificate " + pki.cert(kNames[i]) + ";\n    ssl_certificate_key " + pki.key(kNames[i]) +
              ";\n    location = /to-http.jpg { return 301 http://127.0.0.1:" + std::to_string(httpPort_) +
              "/cam.jpg; }\n" + (away_.empty() ? "" : "    location = /away.jpg { return 302 " + away_ + "; }\n") +
              "  }\n";
    return conf + "}\n";
  }

  TempDir dir_;
  std::string away_;
  int httpPort_ = 0;
  int ports_[3] = {};
  bool ok_ = false;
  ServerProcess process_;
};

// Apache httpd on 127.0.0.1 whose /private/ wants Digest for the user "cam"
// with the password "secret" in the realm "camera"; the rest is open.
class DigestApache {
 public:
  DigestApache() {
    const std::string d = dir_.path();
    // Its children run as www-data.
    chmod(d.c_str(), 0755);
    Run("mkdir -p " + d + "/www/private");
    const QByteArray ha1 = QCryptographicHash::hash("cam:camera:secret", QCryptographicHash::Md5).toHex();
    WriteFile(dir_.file("digest"), "cam:camera:" + ha1 + "\n");
    WriteFile(dir_.file("mime.types"), "");
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
      port_ = FreePort();
      WriteFile(dir_.file("httpd.conf"), QByteArray::fromStdString(Config()));
      // Apache signals its whole process group on shutdown: it gets its own.
      ok_ = process_.Start("setsid", {"-w", "apache2", "-f", QString::fromStdString(dir_.file("httpd.conf")),
                                      "-DFOREGROUND"},
                           port_);
    }
  }
  bool ok() const { return ok_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string www(const std::string& name) const { return dir_.file("www/" + name); }

 private:
  std::string Config() const {
    const std::string d = dir_.path();
    std::string conf = "ServerRoot " + d + "\nPidFile " + d + "/httpd.pid\nDefaultRuntimeDir " + d +
                       "\nErrorLog " + d + "/error.log\nListen 127.0.0.1:" + std::to_string(port_) +
                       "\nServerName localhost\nUser www-data\nGroup www-data\n";
    for (const char* module : {"mpm_prefork", "authn_core", "authn_file", "authz_core", "authz_user",
                               "auth_basic", "auth_digest", "mime"})
      conf += std::string("LoadModule ") + module + "_module /usr/lib/apache2/modules/mod_" + module + ".so\n";
    return conf + "TypesConfig " + d + "/mime.types\nAddType image/jpeg .jpg\nDocumentRoot " + d + "/www\n"
                  "StartServers 2\n"
                  "<Directory " + d + "/www/private>\n  AuthType Digest\n  AuthName \"camera\"\n"
                  "  AuthDigestProvider file\n  AuthUserFile " + d + "/digest\n  Require valid-user\n"
                  "</Directory>\n";
  }

  TempDir dir_;
  int port_ = 0;
  bool ok_ = false;
  ServerProcess process_;
};

}  // namespace rvtest
