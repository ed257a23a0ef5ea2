// The filters of the picture tool by name, with their parameters.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "pictures/pgfilters.h"
#include "toolargs.h"

// One filtering step on a loaded picture, ready to repeat.
using TPictureStep = std::function<void(TPixelGraphic&)>;

struct TToolFilter {
  QString Name;
  std::vector<TOptionSpec> Options;
  // Reads the parameters (raising TUsageError on bad ones) and returns the step.
  TPictureStep (*Make)(const TToolArgs& args);
};

const std::vector<TToolFilter>& ToolFilters();
const TToolFilter* FindToolFilter(const QString& name);

// Brightness, contrast and gamma with the filter's own values, as the
// collector applies them; shared by the bcg filter and the pipeline.
extern const std::vector<TOptionSpec> kBCGOptions;
TBCGFilter MakeBCGFilter(const TToolArgs& args);
