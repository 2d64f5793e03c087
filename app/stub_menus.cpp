// Placeholder definitions until the menus land.
#include "app/tessory.h"

namespace tessory {
void TessoryV2::_build_menu_bar() {}
}  // namespace tessory
