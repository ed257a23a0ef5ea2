// libFuzzer target: the web gallery's reading of what a client sends.  The
// input is split at its first newline into a request path and a Cookie
// header (and used whole as a login form); every path that parses must name
// a single entry, and every title must come back through its own link.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "gallery/galleryrequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype newline = input.indexOf('\n');
  const QByteArray path = newline < 0 ? input : input.left(newline);
  const QByteArray cookie = newline < 0 ? QByteArray() : input.mid(newline + 1);

  const TGalleryRoute route = ParseGalleryPath(path);
  if (route.Page != TGalleryPage::NotFound) {
    for (const QString& name : {route.Site, route.Video}) {
      if (name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        std::abort();
    }
    if (!route.Site.isEmpty() && ParseGalleryPath("/site/" + PathSegment(route.Site) + "/").Site != route.Site)
      std::abort();
  }
  if (IsSessionToken(CookieValue(cookie, "rvsession")) && CookieValue(cookie, "rvsession").size() != 64) std::abort();
  (void)FormField(input, "password");
  const QString escaped = HtmlEscape(QString::fromUtf8(input));
  if (escaped.contains(u'<') || escaped.contains(u'"')) std::abort();
  return 0;
}
