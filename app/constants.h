// The program's fixed values in one list. Each lives beside what it describes; this
// header gathers them for the shell.
#pragma once

#include <array>

#include "editor/canvas_geometry.h"
#include "model/calendar_book.h"
#include "model/layouts.h"
#include "model/records.h"
#include "output/fonts.h"
#include "output/imaging.h"
#include "ui/style.h"
#include "upscale/realesrgan.h"
#include "upscale/topaz.h"

namespace tessory {

constexpr int AUTOSAVE_INTERVAL_MS = 60000;
constexpr int CAL_THUMB_H = 56;

}  // namespace tessory
