// The gallery's pages and JSON.  Every text from the store goes through
// HtmlEscape (or the JSON writer); addresses are built from percent-encoded
// titles, so no title can break out of an attribute or a path.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "gallery/gallerycatalog.h"

// How the index page learns of new pictures.
enum class TGalleryLive { Poll, Events };

QString HealthText(int state);
QString SiteAddress(const QString& title);  // "/site/<encoded>/"
QString SavedText(TDateTime saved);         // "2026-12-13 14:05:09"

QByteArray IndexPage(const QList<TGallerySite>& sites, TGalleryLive live, bool loggedIn);
QByteArray SitePage(const TGallerySite& site, const QList<QPair<QDate, int>>& days, const QStringList& videos,
                    bool loggedIn);
constexpr int kPicturesPerPage = 200;
QByteArray DayPage(const TGallerySite& site, QDate day, const QList<TPictureEntry>& pictures, int page, int total,
                   bool loggedIn);
QByteArray PicturePage(const TGallerySite& site, const TPictureEntry& picture,
                       const std::optional<TPictureEntry>& older, const std::optional<TPictureEntry>& newer,
                       bool loggedIn);
QByteArray LoginPage(const QString& message);
QByteArray MessagePage(const QString& title, const QString& message);
QByteArray SitesJson(const QList<TGallerySite>& sites);
// One Server-Sent Event telling of a site's new picture.
QByteArray PictureEvent(const QString& site, qint64 id);
