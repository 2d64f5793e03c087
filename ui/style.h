// The look shared by the ribbon, the sidebar and the panels: Arial at a point size and
// flat push buttons with a hand cursor.
#pragma once

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QPushButton>
#include <QString>

#include <string>

namespace tessory {

// The dark theme's grounds and the editor's cell colours.
inline constexpr const char* CELL_BG = "#d8d8d8";
inline constexpr const char* CELL_BORDER = "#999999";
inline constexpr const char* CANVAS_BG = "#4a4a4a";
inline constexpr const char* SIDEBAR_BG = "#2b2b2b";
inline constexpr const char* BAR_BG = "#1e1e1e";
inline constexpr const char* WARN_FG = "#ffaa00";

inline QFont arial(int pt, bool bold = false) {
    QFont f("Arial", pt);
    f.setBold(bold);
    return f;
}

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

// Return and Enter press a focused button as Space does (outside dialogs a push button
// takes only Space). One filter serves every button it is installed on.
class PressOnReturn : public QObject {
public:
    using QObject::QObject;
    static PressOnReturn* shared() {
        static PressOnReturn* filter = new PressOnReturn;
        return filter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* b = qobject_cast<QAbstractButton*>(watched);
            if (b && (key == Qt::Key_Return || key == Qt::Key_Enter) && b->isEnabled()) {
                b->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Reached with Tab (a click does not move the focus), pressed with Space or Return.
inline void keyboard_button(QAbstractButton* b) {
    b->setFocusPolicy(Qt::TabFocus);
    b->installEventFilter(PressOnReturn::shared());
}

// The keyboard focus shows as a lighter ground, which changes no size.
inline QString focus_rule(const QString& bg) {
    return QString("QPushButton:focus { background: %1; }").arg(QColor(bg).lighter(145).name());
}

// Hover and pressed keep the given colours; a disabled button greys its text only
// when a disabled colour is named.
inline QPushButton* flat_button(QWidget* parent, const QString& text, const QFont& font, const QString& bg,
                                const QString& fg, int pad_x, int pad_y, const QString& disabled_fg = {}) {
    auto* b = new QPushButton(text, parent);
    b->setFont(font);
    b->setCursor(Qt::PointingHandCursor);
    keyboard_button(b);
    b->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; padding: %3px %4px; }"
                             "QPushButton:disabled { background: %1; color: %5; }")
                         .arg(bg, fg)
                         .arg(pad_y)
                         .arg(pad_x)
                         .arg(disabled_fg.isEmpty() ? fg : disabled_fg) +
                     focus_rule(bg));
    return b;
}

}  // namespace tessory
