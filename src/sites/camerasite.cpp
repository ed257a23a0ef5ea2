#include "sites/camerasite.h"

#include <stdexcept>

#include "sites/siterecord.h"
#include "sites/sitestore.h"

void AddCameraSite(TSiteStore& sites, const QString& title, const QString& imageUrl, const QString& user,
                   const QString& password) {
  TSiteStore::CheckTitle(title, true);
  if (sites.SiteList().contains(title, Qt::CaseInsensitive))
    throw std::runtime_error(QStringLiteral("a site %1 exists already").arg(title).toStdString());
  SiteRecord site;
  // 'C' gives a site that is not stored yet the defaults a new one starts with.
  sites.AccSiteFull('C', title, site);
  sites.AccSiteUpdt('C', title, site);
  site.SiteTitle = title;
  site.ImageURL = imageUrl;
  site.ImageAUser = user;
  site.ImageAPass = password;
  sites.WriteSite(title, site);
}
