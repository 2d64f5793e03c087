// The Help menu's windows: the About box, the gesture table and the explanation page.
#pragma once

#include <QScrollArea>
#include <QString>

class QWidget;

namespace tessory {

class Prompter;

// The five folders the explanation page names, as full paths.
struct HelpFolders {
    QString posters;
    QString upscale;
    QString calendars;
    QString mockup_previews;
    QString mockups;
};

QString about_text(const QString& app_version);
void show_about_dialog(QWidget* parent, Prompter& prompter, const QString& app_version);

// Both windows are modal for the application, return at once and delete themselves
// when closed.
QWidget* show_shortcuts_dialog(QWidget* parent);
QWidget* show_how_it_works_dialog(QWidget* parent, const HelpFolders& folders);

// The explanation page's sections: heading and lines, folder paths filled in.
struct HelpSection {
    QString heading;
    QStringList lines;
};
std::vector<HelpSection> how_it_works_sections(const HelpFolders& folders);

// A scroll area whose wheel moves whole notches only: −delta ÷ 120 units, truncated,
// one unit being a tenth of the visible height; part of a notch does nothing.
class NotchScrollArea : public QScrollArea {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;

    // Wheel turns over w and everything in it scroll this area as well.
    void take_wheel_from(QWidget* w);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scroll_by_notches(QWheelEvent* event);
};

}  // namespace tessory
