// What the gallery reads from a request: the path, the session cookie and
// the login form.  Plain functions over bytes, since every byte comes from
// whoever connects; nothing here touches the file system.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

enum class TGalleryPage {
  NotFound,
  Index,        // /
  Login,        // /login
  Logout,       // /logout
  Style,        // /static/gallery.css
  Script,       // /static/gallery.js
  ApiSites,     // /api/sites
  Events,       // /events
  Site,         // /site/<title>/
  Day,          // /site/<title>/<YYYY-MM-DD>/
  Picture,      // /site/<title>/picture/<id>/
  PictureFile,  // /site/<title>/file/<id>
  Thumbnail,    // /site/<title>/thumb/<id>.jpg
  Latest,       // /site/<title>/latest.jpg
  Video,        // /site/<title>/video/<name>.mp4
};

struct TGalleryRoute {
  TGalleryPage Page = TGalleryPage::NotFound;
  QString Site;   // the title as it came, before any look-up
  QDate Day;
  qint64 Id = 0;
  QString Video;  // a file name without directories
  bool operator==(const TGalleryRoute&) const = default;
};

// The raw path of a request (percent-encoded, without the query).  Every
// segment is decoded on its own; a segment that decodes to a slash, a
// backslash, a control character, "." or "..", invalid UTF-8 or a broken
// escape makes the whole path NotFound, as does anything not listed above.
TGalleryRoute ParseGalleryPath(const QByteArray& rawPath);

// %XX (and in forms '+') decoded; false on a broken escape.
bool PercentDecode(const QByteArray& in, QByteArray& out, bool plusIsSpace);
// Percent-encodes a title for a path segment.
QByteArray PathSegment(const QString& text);

// The value of cookie `name` in a Cookie header, empty when absent.
QByteArray CookieValue(const QByteArray& header, const QByteArray& name);
// A session token as the gallery makes them: 64 lower-case hex digits.
bool IsSessionToken(const QByteArray& token);

// The value of `name` in an application/x-www-form-urlencoded body.
QString FormField(const QByteArray& body, const QByteArray& name);

// Text made safe for HTML content and attribute values.
QString HtmlEscape(const QString& text);
