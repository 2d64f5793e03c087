// Placeholders for members the ribbon, sidebar and tray call before their own
// subsystems define them. Each line goes once the real definition lands.
#include "app/tessory.h"

namespace tessory {
// Until mockup rendering lands.
void TessoryV2::_preview_mockup() {}
}  // namespace tessory
