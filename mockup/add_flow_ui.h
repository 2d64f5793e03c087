// Adding a frame photograph to the mockup library: pick, load, calibrate, store.
#pragma once

#include "mockup/library.h"

#include <optional>
#include <string>

class QWidget;

namespace tessory {

class Prompter;

// The new entry, already appended to mockups_dir's "mockups.json"; nothing when the
// user gave up, the photo could not be loaded, or the library could not be written
// (each failure shown in a "Mockup" error box).
std::optional<MockupEntry> _add_mockup_flow(QWidget* parent, Prompter& prompter,
                                            const std::string& orientation,
                                            const std::string& mockups_dir);

}  // namespace tessory
