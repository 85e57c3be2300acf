// GTFS feeds as one of the service's sources: a .zip (any case) or a folder.
#pragma once
#include "service/sources/loader/source_loader.h"

namespace qs {

const SourceLoader& GtfsSource();

}  // namespace qs
