// Placeholder definitions until the upscale panel and Topaz discovery land. Every
// upscale-side placeholder lives here (and nowhere else), so that none is defined twice.
#include "app/tessory.h"

namespace tessory {
void TessoryV2::_resolve_topaz_paths() {}
void TessoryV2::_maybe_prompt_topaz_locate() {}
void TessoryV2::_update_scale_recommendation() {}
void TessoryV2::_refresh_upscale_ui() {}
std::vector<std::string> TessoryV2::_available_engines() const { return {"Real-ESRGAN"}; }
QString TessoryV2::_topaz_status_text() const { return {}; }
void TessoryV2::_start_upscale() {}
void TessoryV2::_locate_topaz() {}
}  // namespace tessory
