/*
 * Turns raw request bytes into routes and values. ParseGalleryPath matches the fixed paths byte
 * for byte, then strips the outer slashes, splits on '/', decodes each segment through
 * DecodeSegment and passes /site/... paths to SitePath, which chooses the page from the segment
 * count, the trailing slash and the literal segment names. Any failure yields a default route,
 * whose Page is NotFound. PercentDecode serves both path and form decoding, and PathSegment
 * encodes titles for the links that lead back here.
 */
#include "gallery/galleryrequest.h"

#include <QList>
#include <QStringDecoder>

namespace {

// Longer paths are refused before any splitting or decoding.
constexpr qsizetype kMaxPath = 4096;

// Returns -1 for anything but a hex digit, which PercentDecode treats as a broken escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One decoded path segment as text, or false when it could name anything
// but a single entry.
bool DecodeSegment(const QByteArray& raw, QString& out) {
  QByteArray bytes;
  if (!PercentDecode(raw, bytes, false)) return false;
  // Checked after decoding, so "%2e%2e" is refused as well as "..".
  if (bytes == "." || bytes == "..") return false;
  for (const char c : bytes)
    if (c == '/' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7f) return false;
  // A stateless decoder, so hasError reports any invalid or truncated UTF-8 sequence in this
  // segment.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  out = utf8(bytes);
  return !utf8.hasError();
}

// At most 18 digits, so the value always fits in qint64; zero is refused, while leading zeros are
// accepted ("007" reads as 7).
bool ReadId(const QString& text, qint64& id) {
  if (text.isEmpty() || text.size() > 18) return false;
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  id = text.toLongLong();
  return id > 0;
}

// The length and dash checks demand exactly YYYY-MM-DD; isValid then rejects impossible dates such
// as month 13.
bool ReadDay(const QString& text, QDate& day) {
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return false;
  day = QDate::fromString(text, Qt::ISODate);
  return day.isValid();
}

// For example "/site/Cam/picture/12/" arrives as ["site", "Cam", "picture", "12"] with a trailing
// slash and becomes the Picture route with Id 12; the same path without the slash is NotFound.
TGalleryRoute SitePath(const QList<QString>& s, bool trailingSlash) {
  // s[0] == "site", s[1] the title.
  TGalleryRoute r;
  r.Site = s[1];
  if (r.Site.isEmpty()) return {};
  if (s.size() == 2 && trailingSlash) {
    r.Page = TGalleryPage::Site;
  } else if (s.size() == 3 && !trailingSlash && s[2] == u"latest.jpg") {
    r.Page = TGalleryPage::Latest;
  } else if (s.size() == 3 && trailingSlash && ReadDay(s[2], r.Day)) {
    r.Page = TGalleryPage::Day;
  } else if (s.size() == 4 && trailingSlash && s[2] == u"picture" && ReadId(s[3], r.Id)) {
    r.Page = TGalleryPage::Picture;
  } else if (s.size() == 4 && !trailingSlash && s[2] == u"file" && ReadId(s[3], r.Id)) {
    r.Page = TGalleryPage::PictureFile;
  } else if (s.size() == 4 && !trailingSlash && s[2] == u"thumb" && s[3].endsWith(u".jpg") &&
             ReadId(s[3].chopped(4), r.Id)) {
    r.Page = TGalleryPage::Thumbnail;
  } else if (s.size() == 4 && !trailingSlash && s[2] == u"video" && s[3].size() > 4 &&
             s[3].endsWith(u".mp4", Qt::CaseInsensitive) && !s[3].startsWith(u'.')) {
    r.Page = TGalleryPage::Video;
    r.Video = s[3];
  } else {
    return {};
  }
  return r;
}

}  // namespace

// Decoded bytes may be anything, NUL and '/' included, so callers check them afterwards; out is
// cleared first and holds a partial result when false is returned.
bool PercentDecode(const QByteArray& in, QByteArray& out, bool plusIsSpace) {
  out.clear();
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '%') {
      // An escape needs two characters after the '%': "%4" at the end fails because i + 2 reaches
      // the size.
      if (i + 2 >= in.size()) return false;
      const int hi = HexValue(in[i + 1]);
      const int lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.append(char(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.append(' ');
    } else {
      out.append(c);
    }
  }
  return true;
}

QByteArray PathSegment(const QString& text) {
  // toPercentEncoding leaves letters, digits and "-._~" as they are, so a title of "." or ".."
  // would pass unchanged.
  const QByteArray encoded = text.toUtf8().toPercentEncoding();
  // Such a title reaches no page, but its link must not step up a level.
  return encoded == "." || encoded == ".." ? text.toUtf8().toPercentEncoding({}, ".") : encoded;
}

TGalleryRoute ParseGalleryPath(const QByteArray& rawPath) {
  // Paths that are empty, do not start with '/' or exceed kMaxPath are NotFound.
  if (rawPath.isEmpty() || rawPath[0] != '/' || rawPath.size() > kMaxPath) return {};
  static const QList<QPair<QByteArray, TGalleryPage>> fixed = {
      {"/", TGalleryPage::Index},
      {"/login", TGalleryPage::Login},
      {"/logout", TGalleryPage::Logout},
      {"/static/gallery.css", TGalleryPage::Style},
      {"/static/gallery.js", TGalleryPage::Script},
      {"/api/sites", TGalleryPage::ApiSites},
      {"/events", TGalleryPage::Events},
  };
  for (const auto& [path, page] : fixed)
    if (rawPath == path) {
      TGalleryRoute r;
      r.Page = page;
      return r;
    }
  const bool trailingSlash = rawPath.endsWith('/');
  // Drops the leading and any trailing slash before splitting: "/site/Cam/" becomes "site/Cam" and
  // then ["site", "Cam"], while "//" leaves one empty part.
  const QList<QByteArray> raw = rawPath.mid(1, rawPath.size() - 1 - (trailingSlash ? 1 : 0)).split('/');
  QList<QString> segments;
  for (const QByteArray& r : raw) {
    QString s;
    // An empty part, from a doubled slash or "//", refuses the whole path.
    if (r.isEmpty() || !DecodeSegment(r, s)) return {};
    segments << s;
  }
  if (segments.size() >= 2 && segments[0] == u"site") return SitePath(segments, trailingSlash);
  return {};
}

// Returns the first matching cookie's value trimmed but not unquoted; names are compared exactly
// and parts without '=' are skipped.
QByteArray CookieValue(const QByteArray& header, const QByteArray& name) {
  for (const QByteArray& part : header.split(';')) {
    const qsizetype eq = part.indexOf('=');
    if (eq < 0) continue;
    if (part.left(eq).trimmed() == name) return part.mid(eq + 1).trimmed();
  }
  return {};
}

// The form Login makes: 32 random bytes written as lower-case hex; upper-case digits are refused.
bool IsSessionToken(const QByteArray& token) {
  if (token.size() != 64) return false;
  for (const char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Returns the first field whose decoded key equals name; a key without '=' or a broken escape in
// its value gives an empty string, and the value is read as UTF-8.
QString FormField(const QByteArray& body, const QByteArray& name) {
  for (const QByteArray& pair : body.split('&')) {
    const qsizetype eq = pair.indexOf('=');
    QByteArray key;
    if (!PercentDecode(eq < 0 ? pair : pair.left(eq), key, true) || key != name) continue;
    QByteArray value;
    if (eq < 0 || !PercentDecode(pair.mid(eq + 1), value, true)) return {};
    return QString::fromUtf8(value);
  }
  return {};
}

// Both quote characters are escaped, so the result fits inside attributes quoted either way.
QString HtmlEscape(const QString& text) {
  QString out;
  out.reserve(text.size() + 16);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += u"&amp;"; break;
      case '<': out += u"&lt;"; break;
      case '>': out += u"&gt;"; break;
      case '"': out += u"&quot;"; break;
      case '\'': out += u"&#39;"; break;
      default: out += c;
    }
  }
  return out;
}
