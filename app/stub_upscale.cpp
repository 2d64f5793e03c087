// Placeholder definitions until upscaling lands.
#include "app/tessory.h"

namespace tessory {
void TessoryV2::_resolve_topaz_paths() {}
void TessoryV2::_maybe_prompt_topaz_locate() {}
}  // namespace tessory
