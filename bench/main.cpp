// menu_bench: the menu's figures, each against a baseline measured in the same run, with a report
// of the ratios at the end. Besides Google Benchmark's flags it takes --tabla=FILE, which writes
// the report as a Markdown table too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benches.h"
#include "harness.h"

namespace {

using bench::Figure;

// Keeps the time per iteration of every run, by benchmark name (function and arguments).
class Collector final : public benchmark::ConsoleReporter {
 public:
  // Takes each batch the library hands over, prints a reduced view through the base class and
  // files the times and errors that Median and Error look up later.
  void ReportRuns(const std::vector<Run>& runs) override {
    // Shown: the median and the spread of the repetitions, or the run itself when there is one.
    std::vector<Run> shown;
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate && (run.aggregate_name == "median" || run.aggregate_name == "cv")) {
        shown.push_back(run);
      }
    }
    if (shown.empty()) shown = runs;
    for (const auto& run : runs) {
      // Aggregates are skipped here, or a median would count as one more sample of itself.
      if (run.run_type != Run::RT_Iteration) continue;
      // The key is the function name plus its arguments, such as Busqueda/Menu/10000, without the
      // suffixes the library adds to its displayed names, so that it equals the names the figures
      // carry.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (run.error_occurred) {
        errors_[name] = run.error_message;
      } else if (run.iterations > 0) {
        // The accumulated time covers the whole run: 0.5 s over 1000 iterations is kept as 0.0005
        // s.
        seconds_[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      }
    }
    ConsoleReporter::ReportRuns(shown);
  }

  // The median over the repetitions; negative when the benchmark did not run.
  double Median(const std::string& name) const {
    auto it = seconds_.find(name);
    if (it == seconds_.end() || it->second.empty()) return -1;
    // A copy, since sorting must leave the stored samples alone. Five samples give the third; an
    // even count averages the middle two, so 1, 2, 4, 9 gives 3.
    auto values = it->second;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  std::string Error(const std::string& name) const {
    auto it = errors_.find(name);
    return it == errors_.end() ? std::string() : it->second;
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
  std::map<std::string, std::string> errors_;
};

// Picks the unit by size: 2.5e-7 becomes 250.00 ns, while 1.5 s stays in the largest unit as
// 1500.00 ms. A negative time, Median's mark for no samples, becomes a dash.
std::string Time(double seconds) {
  if (seconds < 0) return "-";
  std::ostringstream out;
  out << std::fixed;
  if (seconds < 1e-6) {
    out << std::setprecision(2) << seconds * 1e9 << " ns";
  } else if (seconds < 1e-3) {
    out << std::setprecision(2) << seconds * 1e6 << " us";
  } else {
    out << std::setprecision(2) << seconds * 1e3 << " ms";
  }
  return out.str();
}

struct Line {
  std::string title, measured, baseline, ratio, target, verdict;
};

std::string Fixed(double value, int digits) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(digits) << value;
  return text.str();
}

// Turns each figure into one row of text, in the order of registration. The ratio is measured over
// baseline, so below 1 the measured side did better.
std::vector<Line> Lines(const std::vector<Figure>& figures, const Collector& collected) {
  std::vector<Line> lines;
  for (const auto& figure : figures) {
    const double per = figure.rows > 0 ? static_cast<double>(figure.rows) : 1.0;
    double measured = collected.Median(figure.measured);
    double baseline = collected.Median(figure.baseline);
    Line line{figure.title};
    std::string missing = measured < 0 ? figure.measured : figure.baseline;
    // Growth per row between two sizes: 20 ms over 1,000,000 rows is 20 ns each, 100 us over
    // 10,000 is 10 ns, hence x2.00. Against a baseline that grows x1.60 the ratio is 1.25.
    // rowsFrom divides here without the fallback that rows has, so it must not be 0.
    if (!figure.measuredFrom.empty()) {
      const double perFrom = static_cast<double>(figure.rowsFrom);
      const double measuredFrom = collected.Median(figure.measuredFrom);
      const double baselineFrom = collected.Median(figure.baselineFrom);
      // Both smaller runs are divisors, so zero counts as missing along with a negative median.
      // The name is kept to look up its error; when both are missing the baseline's wins.
      if (measuredFrom <= 0) missing = figure.measuredFrom, measured = -1;
      if (baselineFrom <= 0) missing = figure.baselineFrom, baseline = -1;
      if (measured >= 0 && baseline > 0) {
        measured = (measured / per) / (measuredFrom / perFrom);
        baseline = (baseline / per) / (baselineFrom / perFrom);
        line.measured = "x" + Fixed(measured, 2) + " por fila";
        line.baseline = "x" + Fixed(baseline, 2) + " por fila";
      }
    } else {
      line.measured = Time(measured < 0 ? -1 : measured / per);
      line.baseline = Time(baseline < 0 ? -1 : baseline / per);
      if (figure.rows > 0 && measured >= 0) line.measured += "/fila";
      if (figure.rows > 0 && baseline >= 0) line.baseline += "/fila";
    }
    // assign(1, '-') rather than = "-": g++ 12 at -O3 warns falsely (-Wrestrict) about the latter.
    if (line.measured.empty()) line.measured.assign(1, '-');
    if (line.baseline.empty()) line.baseline.assign(1, '-');
    if (measured < 0 || baseline <= 0) {
      const auto why = collected.Error(missing);
      line.ratio.assign(1, '-');
      line.verdict = "sin medir" + (why.empty() ? std::string() : ": " + why);
    } else {
      const double ratio = measured / baseline;
      line.ratio = Fixed(ratio, 2);
      // Target 0 marks a figure shown for information, with no verdict. The unrounded ratio
      // decides: 1.204 against 1.2 prints as 1.20 and still does not meet it.
      if (figure.target > 0) line.verdict = ratio <= figure.target ? "cumple" : "no cumple";
    }
    if (figure.target > 0) {
      std::ostringstream text;
      // Without std::fixed the precision counts significant digits, so 3.0 prints as 3 and 1.2 as
      // 1.2.
      text << "<= " << std::setprecision(3) << figure.target;
      line.target = text.str();
    }
    lines.push_back(line);
  }
  return lines;
}

void PrintReport(const std::vector<Line>& lines) {
  std::cout << "\nInforme (mediana de las repeticiones; cada figura contra su base, en la misma ejecucion)\n";
  for (const auto& line : lines) {
    std::cout << "  " << std::left << std::setw(58) << line.title << " medido " << std::setw(16) << line.measured
              << " base " << std::setw(16) << line.baseline << " ratio " << line.ratio;
    if (!line.target.empty()) std::cout << " (objetivo " << line.target << ")";
    if (!line.verdict.empty()) std::cout << " " << line.verdict;
    std::cout << "\n";
  }
}

void WriteTable(const std::string& path, const std::vector<Line>& lines, const std::string& command) {
  std::ofstream out(path);
  out << "| figura | medido | base | ratio | objetivo | resultado |\n|---|---|---|---|---|---|\n";
  for (const auto& line : lines) {
    out << "| " << line.title << " | " << line.measured << " | " << line.baseline << " | " << line.ratio << " | "
        << line.target << " | " << line.verdict << " |\n";
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  out << "\nOrden: `" << command << "`; nproc " << std::thread::hardware_concurrency() << "; carga media al terminar "
      << Fixed(load[0], 1) << ".\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string table;
  std::string command = "menu_bench";
  std::vector<char*> args{argv[0]};
  bool repetitions = false;
  bool interleaving = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The command is rebuilt from the user's own arguments, --tabla included; defaults added below
    // do not appear in it.
    command += " " + arg;
    if (arg.rfind("--tabla=", 0) == 0) {
      table = arg.substr(8);
      // Withheld from the library, which would reject it as unrecognized.
      continue;
    }
    if (arg.rfind("--benchmark_repetitions", 0) == 0) repetitions = true;
    if (arg.rfind("--benchmark_enable_random_interleaving", 0) == 0) interleaving = true;
    args.push_back(argv[i]);
  }
  // Several repetitions by default: the report takes their median, which a busy machine disturbs less.
  std::string defaultRepetitions = "--benchmark_repetitions=5";
  // The library gets a pointer into this string, so it has to outlive the calls that read it. A
  // user's own value, even 1, keeps the default out.
  if (!repetitions) args.push_back(defaultRepetitions.data());
  // Repetitions of different benchmarks interleaved: a figure and its baseline see the same load.
  std::string defaultInterleaving = "--benchmark_enable_random_interleaving=true";
  if (!interleaving) args.push_back(defaultInterleaving.data());
  int count = static_cast<int>(args.size());

  bench::MakeWorld();
  std::vector<Figure> figures;
  bench::RegisterOpening(figures);
  bench::RegisterLaunch(figures);
  bench::RegisterRoundTrip(figures);
  bench::RegisterSearch(figures);

  benchmark::Initialize(&count, args.data());
  // Initialize has removed the flags it knows and lowered the count; whatever remains is an error,
  // caught before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const auto lines = Lines(figures, collector);
  PrintReport(lines);
  if (!table.empty()) WriteTable(table, lines, command);
  bench::Suite::Release();
  benchmark::Shutdown();
  // The status is 0 even when a figure misses its target; only the report tells.
  return 0;
}
