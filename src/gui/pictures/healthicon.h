// How a site's camera health shows beside its name in the site list and on
// its pictures tab: nothing while it is well, an icon with a tooltip once it
// is offline or stale.
#pragma once

#include <QIcon>
#include <QString>

// A null icon for a camera that is ok (or a state this build does not know).
QIcon HealthIcon(int state);
// Empty for a camera that is ok.
QString HealthToolTip(int state);
