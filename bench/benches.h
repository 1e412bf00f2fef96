// The benchmarks of the menu and their baselines, registered in the order they run.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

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

// A benchmark that times its iterations itself, by the name it is registered under.
struct Timed {
  const char* name;
  void (*run)(benchmark::State&);
};

// Registers `timed` in this order (reported in microseconds) and adds `added` to `figures`.
void Register(std::initializer_list<Timed> timed, std::initializer_list<Figure> added, std::vector<Figure>& figures);

// `<group>/<baseline>`, `<group>/VentanaBase` and `<group>/Menu` in this order: the menu's figure
// against the baseline, then a bare window's against the same baseline as its breakdown.
void RegisterMenuAndBareWindow(const std::string& group, Timed baseline, void (*bare)(benchmark::State&),
                               void (*menu)(benchmark::State&), const std::string& title, double target,
                               const std::string& bareTitle, std::vector<Figure>& figures);

void RegisterOpening(std::vector<Figure>& figures);
void RegisterLaunch(std::vector<Figure>& figures);
void RegisterRoundTrip(std::vector<Figure>& figures);
void RegisterSearch(std::vector<Figure>& figures);

}  // namespace bench
