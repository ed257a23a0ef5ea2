// The upload itself, the only code over libcurl: linked by the command-line
// collector, and loaded by the desktop program from the upload module at its
// first upload, so its start-up does not pay for libcurl and its libraries.
#include "publish/upload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <curl/curl.h>
#include <cstdio>
#include <memory>

namespace {

constexpr long kConnectTimeoutSecs = 30;
// A server that stops answering mid-upload is given up after this long
// below 1 byte a second.
constexpr long kStallSecs = 60;

struct TCurlGlobal {
  TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~TCurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurl() { static TCurlGlobal global; }

struct TSlist {
  curl_slist* list = nullptr;
  ~TSlist() { curl_slist_free_all(list); }
  void Add(const QString& line) { list = curl_slist_append(list, line.toUtf8().constData()); }
};

int Progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancel && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

QString UploadFile(const TUploadTarget& target, const QString& localFile, const std::atomic<bool>* cancel) {
  QUrl url(target.Url);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || !IsUploadUrl(target.Url) || url.host().isEmpty())
    return QStringLiteral("not an sftp, ftp, ftps or https address: %1").arg(target.Url);
  const QString path = url.path();
  const QString name = QFileInfo(path).fileName();
  if (name.isEmpty()) return QStringLiteral("the address names no file: %1").arg(target.Url);

  std::FILE* file = std::fopen(QFile::encodeName(localFile).constData(), "rb");
  if (!file) return QStringLiteral("cannot read %1").arg(localFile);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  const qint64 size = QFileInfo(localFile).size();

  EnsureCurl();
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return QStringLiteral("cannot start an upload");
  CURL* c = curl.get();
  TSlist after;
  QUrl sendTo = url;
  // FTP and SFTP: a temporary name in the same directory, renamed when whole.
  const QString temporary = QStringLiteral(".") + name + QStringLiteral(".part");
  if (scheme == "ftp" || scheme == "ftps") {
    // ftps:// to libcurl is TLS from the first byte; servers speak explicit
    // TLS (AUTH TLS) on the FTP port.
    sendTo.setScheme("ftp");
    if (scheme == "ftps") {
      curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
      // FTP servers still in wide use (vsftpd 3.0) break off TLS 1.3 data
      // connections with "426 Failure reading network stream".
      curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
    }
    sendTo.setPath(path.left(path.size() - name.size()) + temporary);
    after.Add("RNFR " + temporary);
    after.Add("RNTO " + name);
  } else if (scheme == "sftp") {
    const QString dir = path.left(path.size() - name.size());
    sendTo.setPath(dir + temporary);
    // SFTP's rename refuses an existing target: it goes first (a reader may
    // miss the picture for that moment, but never sees part of one).
    after.Add("*rm " + path);
    after.Add("rename " + dir + temporary + " " + path);
  } else {
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  }
  const QByteArray address = sendTo.toString(QUrl::FullyEncoded).toUtf8();
  const QByteArray user = target.User.toUtf8();
  const QByteArray password = target.Password.toUtf8();
  const QByteArray pin = target.Pin.trimmed().toUtf8();
  // libcurl looks for ~/.ssh/id_rsa only; keys of the kinds ssh-keygen makes
  // today come first.
  QByteArray sshKey, sshPublicKey;
  for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
    const QString key = QDir::homePath() + QStringLiteral("/.ssh/") + QLatin1String(name);
    if (QFileInfo::exists(key) && QFileInfo::exists(key + ".pub")) {
      sshKey = QFile::encodeName(key);
      sshPublicKey = QFile::encodeName(key + ".pub");
      break;
    }
  }
  curl_easy_setopt(c, CURLOPT_URL, address.constData());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READDATA, file);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSecs);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSecs);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  if (!user.isEmpty()) curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
  if (!password.isEmpty()) curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
  if (after.list) curl_easy_setopt(c, CURLOPT_POSTQUOTE, after.list);
  // A 4xx or 5xx answer to the PUT is a failure, not a finished upload.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  if (scheme == "sftp") {
    // The host key's SHA-256 in Base64 as ssh-keygen -l prints it, without
    // the padding; pinned like a TLS key.
    QByteArray hostKey = pin.startsWith("sha256//") ? pin.mid(8) : pin;
    while (hostKey.endsWith('=')) hostKey.chop(1);
    if (!hostKey.isEmpty()) curl_easy_setopt(c, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, hostKey.constData());
    if (!sshKey.isEmpty()) {
      curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, sshKey.constData());
      curl_easy_setopt(c, CURLOPT_SSH_PUBLIC_KEYFILE, sshPublicKey.constData());
    }
    curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES,
                     long(password.isEmpty() ? CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_AGENT : CURLSSH_AUTH_PASSWORD));
  } else if (!pin.isEmpty()) {
    // A pinned key stands in for the authorities, as for https cameras.
    curl_easy_setopt(c, CURLOPT_PINNEDPUBLICKEY, pin.constData());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return QString();
  const QString text = detail[0] ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(rc));
  return text;
}

