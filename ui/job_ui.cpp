/*
 * Ties a button's state, the saved-file text and the folder question to the one Prompter the
 * caller passes in.
 */
#include "ui/job_ui.h"

#include <QPushButton>

#include "ui/prompter.h"

namespace tessory {

void set_busy(QPushButton* button, bool busy, const QString& idle_text, const QString& busy_text) {
    if (!button) return;
    button->setEnabled(!busy);
    button->setText(busy ? busy_text : idle_text);
}

QString saved_file_message(const QString& file, const QString& folder) {
    // Both arguments go into one arg() call, so a file name that contains "%2" is not substituted
    // again.
    return QString::fromUtf8("\u2713 %1\n\nSaved to:\n%2").arg(file, folder);
}

void offer_to_open_folder(Prompter& prompter, QWidget* parent, const QString& title, const QString& message,
                          const QString& folder) {
    if (prompter.ask_yes_no(parent, title, message + "\n\nOpen folder?")) prompter.open_folder(folder);
}

}  // namespace tessory
