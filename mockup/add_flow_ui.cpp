/*
 * Takes the user from a chosen photograph to a stored library entry: the file is decoded, its
 * corners are marked in a dialog, and the result is appended to the library. Each stage needs the
 * one before and ends the flow early if it yields nothing. Writing comes last, so giving up
 * earlier leaves the library as it was.
 */
#include "mockup/add_flow_ui.h"

#include "ui/prompter.h"
#include "mockup/calibrate_ui.h"
#include "output/imaging.h"

#include <filesystem>

namespace tessory {

namespace fs = std::filesystem;

// The orientation goes into the dialog title and the entry as given; it isn't compared with the
// photo's shape.
std::optional<MockupEntry> _add_mockup_flow(QWidget* parent, Prompter& prompter,
                                            const std::string& orientation,
                                            const std::string& mockups_dir) {
    const QString chosen = prompter.open_file_name(
        parent, QStringLiteral("Choose a %1 mockup photo").arg(QString::fromStdString(orientation)),
        {"Image files (" + QString::fromStdString(image_file_patterns()) + ")"},
        QString::fromStdString(mockups_dir));
    if (chosen.isEmpty()) return std::nullopt;
    const std::string path = chosen.toStdString();

    // Declared outside the block so that it outlives the decoded photo, whose pixels are freed
    // before the library is written.
    std::optional<CornerFracs> corners;
    {
        RgbImage photo;
        try {
            photo = decode_rgb(path);
        } catch (const std::exception& e) {
            prompter.error(parent, QStringLiteral("Mockup"),
                           QStringLiteral("Could not load image:\n") + QString::fromStdString(e.what()));
            return std::nullopt;
        }
        corners = _calibrate_mockup_corners(parent, photo);
    }
    if (!corners) return std::nullopt;

    // Going through char8_t makes the path read as UTF-8 on every platform, where a plain string
    // could be taken in the local encoding. The name loses only its last extension:
    // "oak.large.jpg" gives "oak.large".
    const std::u8string stem = fs::path(std::u8string(path.begin(), path.end())).stem().u8string();
    MockupEntry entry{std::string(stem.begin(), stem.end()), mockup_stored_path(path, mockups_dir),
                      orientation, *corners};
    const std::u8string json8 =
        (fs::path(std::u8string(mockups_dir.begin(), mockups_dir.end())) / "mockups.json").u8string();
    const std::string json(json8.begin(), json8.end());
    std::string error;
    if (!append_mockup(json, entry, &error)) {
        prompter.error(parent, QStringLiteral("Mockup"),
                       QStringLiteral("Could not save the mockup library:\n") + QString::fromStdString(error));
        return std::nullopt;
    }
    return entry;
}

}  // namespace tessory
