// The text size box of the ribbon: a spin box that accepts whatever is typed, so
// that the size rules (clamp, truncation, non-numbers ignored) see the raw text.
#pragma once

#include <QAbstractSpinBox>

#include <functional>
#include <optional>

namespace tessory {

class TextSizeBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    static constexpr int kMin = 20;
    static constexpr int kMax = 600;
    static constexpr int kStep = 6;

    explicit TextSizeBox(QWidget* parent = nullptr);

    // Runs after an arrow step, on Return and when the focus leaves.
    std::function<void()> on_commit;

    void setText(const QString& text);
    // Width of n average characters plus the arrows and frame.
    void set_width_chars(int n);

    // The text read as a number, a fraction truncated; nothing for non-numbers.
    static std::optional<int> parse(const QString& text);

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    StepEnabled stepEnabled() const override;
    // The wheel does not change the size: only arrows, keys and typing do.
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace tessory
