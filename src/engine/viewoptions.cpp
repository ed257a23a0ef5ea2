/*
 * Each kept flag is registered under its name as a "Checked" truth, then the model is bound to the
 * MainForm key with state and position; IgnoreDuplicates is not registered, so it is never stored.
 */
#include "engine/viewoptions.h"

#include <utility>

TViewOptions::TViewOptions(TKeyStore* store) {
  for (auto [name, field] : {std::pair{"OnlyFresh", &OnlyFresh},
                             {"ResizeImages", &ResizeImages},
                             {"ShowMostRecent", &ShowMostRecent},
                             {"WinDebug", &WinDebug},
                             {"WinImages", &WinImages},
                             {"WinSiteLog", &WinSiteLog},
                             {"NewBeep", &NewBeep},
                             {"SessStat", &SessStat},
                             {"FirstTime", &FirstTime}})
    bag_.addTruth(name, "Checked", field);
  Bind("MainForm", fpState | fpPosition, store);
}
