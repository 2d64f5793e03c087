/*
 * Shows modal Qt dialogs that hold the caller until they are closed, and turns Qt's results into
 * the plain values of the Prompter interface. Simple boxes go through show_box; the save question
 * builds its own box to name its buttons. Closing a dialog without a choice comes back as Cancel,
 * false, an empty string or list, or nullopt, depending on the call.
 */
#include "ui/qt_prompter.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tessory {

namespace {

// Texts carry names the user typed and the system's error texts: show them as they
// are, never as markup (the box guesses rich text from a tag in the first line).
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // For standard buttons exec returns the button's own enum value, so the cast is valid.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtPrompter::info(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
}

void QtPrompter::warning(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

void QtPrompter::error(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

bool QtPrompter::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    // Escape or closing the box counts as No.
    return show_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

SaveChoice QtPrompter::ask_save_changes(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton("Save", QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton("Don't Save", QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Escape and the window's close button act as Cancel, so dismissing the box never discards
    // work.
    box.setEscapeButton(cancel);
    box.exec();
    // With custom buttons the result of exec does not tell which was pressed, so the pointers are
    // compared while box, which owns the buttons, still exists.
    if (box.clickedButton() == save) return SaveChoice::Save;
    if (box.clickedButton() == discard) return SaveChoice::DontSave;
    return SaveChoice::Cancel;
}

QStringList QtPrompter::open_file_names(QWidget* parent, const QString& title,
                                        const QStringList& filters, const QString& dir) {
    return QFileDialog::getOpenFileNames(parent, title, dir, filters.join(";;"));
}

QString QtPrompter::open_file_name(QWidget* parent, const QString& title, const QStringList& filters,
                                   const QString& dir) {
    return QFileDialog::getOpenFileName(parent, title, dir, filters.join(";;"));
}

QString QtPrompter::save_file_name(QWidget* parent, const QString& title,
                                   const QString& default_suffix, const QStringList& filters) {
    // A dialog object is needed here because the static save function takes no default suffix.
    QFileDialog dlg(parent, title, QString(), filters.join(";;"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Both ".png" and "png" become "png"; a name typed as "photo" then comes back as "photo.png".
    dlg.setDefaultSuffix(default_suffix.startsWith('.') ? default_suffix.mid(1) : default_suffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

std::optional<QString> QtPrompter::choose_color(QWidget* parent, const QString& title,
                                                const QString& initial) {
    const QColor c = QColorDialog::getColor(QColor(initial), parent, title);
    // A cancelled chooser returns an invalid colour, not the initial one.
    if (!c.isValid()) return std::nullopt;
    return c.name(QColor::HexRgb);
}

std::optional<QString> QtPrompter::get_text(QWidget* parent, const QString& title,
                                            const QString& prompt) {
    bool ok = false;
    // ok tells a cancelled dialog from an empty text accepted with OK; the returned string is
    // empty in both cases.
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

void QtPrompter::open_folder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tessory
