// What the jobs' buttons and endings have in common: the busy state of the button that
// started a job, and the question after a file or folder was written.
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace tessory {

class Prompter;

// Disabled with busy_text while a job runs; enabled with idle_text otherwise.
void set_busy(QPushButton* button, bool busy, const QString& idle_text, const QString& busy_text);

// "✓ {file}\n\nSaved to:\n{folder}": the text for one file written into a folder.
QString saved_file_message(const QString& file, const QString& folder);

// Asks `title` with `message` and "Open folder?" below it; opens the folder on yes.
void offer_to_open_folder(Prompter& prompter, QWidget* parent, const QString& title, const QString& message,
                          const QString& folder);

}  // namespace tessory
