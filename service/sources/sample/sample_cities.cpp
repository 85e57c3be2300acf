/*
 * Reads the plain-text sample city files into City values. ParseCity takes each non-blank line not
 * starting with # as a key and a value split at the first space. city, p and cid describe the
 * city; line opens a new Line, and time, fare, up and down fill in the most recent one. After the
 * last line it checks the required keys, adds a reversed direction to any line given one way, and
 * sizes walks to the stops. LoadCities runs ParseCity over every .txt file of a folder in sorted
 * order and collects failures instead of stopping.
 */
#include "service/sources/sample/sample_cities.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/utf8_path.h"

namespace qs {
namespace {

// Strips spaces, tabs and CR at both ends, so CR LF files read like LF ones; an all-blank string
// gives an empty one.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits a comma list and trims each name, dropping empty items: "甲, 乙,,丙" gives 甲, 乙 and 丙.
std::vector<std::string> SplitStops(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = Trim(item);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

std::optional<City> ParseCity(const std::string& text, std::string* error) {
  City city;
  std::stringstream in(text);
  std::string raw;
  int lineNo = 0;
  // Every failure goes through here so the message names the line being read; nullopt converts to
  // the empty optional the function returns.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // The key is everything before the first space; a line with no space is a key with an empty
    // value.
    size_t sp = line.find(' ');
    std::string key = line.substr(0, sp);
    std::string value = sp == std::string::npos ? std::string() : Trim(line.substr(sp + 1));
    if (key == "city") {
      city.name = value;
    } else if (key == "p") {
      city.province = value;
    } else if (key == "cid") {
      city.cid = value;
    } else if (key == "line") {
      if (value.empty()) return fail("line without a name");
      city.lines.push_back(Line{value, "", "", "", {}});
    } else if (city.lines.empty()) {
      return fail("'" + key + "' before the first line");
    } else if (key == "time") {
      Line& l = city.lines.back();
      // Two words, first bus then last, as "6:00 22:30"; all after the first space, trimmed, is
      // the last bus.
      size_t s = value.find(' ');
      if (s == std::string::npos) return fail("time needs first and last bus");
      l.first = value.substr(0, s);
      l.last = Trim(value.substr(s + 1));
    } else if (key == "fare") {
      city.lines.back().fare = value;
    } else if (key == "up" || key == "down") {
      std::vector<std::string> names = SplitStops(value);
      if (names.size() < 2) return fail("a direction needs at least two stops");
      Direction d{key == "up" ? "上行" : "下行", {}};
      for (const auto& n : names) d.stops.push_back(city.AddStop(n));
      city.lines.back().directions.push_back(std::move(d));
    } else {
      return fail("unknown key '" + key + "'");
    }
  }
  if (city.name.empty() || city.province.empty() || city.cid.empty())
    return fail("city, p and cid are required");
  for (Line& l : city.lines) {
    if (l.directions.empty()) return fail("line " + l.name + " has no stops");
    // A line given one way only runs the same stops back.
    if (l.directions.size() == 1) {
      // For example, up 甲,乙,丙 given alone gains a 下行 of 丙,乙,甲.
      Direction back{"下行", l.directions[0].stops};
      std::reverse(back.stops.begin(), back.stops.end());
      l.directions.push_back(std::move(back));
    }
  }
  city.walks.resize(city.stops.size());  // the files name no walks; FinishCity adds the rest
  return city;
}

std::vector<City> LoadCities(const std::string& dir, std::vector<std::string>* errors) {
  std::vector<City> cities;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // On an unreadable folder the iterator ends at once and sets ec, so the call gives no cities
  // rather than throwing.
  for (const auto& entry : std::filesystem::directory_iterator(qr::PathFromUtf8(dir), ec)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  if (ec && errors) errors->push_back(dir + ": " + ec.message());
  // Sorting the paths makes the order of the cities independent of the order the folder lists them
  // in.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    // Binary mode hands the bytes over unchanged; Trim then drops the CR of CR LF lines.
    std::ifstream f(path, std::ios::binary);
    std::stringstream buf;
    buf << f.rdbuf();
    std::string why;
    if (auto city = ParseCity(buf.str(), &why)) {
      cities.push_back(std::move(*city));
    } else if (errors) {
      errors->push_back(qr::Utf8Of(path) + ": " + why);
    }
  }
  return cities;
}

}  // namespace qs
