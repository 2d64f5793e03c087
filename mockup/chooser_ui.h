// The "Choose a mockup" dialog, shown when several mockups fit the poster's orientation.
#pragma once

#include "mockup/library.h"

#include <QDialog>

#include <optional>
#include <vector>

class QListWidget;
class QPushButton;

namespace tessory {

struct MockupChoice {
    bool add = false;   // "+ Add new mockup…" was chosen
    MockupEntry entry;  // the chosen mockup when add is false
};

class ChooseMockupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MAX_LINES = 8;
    static constexpr int WIDTH_CHARS = 32;

    ChooseMockupDialog(const std::vector<MockupEntry>& matches, QWidget* parent);

    QListWidget* list() const { return list_; }
    QPushButton* ok_button() const { return ok_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }
    int visible_lines() const { return lines_; }

    // Set by "OK"; empty after "Cancel" or closing.
    const std::optional<MockupChoice>& choice() const { return choice_; }

private:
    void confirm();

    std::vector<MockupEntry> matches_;
    std::optional<MockupChoice> choice_;
    int lines_ = 0;
    QListWidget* list_ = nullptr;
    QPushButton* ok_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
};

// Runs the dialog modally over parent.
std::optional<MockupChoice> _choose_mockup_dialog(QWidget* parent,
                                                  const std::vector<MockupEntry>& matches);

}  // namespace tessory
