/*
 * Builds the gallery's HTML pages, its sites JSON and its Server-Sent Event text from catalog
 * records. Each page function assembles a body from string templates and passes it to Page, which
 * wraps it in one shared document with the stylesheet, the script, the navigation and, when logged
 * in, a logout form. Links come from SiteAddress, Thumb and PictureAddress, so every address of a
 * site starts with the same percent-encoded title segment. Titles and file names are HTML-escaped
 * where they enter markup, while dates, numbers and built addresses go in as they are. Every
 * result is UTF-8 bytes ready to send.
 */
#include "gallery/gallerypages.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "gallery/galleryrequest.h"

namespace {

// The title is escaped here, so callers pass it raw; pageKind and bodyAttributes go in unescaped
// and must be fixed markup. The title's placeholder appears twice, in the head's title and in the
// h1. The logout control is a POST form because the server answers a GET of /logout with 405.
QString Page(const QString& title, const QString& pageKind, const QString& body, bool loggedIn,
             const QString& bodyAttributes = {}) {
  QString nav = QStringLiteral("<a href=\"/\">All cameras</a>");
  if (loggedIn)
    nav += QStringLiteral(
        "<form class=\"logout\" method=\"post\" action=\"/logout\"><button type=\"submit\">Log out</button></form>");
  return QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<title>%1 - Reruvudod</title><link rel=\"stylesheet\" href=\"/static/gallery.css\">"
             "<script src=\"/static/gallery.js\" defer></script></head>\n"
             "<body data-page=\"%2\"%3><header><nav>%4</nav><h1>%1</h1></header>\n<main>%5</main></body></html>\n")
      .arg(HtmlEscape(title), pageKind, bodyAttributes, nav, body);
}

// For example, site "a b" and id 7 give "/site/a%20b/thumb/7.jpg", which ParseGalleryPath reads
// back as the Thumbnail route for id 7.
QString Thumb(const QString& site, qint64 id) {
  return SiteAddress(site) + QStringLiteral("thumb/%1.jpg").arg(id);
}

// The trailing slash is required: ParseGalleryPath takes picture/<id> as the Picture page only
// when the path ends in a slash.
QString PictureAddress(const QString& site, qint64 id) {
  return SiteAddress(site) + QStringLiteral("picture/%1/").arg(id);
}

// ISO form YYYY-MM-DD, the only form ReadDay accepts, so day links parse back into the Day route.
QString DayText(QDate day) { return day.toString(Qt::ISODate); }

}  // namespace

// The text also serves as the health span's CSS class; state 0 and any state other than 1 or 2
// read as "ok".
QString HealthText(int state) {
  switch (state) {
    case 1: return QStringLiteral("offline");
    case 2: return QStringLiteral("stale");
    default: return QStringLiteral("ok");
  }
}

// PathSegment percent-encodes every slash, so the title stays a single path segment whatever it
// contains.
QString SiteAddress(const QString& title) {
  return QStringLiteral("/site/") + QString::fromLatin1(PathSegment(title)) + u'/';
}

// The layout is fixed; DayPage relies on the time starting at character 11.
QString SavedText(TDateTime saved) {
  return ToQDateTime(saved).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Each tile carries data-site and data-id, the id of the site's newest picture or 0 when it has
// none, the same fields PictureEvent sends.
QByteArray IndexPage(const QList<TGallerySite>& sites, TGalleryLive live, bool loggedIn) {
  QString tiles;
  for (const TGallerySite& s : sites) {
    const QString title = HtmlEscape(s.Title);
    QString picture = QStringLiteral("<span class=\"none\">No pictures yet</span>");
    QString time;
    if (s.Newest) {
      // The escaped title serves as the alt text; a site without a newest picture keeps the
      // placeholder span and an empty time.
      picture = QStringLiteral("<img src=\"%1\" alt=\"%2\" width=\"320\">").arg(Thumb(s.Title, s.Newest->Id), title);
      time = SavedText(s.Newest->Saved);
    }
    // The arg calls fill placeholders in order: the escaped title fills both %1 (attribute and
    // visible title), the id fills %2, and the last call fills %3 to %6, with the health text used
    // as both class and label.
    tiles += QStringLiteral(
                 "<li class=\"tile\" data-site=\"%1\" data-id=\"%2\"><a href=\"%3\">%4"
                 "<span class=\"title\">%1</span></a><time>%5</time> <span class=\"health %6\">%6</span></li>\n")
                 .arg(title)
                 .arg(s.Newest ? s.Newest->Id : 0)
                 .arg(SiteAddress(s.Title), picture, time, HealthText(s.Health));
  }
  // An empty site list replaces the tiles with a single message item.
  if (sites.isEmpty()) tiles = QStringLiteral("<li class=\"none\">No sites are defined.</li>");
  // data-live tells the page which way to learn of new pictures; the server answers /events with
  // 404 unless it runs in Events mode, so this must follow the same setting.
  const QString live_ = live == TGalleryLive::Events ? QStringLiteral("events") : QStringLiteral("poll");
  return Page(QStringLiteral("Web cams"), QStringLiteral("index"),
              QStringLiteral("<ul class=\"tiles\" id=\"tiles\">\n%1</ul>").arg(tiles), loggedIn,
              QStringLiteral(" data-live=\"%1\"").arg(live_))
      .toUtf8();
}

// Lists the days in reverse of the order given, each linking to its day page, then the videos in
// the order given, and omits the video section entirely when there are none.
QByteArray SitePage(const TGallerySite& site, const QList<QPair<QDate, int>>& days, const QStringList& videos,
                    bool loggedIn) {
  QString body = QStringLiteral("<p><a href=\"%1latest.jpg\">Newest picture</a> · health: <span class=\"health %2\">%2</span></p>")
                     .arg(SiteAddress(site.Title), HealthText(site.Health));
  body += QStringLiteral("<h2>Days</h2><ul class=\"days\">");
  // Reverse iteration, so the last day in the list comes first on the page.
  for (auto it = days.crbegin(); it != days.crend(); ++it)
    body += QStringLiteral("<li><a href=\"%1%2/\">%2</a> <span class=\"count\">%3 pictures</span></li>")
                .arg(SiteAddress(site.Title), DayText(it->first))
                .arg(it->second);
  if (days.isEmpty()) body += QStringLiteral("<li class=\"none\">No pictures yet</li>");
  body += QStringLiteral("</ul>");
  if (!videos.isEmpty()) {
    body += QStringLiteral("<h2>Time-lapse videos</h2><ul class=\"videos\">");
    for (const QString& name : videos) {
      // Video names are percent-encoded like titles; the Video route accepts only names ending in
      // .mp4 that do not start with a dot.
      const QString address = SiteAddress(site.Title) + QStringLiteral("video/") + QString::fromLatin1(PathSegment(name));
      body += QStringLiteral("<li><video controls preload=\"none\" src=\"%1\"></video><a href=\"%1\">%2</a></li>")
                  .arg(address, HtmlEscape(name));
    }
    body += QStringLiteral("</ul>");
  }
  return Page(site.Title, QStringLiteral("site"), body, loggedIn).toUtf8();
}

// page is 1-based, and total is the day's full picture count, not the size of pictures.
QByteArray DayPage(const TGallerySite& site, QDate day, const QList<TPictureEntry>& pictures, int page, int total,
                   bool loggedIn) {
  // Ceiling division with at least one page: total 401 gives (401 + 199) / 200 = 3 pages, and
  // total 0 gives 1.
  const int pages = std::max(1, (total + kPicturesPerPage - 1) / kPicturesPerPage);
  QString pager;
  // A single page gets no pager at all.
  if (pages > 1) {
    const QString base = SiteAddress(site.Title) + DayText(day) + u'/';
    pager = QStringLiteral("<nav class=\"pager\">");
    // Lower page numbers are labelled newer, so the first page shows the newest pictures.
    if (page > 1) pager += QStringLiteral("<a rel=\"prev\" href=\"%1?page=%2\">Newer</a> ").arg(base).arg(page - 1);
    pager += QStringLiteral("page %1 of %2").arg(page).arg(pages);
    if (page < pages) pager += QStringLiteral(" <a rel=\"next\" href=\"%1?page=%2\">Older</a>").arg(base).arg(page + 1);
    pager += QStringLiteral("</nav>");
  }
  QString grid = QStringLiteral("<ul class=\"thumbs\">");
  for (const TPictureEntry& p : pictures) {
    // mid(11) drops the "yyyy-MM-dd " prefix and keeps only HH:mm:ss.
    const QString time = SavedText(p.Saved).mid(11);
    // %3, the time, fills both the alt text and the visible time.
    grid += QStringLiteral("<li><a href=\"%1\"><img loading=\"lazy\" src=\"%2\" alt=\"%3\" width=\"320\"><time>%3</time></a></li>")
                .arg(PictureAddress(site.Title, p.Id), Thumb(site.Title, p.Id), time);
  }
  grid += QStringLiteral("</ul>");
  const QString heading = QStringLiteral("<p><a href=\"%1\">%2</a> · %3 · %4 pictures</p>")
                              .arg(SiteAddress(site.Title), HtmlEscape(site.Title), DayText(day))
                              .arg(total);
  // The same pager appears above and below the grid.
  return Page(site.Title + u' ' + DayText(day), QStringLiteral("day"), heading + pager + grid + pager, loggedIn)
      .toUtf8();
}

// Shows one picture between links to its older and newer neighbours, with plain text in place of a
// missing neighbour, and a link back to its day.
QByteArray PicturePage(const TGallerySite& site, const TPictureEntry& picture,
                       const std::optional<TPictureEntry>& older, const std::optional<TPictureEntry>& newer,
                       bool loggedIn) {
  const QString saved = SavedText(picture.Saved);
  // The day is taken from the saved time through the same conversion SavedText uses, so the day
  // link matches the shown date.
  const QDate day = ToQDateTime(picture.Saved).date();
  QString nav = QStringLiteral("<nav class=\"steps\">");
  nav += older ? QStringLiteral("<a id=\"prev\" rel=\"prev\" href=\"%1\">← Previous</a>").arg(PictureAddress(site.Title, older->Id))
               : QStringLiteral("<span>← Previous</span>");
  nav += QStringLiteral(" <a href=\"%1%2/\">%2</a> ").arg(SiteAddress(site.Title), DayText(day));
  nav += newer ? QStringLiteral("<a id=\"next\" rel=\"next\" href=\"%1\">Next →</a>").arg(PictureAddress(site.Title, newer->Id))
               : QStringLiteral("<span>Next →</span>");
  nav += QStringLiteral("</nav>");
  // The image is served through the file/<id> route, which looks the picture up again rather than
  // exposing its stored path.
  const QString file = SiteAddress(site.Title) + QStringLiteral("file/%1").arg(picture.Id);
  const QString body = nav + QStringLiteral("<figure><a href=\"%1\"><img id=\"picture\" src=\"%1\" alt=\"%2\"%3></a>"
                                            "<figcaption>%2 · %4</figcaption></figure>")
                                 .arg(file, saved,
                                      picture.Width > 0 ? QStringLiteral(" width=\"%1\" height=\"%2\"").arg(picture.Width).arg(picture.Height)
                                                        : QString(),
                                      HtmlEscape(QFileInfo(picture.File).fileName()));
  return Page(site.Title + u' ' + saved, QStringLiteral("picture"), body, loggedIn).toUtf8();
}

// The form posts a field named "password", which Login reads through FormField; the page never
// shows the logout button.
QByteArray LoginPage(const QString& message) {
  QString body;
  if (!message.isEmpty()) body += QStringLiteral("<p class=\"error\">%1</p>").arg(HtmlEscape(message));
  body += QStringLiteral(
      "<form class=\"login\" method=\"post\" action=\"/login\"><label>Password "
      "<input type=\"password\" name=\"password\" autocomplete=\"current-password\" autofocus required></label>"
      "<button type=\"submit\">Log in</button></form>");
  return Page(QStringLiteral("Log in"), QStringLiteral("login"), body, false).toUtf8();
}

// The message is escaped, so callers may pass any text, including an exception's message.
QByteArray MessagePage(const QString& title, const QString& message) {
  return Page(title, QStringLiteral("message"), QStringLiteral("<p>%1</p>").arg(HtmlEscape(message)), false).toUtf8();
}

// The array follows the order of sites; "newest" is JSON null for a site without pictures, and
// every address in it is relative to the server.
QByteArray SitesJson(const QList<TGallerySite>& sites) {
  QJsonArray list;
  for (const TGallerySite& s : sites) {
    QJsonObject site{{"title", s.Title}, {"url", SiteAddress(s.Title)}, {"health", HealthText(s.Health)},
                     {"latest", SiteAddress(s.Title) + QStringLiteral("latest.jpg")}};
    if (s.Newest) {
      site["newest"] = QJsonObject{{"id", s.Newest->Id},
                                   {"saved", SavedText(s.Newest->Saved)},
                                   {"width", s.Newest->Width},
                                   {"height", s.Newest->Height},
                                   {"thumbnail", Thumb(s.Title, s.Newest->Id)},
                                   {"page", PictureAddress(s.Title, s.Newest->Id)}};
    } else {
      site["newest"] = QJsonValue::Null;
    }
    list.append(site);
  }
  return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// The event type line, one data line of compact JSON and a blank line that ends the event; id is 0
// when the site has no picture.
QByteArray PictureEvent(const QString& site, qint64 id) {
  const QByteArray data = QJsonDocument(QJsonObject{{"site", site}, {"id", id}}).toJson(QJsonDocument::Compact);
  return "event: picture\ndata: " + data + "\n\n";
}
