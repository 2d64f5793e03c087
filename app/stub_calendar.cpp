// Placeholder definitions until calendar mode lands.
#include "app/tessory.h"

namespace tessory {
void TessoryV2::_build_cal_strip() {}
}  // namespace tessory
