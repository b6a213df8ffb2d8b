// The picture of what the effect did: input and output spectra on a log-frequency chart, and
// the peak levels and over-0-dBFS blocks over time below it.
#pragma once
#include <string>

#include "cli/Analysis.h"

namespace tavl {

void drawPlot(const Analysis& analysis, const std::string& title, const std::string& subtitle, const std::string& path);

}  // namespace tavl
