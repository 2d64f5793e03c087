/*
 * Builds the row of page slots and the bar of calendar settings, and turns what the user does
 * there into signals; nothing here edits the calendar. Clicks, keys and the assistive press action
 * end in pageChosen with the slot's index, while the settings widgets have signals of their own.
 * In the other direction, set_active, set_thumb and show_settings paint state handed in from
 * outside. The slot, thumbnail and name lists run in parallel by page index, so build comes before
 * the calls that paint them.
 */
#include "output/calendar_strip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tessory {

namespace {

constexpr const char* STRIP_BG = "#1a1a1a";
constexpr const char* SLOT_BG = "#2a2a2a";
constexpr const char* SLOT_ACTIVE_BG = "#0C447C";
constexpr const char* THUMB_BG = "#444444";
constexpr const char* THUMB_ACTIVE_BG = "#333333";
constexpr const char* NAME_FG = "#aaaaaa";

// Forwards one kind of event of the widgets it watches to a callback; the callback
// says whether the event is consumed.
class EventHook : public QObject {
public:
    EventHook(QObject* parent, QEvent::Type type, std::function<bool(QEvent*)> fn)
        : QObject(parent), type_(type), fn_(std::move(fn)) {}

protected:
    // True stops the event before the watched widget sees it; a callback's false is what lets Tab
    // or a right click work as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == type_ && fn_(event)) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<bool(QEvent*)> fn_;
};

// A slot as assistive tools see it: a button whose press action chooses its page, through
// the same key the keyboard uses.
class SlotAccessible : public QAccessibleWidget {
public:
    explicit SlotAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action != pressAction() || !widget()->isEnabled()) return;
        // The event can sit on the stack because sendEvent delivers it before returning. The
        // slot's key hook takes it and emits pageChosen.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(widget(), &press);
    }
};

constexpr const char* kSlotProperty = "tessory_strip_slot";

QAccessibleInterface* slot_accessible(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    // Qt asks a factory about objects of other kinds as well, so only a marked widget gets this
    // interface; null leaves the rest to Qt's other factories.
    if (w && w->property(kSlotProperty).isValid()) return new SlotAccessible(w);
    return nullptr;
}

}  // namespace

CalendarStrip::CalendarStrip(QObject* parent) : QObject(parent) {
    // A local static runs its initialiser once per process, so further strips do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(slot_accessible);
        return true;
    }();
    (void)installed;
}

void CalendarStrip::build(QFrame* host, const QStringList& names) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    w_.canvas = new QScrollArea(host);
    w_.canvas->setObjectName("cal_strip_canvas");
    w_.canvas->setFrameShape(QFrame::NoFrame);
    w_.canvas->setFocusPolicy(Qt::NoFocus);
    // The bars are hidden but still hold the scroll position and range; scroll_by_wheel moves the
    // horizontal one.
    w_.canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w_.canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w_.canvas->setWidgetResizable(false);
    w_.canvas->setStyleSheet(QString("QScrollArea, #cal_strip_inner { background: %1; }").arg(STRIP_BG));
    w_.canvas->viewport()->setStyleSheet(QString("background: %1;").arg(STRIP_BG));
    outer->addWidget(w_.canvas);

    auto* inner = new QWidget;
    inner->setObjectName("cal_strip_inner");
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(3, 4, 3, 4);
    row->setSpacing(6);
    // The inner frame always has the size of its slots: that is the scrolled extent.
    row->setSizeConstraint(QLayout::SetFixedSize);

    w_.slot_frames.clear();
    w_.thumb_labels.clear();
    w_.name_labels.clear();
    for (int i = 0; i < names.size(); ++i) {
        auto* slot = new QFrame(inner);
        slot->setObjectName(QString("cal_slot_%1").arg(i));
        slot->setCursor(Qt::PointingHandCursor);
        // The slot's own 2 px inside; the thumbnail 2 more at its sides and top, the name
        // 1 above and 2 below.
        auto* col = new QVBoxLayout(slot);
        col->setContentsMargins(2, 2, 2, 2);
        col->setSpacing(0);

        auto* thumb = new QLabel(slot);
        thumb->setObjectName(QString("cal_thumb_%1").arg(i));
        thumb->setAlignment(Qt::AlignCenter);
        auto* thumb_row = new QHBoxLayout;
        thumb_row->setContentsMargins(2, 2, 2, 0);
        thumb_row->addWidget(thumb, 0, Qt::AlignHCenter);
        col->addLayout(thumb_row);

        auto* name = new QLabel(names[i], slot);
        name->setObjectName(QString("cal_name_%1").arg(i));
        name->setFont(QFont("Arial", 7));
        name->setAlignment(Qt::AlignCenter);
        name->setContentsMargins(0, 1, 0, 2);
        col->addWidget(name, 0, Qt::AlignHCenter);

        // Set before the accessible names: naming a widget can make Qt ask for its interface, and
        // Qt keeps the one it gets, so a slot marked later could stay a plain frame to assistive
        // tools.
        slot->setProperty(kSlotProperty, i);
        slot->setFocusPolicy(Qt::TabFocus);
        slot->setAccessibleName(QString("Calendar page %1").arg(names[i]));
        thumb->setAccessibleName(QString("Thumbnail of %1").arg(names[i]));
        // Keys are watched on the slot alone, as it is the part that takes focus. The index is
        // captured by value, since the loop variable is gone when the hook runs.
        auto* keys = new EventHook(slot, QEvent::KeyPress, [this, i](QEvent* e) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
            emit pageChosen(i);
            return true;
        });
        slot->installEventFilter(keys);
        auto* click = new EventHook(slot, QEvent::MouseButtonPress, [this, i](QEvent* e) {
            if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
            emit pageChosen(i);
            return true;
        });
        // A press lands on whichever part lies under the pointer, so the labels are watched as
        // well. The hook that handles it consumes it, so it does not climb from a label to the
        // slot and choose the page twice.
        for (QWidget* w : {static_cast<QWidget*>(slot), static_cast<QWidget*>(thumb),
                           static_cast<QWidget*>(name)})
            w->installEventFilter(click);

        row->addWidget(slot);
        w_.slot_frames.push_back(slot);
        w_.thumb_labels.push_back(thumb);
        w_.name_labels.push_back(name);
    }
    w_.canvas->setWidget(inner);

    // The wheel event is consumed even when it moves nothing, so the scroll area does not also act
    // on it and a parent does not count the same turn again.
    auto* wheel = new EventHook(w_.canvas, QEvent::Wheel, [this](QEvent* e) {
        scroll_by_wheel(static_cast<QWheelEvent*>(e)->angleDelta().y());
        return true;
    });
    w_.canvas->viewport()->installEventFilter(wheel);
    w_.canvas->installEventFilter(wheel);
    for (QFrame* slot : w_.slot_frames) slot->installEventFilter(wheel);
    for (QLabel* l : w_.thumb_labels) l->installEventFilter(wheel);
    for (QLabel* l : w_.name_labels) l->installEventFilter(wheel);
    inner->installEventFilter(wheel);
}

QFrame* CalendarStrip::build_settings_bar(QWidget* parent, const QString& system_locale) {
    auto* bar = new QFrame(parent);
    bar->setObjectName("cal_settings_bar");
    bar->setStyleSheet(QString("#cal_settings_bar { background: %1; } QLabel { color: %2; } QCheckBox { color: %2; }")
                           .arg(STRIP_BG, NAME_FG));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(6);
    const QFont font("Arial", 9);
    const auto label = [&](const char* text) {
        auto* l = new QLabel(text, bar);
        l->setFont(font);
        row->addWidget(l);
    };

    label("Year:");
    w_.year_sb = new QSpinBox(bar);
    w_.year_sb->setObjectName("cal_year_sb");
    w_.year_sb->setRange(1900, 2200);
    row->addWidget(w_.year_sb);

    label("Week starts:");
    w_.first_weekday_cb = new QComboBox(bar);
    w_.first_weekday_cb->setObjectName("cal_first_weekday_cb");
    const QLocale english(QLocale::English);
    // Day numbers follow QLocale, 1 for Monday to 7 for Sunday, the same as
    // CalendarSettings::first_weekday, and travel as item data. The names stay English whatever
    // the calendar's language.
    for (int d = 1; d <= 7; ++d) w_.first_weekday_cb->addItem(english.dayName(d, QLocale::LongFormat), d);
    row->addWidget(w_.first_weekday_cb);

    label("Grid:");
    w_.grid_style_cb = new QComboBox(bar);
    w_.grid_style_cb->setObjectName("cal_grid_style_cb");
    // The item data are the strings CalendarGrid::style holds; show_settings looks them up and the
    // signal sends them, so they must match is_grid_style.
    w_.grid_style_cb->addItem("Below the photos", "below");
    w_.grid_style_cb->addItem("Over the photos", "overlay");
    w_.grid_style_cb->addItem("No dates", "none");
    row->addWidget(w_.grid_style_cb);

    label("Language:");
    w_.locale_cb = new QComboBox(bar);
    w_.locale_cb->setObjectName("cal_locale_cb");
    // The system's language comes first and is not listed twice: with de_DE the list has 16
    // entries, with pt_BR 17.
    QStringList names{system_locale};
    for (const char* n : {"en_GB", "en_US", "de_DE", "fr_FR", "es_ES", "it_IT", "nl_NL", "pt_PT", "pl_PL", "sv_SE",
                          "da_DK", "nb_NO", "fi_FI", "cs_CZ", "he_IL", "ja_JP"})
        if (!names.contains(n)) names << n;
    for (const QString& n : names) {
        const QLocale loc(n);
        w_.locale_cb->addItem(QString("%1 (%2)").arg(loc.nativeLanguageName(), n), n);
    }
    row->addWidget(w_.locale_cb);

    w_.week_numbers_chk = new QCheckBox("Week numbers", bar);
    w_.week_numbers_chk->setObjectName("cal_week_numbers_chk");
    w_.week_numbers_chk->setFont(font);
    row->addWidget(w_.week_numbers_chk);

    w_.import_dates_btn = new QPushButton(QString::fromUtf8("Import dates\u2026"), bar);
    w_.import_dates_btn->setObjectName("cal_import_dates_btn");
    w_.import_dates_btn->setFont(font);
    row->addWidget(w_.import_dates_btn);
    row->addStretch(1);

    // Connected only after the lists are filled, because the first item added to an empty combo
    // box changes its current index and would count as a choice.
    connect(w_.year_sb, &QSpinBox::valueChanged, this, [this](int y) { emit yearChosen(y); });
    connect(w_.first_weekday_cb, &QComboBox::currentIndexChanged, this,
            [this] { emit firstWeekdayChosen(w_.first_weekday_cb->currentData().toInt()); });
    connect(w_.grid_style_cb, &QComboBox::currentIndexChanged, this,
            [this] { emit gridStyleChosen(w_.grid_style_cb->currentData().toString()); });
    connect(w_.locale_cb, &QComboBox::currentIndexChanged, this,
            [this] { emit localeChosen(w_.locale_cb->currentData().toString()); });
    connect(w_.week_numbers_chk, &QCheckBox::toggled, this, [this](bool on) { emit weekNumbersChosen(on); });
    connect(w_.import_dates_btn, &QPushButton::clicked, this, [this] { emit importDatesRequested(); });
    w_.settings_bar = bar;
    return bar;
}

void CalendarStrip::show_settings(const CalendarSettings& st) {
    if (!w_.settings_bar) return;
    // Showing a state must not look like the user choosing it: with signals on, each changed value
    // would be emitted back as a choice. The blockers lift when the function returns.
    const QSignalBlocker b1(w_.year_sb), b2(w_.first_weekday_cb), b3(w_.grid_style_cb), b4(w_.locale_cb),
        b5(w_.week_numbers_chk);
    w_.year_sb->setValue(st.year);
    w_.first_weekday_cb->setCurrentIndex(w_.first_weekday_cb->findData(st.first_weekday));
    w_.grid_style_cb->setCurrentIndex(w_.grid_style_cb->findData(QString::fromStdString(st.grid.style)));
    const QString name = QString::fromStdString(st.locale);
    // A locale that is not in the list gets an entry of its own; otherwise findData would give -1
    // below and the box would show nothing.
    if (w_.locale_cb->findData(name) < 0)
        w_.locale_cb->addItem(QString("%1 (%2)").arg(QLocale(name).nativeLanguageName(), name), name);
    w_.locale_cb->setCurrentIndex(w_.locale_cb->findData(name));
    w_.week_numbers_chk->setChecked(st.grid.week_numbers);
}

void CalendarStrip::scroll_by_wheel(int delta) {
    if (!w_.canvas) return;
    // One unit per notch; a unit is a tenth of the visible width, as for a plain canvas.
    const int units = static_cast<int>(std::trunc(-delta / 120.0));
    // Truncation makes a delta of 60 zero units and one of 180 a single unit, so less than a full
    // notch leaves the strip still.
    if (units == 0) return;
    const int unit_px = std::max(1, w_.canvas->viewport()->width() / 10);
    QScrollBar* bar = w_.canvas->horizontalScrollBar();
    // Turning up gives a positive delta and so scrolls left. A delta of -240 in a view 800 px wide
    // moves two units of 80, 160 px to the right; the bar itself keeps the value within its ends.
    bar->setValue(bar->value() + units * unit_px);
}

// Restyles the whole row, so the formerly active slot need not be remembered; an index outside the
// row leaves none marked.
void CalendarStrip::set_active(int idx) {
    for (size_t i = 0; i < w_.slot_frames.size(); ++i) {
        const bool active = static_cast<int>(i) == idx;
        const char* bg = active ? SLOT_ACTIVE_BG : SLOT_BG;
        w_.slot_frames[i]->setStyleSheet(QString("#cal_slot_%1 { background: %2; }").arg(i).arg(bg));
        w_.name_labels[i]->setStyleSheet(
            QString("background: %1; color: %2;").arg(bg, active ? "#ffffff" : NAME_FG));
        w_.thumb_labels[i]->setStyleSheet(QString("background: %1;").arg(active ? THUMB_ACTIVE_BG : THUMB_BG));
    }
}

void CalendarStrip::set_thumb(int idx, const QPixmap& thumb) {
    if (idx < 0 || static_cast<size_t>(idx) >= w_.thumb_labels.size()) return;
    QLabel* label = w_.thumb_labels[static_cast<size_t>(idx)];
    label->setPixmap(thumb);
    // The label takes the picture's size, and the row's fixed-size constraint then resizes the
    // inner frame, which updates the scroll range.
    label->setFixedSize(thumb.size());
}

}  // namespace tessory
