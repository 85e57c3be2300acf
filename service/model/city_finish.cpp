#include "service/model/city_finish.h"

namespace qs {

void FinishCity(City& city, const FinishOptions& options) {
  (void)options;
  city.BuildIndex();
}

}  // namespace qs
