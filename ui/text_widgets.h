// Small widget helpers shared by the fixed dialogs: labels that wrap at a set pixel
// width whatever their own width, and widths given in characters.
#pragma once

#include <QLabel>
#include <QStringList>

#include <vector>

class QPushButton;

namespace tessory {

// A label whose text breaks at word boundaries once a line reaches wrap_px, and
// never elsewhere: giving it more or less room moves or clips the block of lines,
// it does not re-wrap them. wrap_px <= 0 breaks only at "\n".
class WrapLabel : public QLabel {
    Q_OBJECT

public:
    WrapLabel(const QString& text, int wrap_px, Qt::Alignment justify = Qt::AlignLeft,
              QWidget* parent = nullptr);

    int wrap_width() const { return wrap_px_; }
    // The lines as drawn, trailing blanks dropped.
    QStringList wrapped_lines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QString text;
        qreal width;
    };
    std::vector<Line> layout_lines() const;
    QSize text_block_size() const;

    int wrap_px_;
    Qt::Alignment justify_;
};

// n times the font's average character width, the way widths "in characters" are meant.
int chars_to_px(const QWidget* w, int n);

// Makes a push button n characters wide (its text area), never narrower than its label.
void set_button_width_chars(QPushButton* button, int n);

// Foreground and background of a widget through its palette.
void set_colors(QWidget* w, const char* fg, const char* bg);

}  // namespace tessory
