// One photo of the image list: the file, its upscaled copy, its size and its tray picture.
// Pages and photo zones refer to photos by their index in the list.
#pragma once

#include <QImage>

#include <optional>
#include <string>

namespace tessory {

struct ImageEntry {
    std::string path;
    std::optional<std::string> upscaled_path;
    int orig_w = 0;
    int orig_h = 0;
    QImage tk_thumb;
    // The user's upscale tick; unset: ticked exactly when the photo prints below 300 dpi.
    std::optional<bool> upscale_tick;
    // The file this photo had before it was upscaled in this session (for a revert).
    std::string original_path;
    // The file renderers read: the upscaled file when set and not empty.
    const std::string& source_path() const {
        return upscaled_path && !upscaled_path->empty() ? *upscaled_path : path;
    }
};

}  // namespace tessory
