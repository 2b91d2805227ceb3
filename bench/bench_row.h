#pragma once
// One figure of the benchmark report. Every benchmark prints its figures as
// lines of tab-separated fields on stdout,
//
//   ROW <figure> <value> <baseline measured in the same run> <goal> met|missed
//
// and bench/run gathers the lines of all of them into one table. A
// benchmark whose figure missed its goal ends with BenchStatus()'s
// kGoalsMissed, after all its figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The exit status of a benchmark that measured everything but missed a goal.
inline constexpr int kGoalsMissed = 3;

// How many goals the figures printed so far have missed.
inline int& MissedGoals() {
  static int missed = 0;
  return missed;
}

// What a benchmark's main returns once it has printed its figures.
inline int BenchStatus() {
  return MissedGoals() > 0 ? kGoalsMissed : 0;
}

inline void PrintRow(std::string_view figure, std::string_view value, std::string_view baseline,
                     std::string_view goal, bool met) {
  if (!met) ++MissedGoals();
  std::printf("ROW\t%.*s\t%.*s\t%.*s\t%.*s\t%s\n", static_cast<int>(figure.size()), figure.data(),
              static_cast<int>(value.size()), value.data(), static_cast<int>(baseline.size()),
              baseline.data(), static_cast<int>(goal.size()), goal.data(), met ? "met" : "missed");
  std::fflush(stdout);
}

// A number with its thousands grouped by commas and `decimals` places after
// the point: Grouped(1204) is "1,204", Grouped(0.25, 2) is "0.25".
inline std::string Grouped(double value, int decimals = 0) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value < 0 ? -value : value);
  std::string digits(text);
  size_t point = digits.find('.');
  size_t whole = point == std::string::npos ? digits.size() : point;
  for (size_t at = whole; at > 3; at -= 3) digits.insert(at - 3, ",");
  return (value < 0 ? "-" : "") + digits;
}

// A figure with its unit: WithUnit(1204, "B") is "1,204 B".
inline std::string WithUnit(double value, std::string_view unit, int decimals = 0) {
  return Grouped(value, decimals) + " " + std::string(unit);
}

// A duration in microseconds, shown in the unit that reads best.
inline std::string Duration(double micros) {
  if (micros >= 10'000) return WithUnit(micros / 1000, "ms", micros >= 100'000 ? 0 : 1);
  return WithUnit(micros, "µs", micros >= 100 ? 0 : 1);
}

// How many times the baseline a figure is: Ratio(3.04) is "3.0×".
inline std::string Ratio(double times) {
  return Grouped(times, times >= 10 ? 0 : times >= 1 ? 1 : 2) + "×";
}

// The value below which `share` of the values lie (0.5: the median).
inline double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The middle of the values (the upper one of an even count).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// How long `run` takes, in microseconds of the steady clock.
inline double Micros(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}
