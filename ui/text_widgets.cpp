/*
 * Breaks and paints label text by its own rules, and sizes buttons and colours widgets for the
 * dialogs. Size hints and painting both go through layout_lines(), so the room asked for matches
 * the lines drawn. Nothing is cached: each call measures the current text with the current font.
 */
#include "ui/text_widgets.h"

#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFontMetricsF>

#include <cmath>
#include <limits>

namespace tessory {

WrapLabel::WrapLabel(const QString& text, int wrap_px, Qt::Alignment justify, QWidget* parent)
    : QLabel(parent), wrap_px_(wrap_px), justify_(justify) {
    setTextFormat(Qt::PlainText);
    setText(text);
    // The fixed vertical policy keeps the layout at the height sizeHint() computes from the
    // wrapped lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

std::vector<WrapLabel::Line> WrapLabel::layout_lines() const {
    // Greedy, and only at blanks: the toolkit's own line breaking also splits after
    // hyphens and slashes, which tore names such as "Real-ESRGAN" apart. A word wider
    // than the limit on its own is cut where the limit runs out.
    std::vector<Line> lines;
    const qreal limit = wrap_px_ > 0 ? qreal(wrap_px_) : qreal(std::numeric_limits<int>::max());
    const QFontMetricsF fm(font());
    const auto push = [&](QString part) {
        while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
        // The width is measured after the trailing blanks are gone, so they cannot shift a centred
        // line.
        lines.push_back({part, fm.horizontalAdvance(part)});
    };
    for (const QString& paragraph : text().split('\n')) {
        if (paragraph.isEmpty()) {
            // An empty paragraph still takes a line: "a\n\nb" gives three, and an empty text gives
            // one.
            lines.push_back({QString(), 0});
            continue;
        }
        qsizetype start = 0;
        const qsizetype n = paragraph.size();
        while (start < n) {
            qsizetype fit = start;  // paragraph[start, fit) fits
            for (qsizetype i = start + 1; i <= n; ++i) {
                // Never end a line between the two halves of a surrogate pair.
                if (i < n && paragraph.at(i - 1).isHighSurrogate()) continue;
                if (fm.horizontalAdvance(paragraph.mid(start, i - start)) > limit) break;
                fit = i;
            }
            if (fit == n) {
                push(paragraph.mid(start));
                break;
            }
            // The search includes the character just past the fit, so a word that ends exactly
            // there stays whole. With "ab cd", a fit of 2 or of 4 both find the blank at 2, giving
            // "ab" and then "cd".
            const qsizetype blank = paragraph.lastIndexOf(' ', fit);
            qsizetype end = blank > start ? blank : fit;
            if (end == start) {  // not even one character fits: take one anyway
                // end must move past start, or the outer loop would never finish.
                end = start + 1;
                if (end < n && paragraph.at(start).isHighSurrogate()) ++end;
            }
            push(paragraph.mid(start, end - start));
            start = end;
            while (start < n && paragraph.at(start) == ' ') ++start;
        }
    }
    return lines;
}

QStringList WrapLabel::wrapped_lines() const {
    QStringList out;
    for (const Line& l : layout_lines()) out << l.text;
    return out;
}

QSize WrapLabel::text_block_size() const {
    const std::vector<Line> lines = layout_lines();
    qreal w = 0;
    for (const Line& l : lines) w = std::max(w, l.width);
    const QFontMetrics fm(font());
    // The width is rounded up so that a fraction of a pixel is not cut off; the height uses the
    // same line step as paintEvent().
    return {int(std::ceil(w)), int(lines.size()) * fm.lineSpacing()};
}

QSize WrapLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return text_block_size() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLabel::minimumSizeHint() const {
    // Any width will do (the text is clipped, not re-wrapped); the height is fixed.
    return {0, sizeHint().height()};
}

void WrapLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QFontMetrics fm(font());
    const QRect area = contentsRect();
    const QSize block = text_block_size();
    const bool centred = justify_ & Qt::AlignHCenter;
    const int block_x = centred ? area.left() + (area.width() - block.width()) / 2 : area.left();
    // A block taller than the area starts at its top, so the first lines stay visible.
    int y = area.top() + std::max(0, (area.height() - block.height()) / 2);
    for (const Line& l : layout_lines()) {
        // Lines are centred within the block: a 60 px line in a 100 px block starts 20 px in.
        const qreal x = centred ? block_x + (block.width() - l.width) / 2 : block_x;
        // drawText() takes the baseline, hence the ascent added to the line's top.
        p.drawText(QPointF(x, y + fm.ascent()), l.text);
        y += fm.lineSpacing();
    }
}

int chars_to_px(const QWidget* w, int n) { return n * w->fontMetrics().averageCharWidth(); }

void set_button_width_chars(QPushButton* button, int n) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    const QSize content(chars_to_px(button, n), button->fontMetrics().height());
    const QSize wanted =
        button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, button);
    // The label's own size hint wins when n characters would be too narrow for it.
    button->setFixedWidth(std::max(wanted.width(), button->sizeHint().width()));
}

// A null colour leaves that part of the palette as it was.
void set_colors(QWidget* w, const char* fg, const char* bg) {
    QPalette pal = w->palette();
    if (fg) {
        pal.setColor(QPalette::WindowText, QColor(fg));
        pal.setColor(QPalette::Text, QColor(fg));
    }
    if (bg) {
        pal.setColor(QPalette::Window, QColor(bg));
        // A plain widget does not paint its Window colour unless it fills its background.
        w->setAutoFillBackground(true);
    }
    w->setPalette(pal);
}

}  // namespace tessory
