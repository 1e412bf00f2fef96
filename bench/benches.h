// The benchmarks of the menu and their baselines, registered in the order they run.
#pragma once

#include <string>
#include <vector>

namespace bench {

// One figure of the report: a measured benchmark against its baseline, by their registered names.
struct Figure {
  std::string title;
  std::string measured;
  std::string baseline;
  double target = 0;  // the ratio may be at most this
  long rows = 0;      // not 0: both times are divided by the rows examined (time per row)
  // Growth: when given, each side is its time per row over the time per row of these runs, and
  // the ratio compares how the measured side grows with how the baseline grows.
  std::string measuredFrom;
  std::string baselineFrom;
  long rowsFrom = 0;
};

void RegisterOpening(std::vector<Figure>& figures);
void RegisterLaunch(std::vector<Figure>& figures);
void RegisterRoundTrip(std::vector<Figure>& figures);
void RegisterSearch(std::vector<Figure>& figures);

}  // namespace bench
