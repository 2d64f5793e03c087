// The strip of calendar pages under the canvas: one slot per page with its thumbnail and
// name, the page being edited highlighted, scrolled sideways by the wheel. It shows the
// thumbnails it is handed and reports a click on a slot.
#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

#include "model/calendar_settings.h"

class QFrame;
class QLabel;
class QCheckBox;
class QComboBox;
class QPixmap;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QWidget;

namespace tessory {

class CalendarStrip : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        QScrollArea* canvas = nullptr;  // no scroll bars; the wheel scrolls it
        std::vector<QFrame*> slot_frames;
        std::vector<QLabel*> thumb_labels;
        std::vector<QLabel*> name_labels;
        // The calendar's settings bar, shown with the strip.
        QFrame* settings_bar = nullptr;
        QSpinBox* year_sb = nullptr;
        QComboBox* first_weekday_cb = nullptr;  // data: 1 = Monday … 7 = Sunday
        QComboBox* grid_style_cb = nullptr;     // data: "below", "overlay", "none"
        QComboBox* locale_cb = nullptr;         // data: the locale's name
        QCheckBox* week_numbers_chk = nullptr;
        QPushButton* import_dates_btn = nullptr;
    };

    explicit CalendarStrip(QObject* parent = nullptr);

    const Widgets& widgets() const { return w_; }

    // One slot per name, inside host, none highlighted yet.
    void build(QFrame* host, const QStringList& names);

    // The bar of calendar settings (year, first weekday, grid style, language, week
    // numbers, "Import dates…"), a child of parent; system_locale heads the language list.
    QFrame* build_settings_bar(QWidget* parent, const QString& system_locale);
    // The controls show `settings` without reporting it back.
    void show_settings(const CalendarSettings& settings);

    // Whole notches only (120 per notch), a tenth of the visible width each; a turn
    // towards the user scrolls to later pages.
    void scroll_by_wheel(int delta);
    void set_active(int idx);
    // The slot's thumbnail label takes the pixmap's size.
    void set_thumb(int idx, const QPixmap& thumb);

signals:
    void pageChosen(int idx);
    void yearChosen(int year);
    void firstWeekdayChosen(int weekday);
    void gridStyleChosen(const QString& style);
    void localeChosen(const QString& name);
    void weekNumbersChosen(bool on);
    void importDatesRequested();

private:
    Widgets w_;
};

}  // namespace tessory
