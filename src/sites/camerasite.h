// A new site for a camera found on the network (an ONVIF profile's address):
// what the command-line collector and the Find Cameras window both add.
#pragma once

#include <QString>

class TSiteStore;

// Stores a site with the store's defaults, the picture address and the
// camera's login.  Throws std::runtime_error (or the store's own errors) for a
// title that cannot be used or is taken.
void AddCameraSite(TSiteStore& sites, const QString& title, const QString& imageUrl, const QString& user,
                   const QString& password);
