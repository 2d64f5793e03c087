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
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace tessory {

class TextSizeBox;

class Ribbon : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        QWidget* row = nullptr;  // keeps its natural size at the left of the host; the host clips it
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

    // Natural size, 10 px in and centred in the host's height.
    void relayout_row();
    // The column's top right corner 14 px in from the canvas host's, 12 px down.
    void place_canvas_buttons();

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
    void build_mode_row(QHBoxLayout* row);
    void build_page_row(QHBoxLayout* row);
    void build_divider_row(QHBoxLayout* row);
    void build_text_row(QHBoxLayout* row);
    void build_history_row(QHBoxLayout* row);

    Widgets w_;
    bool calendar_ = false;  // the mode shown: the generate button names what it makes
    QFrame* host_ = nullptr;
    QFrame* canvas_host_ = nullptr;
};

}  // namespace tessory
