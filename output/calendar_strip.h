// The strip of calendar pages under the canvas: one slot per page with its thumbnail and
// name, the page being edited highlighted, scrolled sideways by the wheel. It shows the
// thumbnails it is handed and reports a click on a slot.
#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

class QFrame;
class QLabel;
class QPixmap;
class QScrollArea;

namespace tessory {

class CalendarStrip : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        QScrollArea* canvas = nullptr;  // no scroll bars; the wheel scrolls it
        std::vector<QFrame*> slot_frames;
        std::vector<QLabel*> thumb_labels;
        std::vector<QLabel*> name_labels;
    };

    explicit CalendarStrip(QObject* parent = nullptr);

    const Widgets& widgets() const { return w_; }

    // One slot per name, inside host, none highlighted yet.
    void build(QFrame* host, const QStringList& names);

    // Whole notches only (120 per notch), a tenth of the visible width each; a turn
    // towards the user scrolls to later pages.
    void scroll_by_wheel(int delta);
    void set_active(int idx);
    // The slot's thumbnail label takes the pixmap's size.
    void set_thumb(int idx, const QPixmap& thumb);

signals:
    void pageChosen(int idx);

private:
    Widgets w_;
};

}  // namespace tessory
