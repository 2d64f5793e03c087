#include "ui/text_size_box.h"

#include <QLineEdit>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tessory {

TextSizeBox::TextSizeBox(QWidget* parent) : QAbstractSpinBox(parent) {
    setAccelerated(false);
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (on_commit) on_commit();
    });
}

void TextSizeBox::setText(const QString& text) { lineEdit()->setText(text); }

void TextSizeBox::set_width_chars(int n) {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QSize content(n * fontMetrics().averageCharWidth(), fontMetrics().height());
    setFixedWidth(style()->sizeFromContents(QStyle::CT_SpinBox, &opt, content, this).width());
}

std::optional<int> TextSizeBox::parse(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    // Far outside the range the clamp decides anyway; keep the cast defined.
    return static_cast<int>(std::trunc(std::clamp(v, -1e9, 1e9)));
}

void TextSizeBox::stepBy(int steps) {
    // A step from the value shown lands inside the range (a typed 900 steps down to 600);
    // text that is not a number starts again from the lower end.
    const std::optional<int> shown = parse(text());
    const int next = shown ? std::clamp(*shown + steps * kStep, kMin, kMax) : kMin;
    setText(QString::number(next));
    if (on_commit) on_commit();
}

QValidator::State TextSizeBox::validate(QString&, int&) const { return QValidator::Acceptable; }

void TextSizeBox::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled TextSizeBox::stepEnabled() const {
    if (!isEnabled() || isReadOnly()) return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void TextSizeBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace tessory
