// What the gallery may show: the store's sites, their picture directories
// and health, and the record of saved pictures.  Read-only; opened on its
// own connection to the store, shared by the server's threads.
#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

#include "store/picturerecord.h"

class TKeyStore;

struct TGallerySite {
  QString Title;
  QString Dir;     // where the collector saves its pictures
  int Health = 0;  // 0 ok, else the record's health state
  std::optional<TPictureEntry> Newest;
};

class TGalleryCatalog {
 public:
  explicit TGalleryCatalog(const QString& storeFile);
  ~TGalleryCatalog();

  // The sites as the store lists them, at most a second old (or fresh after
  // Invalidate()).
  QList<TGallerySite> Sites();
  // A listed site by its title, ignoring case; nullopt for anything else.
  std::optional<TGallerySite> Site(const QString& title);
  void Invalidate();

  QList<QPair<QDate, int>> Days(const TGallerySite& site);
  QList<TPictureEntry> DayPictures(const TGallerySite& site, QDate day, int offset, int limit);
  int DayCount(const TGallerySite& site, QDate day);
  // The site's recorded picture `id`, nullopt when it belongs to another site.
  std::optional<TPictureEntry> Picture(const TGallerySite& site, qint64 id);
  std::optional<TPictureEntry> Adjacent(const TPictureEntry& entry, bool newer);
  // Time-lapse videos in the site's video folder, newest name first.
  QStringList Videos(const TGallerySite& site);

  // The file of a recorded picture, or of a listed video, when it is a
  // regular file that really lies inside the site's directory (symlinks
  // resolved); empty otherwise.
  static QString ServableFile(const TGallerySite& site, const QString& file);
  static QString VideoDir(const TGallerySite& site);

 private:
  QList<TGallerySite> Load();

  std::mutex mutex_;
  std::unique_ptr<TKeyStore> keys_;
  std::unique_ptr<TPictureRecord> record_;
  QList<TGallerySite> sites_;
  qint64 loadedAt_ = 0;  // steady milliseconds, 0 never
};
