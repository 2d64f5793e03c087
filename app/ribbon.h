// The ribbon over the canvas area (mode, size, layout, divider and text controls, undo and
// redo) and the floating button column over the canvas. It owns their widgets, shows what
// it is handed and reports every user action as a signal; the page itself is changed by
// whoever listens.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace tessory {

class FlowLayout;
class TextSizeBox;

// The Size list's last entry: asks for a size of the user's own.
inline constexpr const char* CUSTOM_SIZE_ITEM = "Custom size\u2026";

class Ribbon : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        // At the left of the host, at its natural size while that fits; in further lines
        // otherwise, and the host grows to hold them.
        QWidget* row = nullptr;
        QPushButton* mode_poster_btn = nullptr;
        QPushButton* mode_cal_btn = nullptr;
        QComboBox* size_cb = nullptr;
        QComboBox* layout_cb = nullptr;
        QPushButton* divider_btn = nullptr;
        QFrame* divider_recent_frame = nullptr;
        QWidget* divider_width_box = nullptr;  // the slider with its value label above
        QSlider* divider_width_scale = nullptr;
        QLabel* divider_width_value_lbl = nullptr;
        QPushButton* add_text_btn = nullptr;
        QLineEdit* text_entry = nullptr;
        QComboBox* font_cb = nullptr;
        TextSizeBox* size_sb = nullptr;
        QPushButton* color_btn = nullptr;
        QFrame* text_recent_frame = nullptr;
        QPushButton* undo_btn = nullptr;
        QPushButton* redo_btn = nullptr;
        QFrame* canvas_buttons = nullptr;
        QPushButton* photo_zone_btn = nullptr;
        QPushButton* mockup_btn = nullptr;
        QPushButton* generate_btn = nullptr;
    };

    // What the text controls show for the selected layer (enabled) or for none.
    struct TextLook {
        QString text;
        QString font;
        int size = 120;
        QString color = "#ffffff";
        bool enabled = false;
    };

    explicit Ribbon(QObject* parent = nullptr);

    const Widgets& widgets() const { return w_; }

    // The row, inside host; its lists start without a choice shown.
    void build(QFrame* host);
    // The column over the canvas, a child of canvas_host raised above the canvas.
    void build_canvas_buttons(QFrame* canvas_host);

    // 10 px in; one line at its natural size centred in the host's 54 px, or wrapped
    // into as many lines as the host's width needs, the host as high as they are.
    void relayout_row();
    // Floating: the column's top right corner 14 px in from the canvas host's, 12 px
    // down. Docked: nothing to place, the row holds it.
    void place_canvas_buttons();
    // Moves the three canvas buttons into the ribbon's row (docked) or back over the
    // canvas, where they float.
    void set_canvas_buttons_docked(bool docked);
    bool canvas_buttons_docked() const { return docked_; }
    // The floating column's size, whether it floats now or not.
    QSize floating_buttons_size() const;
    // The host's height at host_width with the buttons floating.
    int floating_bar_height(int host_width) const;

    void show_mode(bool calendar);
    void show_size(const QString& label);
    void set_layouts(const std::vector<QString>& labels);
    void show_layout(const QString& label);
    void show_divider_color(const QString& color, bool enabled);
    void set_divider_color_enabled(bool enabled);
    void show_divider_width(int px);
    // The swatches of both recent-colour holders, most recent first.
    void show_recent_colors(const std::vector<QString>& colors);
    void show_text_look(const TextLook& look);
    void show_font(const QString& family);
    void show_text_size(int pt);
    void show_text_color(const QString& color);
    // What the size box holds, typed or shown.
    QString typed_text_size() const;
    void set_generate_busy(bool busy);
    void set_mockup_busy(bool busy);

signals:
    void modeChosen(const QString& mode);  // "poster" or "calendar"
    void sizeChosen(const QString& label);
    void layoutChosen(const QString& label);
    void pickDividerColor();
    // A left press on the width slider, before the slider moves.
    void dividerWidthPressed();
    void dividerWidthChanged(const QString& value);
    void recentDividerColorChosen(const QString& color);
    void addText();
    void textEdited(const QString& text);
    void fontChosen(const QString& family);
    // Return, focus leaving the box, or an arrow step.
    void textSizeChanged();
    void pickTextColor();
    void recentTextColorChosen(const QString& color);
    void undo();
    void redo();
    void togglePhotoZone();
    void previewMockup();
    void generate();

private:
    void build_mode_row(FlowLayout* row);
    void build_page_row(FlowLayout* row);
    void build_divider_row(FlowLayout* row);
    void build_text_row(FlowLayout* row);
    void build_history_row(FlowLayout* row);

    // Places the row for the host's width and fits the host's height to it.
    void apply_flow();
    // The column's buttons stacked (floating) or side by side at the row's end (docked).
    void arrange_canvas_buttons(bool docked);

    Widgets w_;
    FlowLayout* flow_ = nullptr;
    bool docked_ = false;
    bool calendar_ = false;  // the mode shown: the generate button names what it makes
    QFrame* host_ = nullptr;
    QFrame* canvas_host_ = nullptr;
};

}  // namespace tessory
