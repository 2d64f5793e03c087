// Placeholder definitions until projects and autosave land.
#include "app/tessory.h"

namespace tessory {
void TessoryV2::_check_for_autosave_recovery() {}
void TessoryV2::_autosave_tick() {}
void TessoryV2::_write_autosave_now() {}
}  // namespace tessory
