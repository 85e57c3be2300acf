// What /search.php answers for one raw query string: the status and the page bytes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "service/model/city_data.h"

namespace qs {

struct Answer {
  int status = 200;
  std::string contentType;
  std::string body;  // already in the page's charset
  std::string mode;  // the k it was answered for, decoded ("pp", "p", "p2p"; else what came)
};

// The city that p and cid name, or null.
const City* FindCity(const std::vector<City>& cities, const std::string& p, const std::string& cid);

// The first of the lines a typed name means (FindLines in service/model/names.h); null when none.
const Line* FindLine(const City& city, const std::string& typed);

// Answers one request; `utf8Default` serves UTF-8 unless the request asks otherwise.
Answer AnswerSearch(const std::vector<City>& cities, std::string_view rawQuery, bool utf8Default);

}  // namespace qs
