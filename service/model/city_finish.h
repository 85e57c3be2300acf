// The last step of every load, whatever the source: what the planner and the queries need beyond
// the lines and stops a source gives (walks between nearby stops, the indexes).
#pragma once
#include "service/model/city_data.h"

namespace qs {

struct FinishOptions {
  // Stops this near (straight line) are joined by a walk when changing; 0: only the source's walks.
  double walkMetres = 300;
};

// Completes `city` once its source has filled stops, lines, where and its own walks.
void FinishCity(City& city, const FinishOptions& options = {});

}  // namespace qs
