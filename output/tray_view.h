// The image tray: a scrolling column with one card per photo of the image list (its
// thumbnail, name, remove button and the warnings against the page shown). The list
// itself belongs to the caller; the tray shows it when asked and reports presses.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <vector>

#include "model/layouts.h"
#include "output/image_entry.h"

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tessory {

// What a card shows about upscaling (the caller decides; nothing when not shown).
struct UpscaleMark {
    bool shown = false;   // the need line and the tick
    int dpi = 0;          // print resolution in the photo's cell
    bool needs = false;   // below 300 dpi
    bool ticked = false;  // included in the next run
    QString badge;        // an upscaled photo's badge text (empty: the common one)
};

class TrayView : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        QScrollArea* tray_canvas = nullptr;
        QWidget* tray_scrollbar = nullptr;
        QWidget* tray_frame = nullptr;  // the cards' parent, inside the scroll area
        QVBoxLayout* tray_layout = nullptr;
    };

    explicit TrayView(QObject* parent = nullptr);

    const Widgets& widgets() const { return w_; }

    // Makes the scroll area, a child of host that the caller places, and the frame the
    // cards go into. Nothing is shown in it until refresh().
    QScrollArea* build(QWidget* host);

    // Replaces every card: one for each photo, or the "No images selected" line. cells:
    // the page shown, which the warnings measure against (the cell of a photo's index,
    // the last cell past them); badge_text: the text an upscaled photo's thumbnail wears.
    // marks: one per photo, or empty for none.
    void refresh(const std::vector<ImageEntry>& images, const std::vector<CellRect>& cells, const QString& badge_text,
                 const std::vector<UpscaleMark>& marks = {});

    // One card for photo idx, a child of the frame that the caller adds to the column.
    QWidget* build_card(int idx, const ImageEntry& img, const std::vector<CellRect>& cells, const QString& badge_text,
                        const UpscaleMark& mark = {});

    // Settles the column's size, so that the scroll range is current.
    void update_scroll();

    // Scrolls by the whole notches in a wheel delta (120 a notch).
    void scroll(int delta);

signals:
    // A left press on photo image_idx's thumbnail: the start of a drag.
    void cardPressed(int image_idx, const QPoint& global_pos);
    // Photo image_idx's remove button, reported once the click has returned, since the
    // card goes away with the refresh that a removal brings.
    void removeClicked(int image_idx);
    // Photo image_idx's upscale tick changed by the user.
    void upscaleTickToggled(int image_idx, bool on);
    // A click on an upscaled photo's badge, reported once the click has returned.
    void badgeClicked(int image_idx);

private:
    Widgets w_;
};

}  // namespace tessory
