/*
 * Lets the user pick one of the matching mockups or ask to add a new one. The list holds the
 * matches in their given order followed by one extra row, and confirm turns the selected row back
 * into a choice by its position. Cancelling or closing leaves the choice empty, so a caller can
 * tell giving up from asking for a new mockup.
 */
#include "mockup/chooser_ui.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessory {

ChooseMockupDialog::ChooseMockupDialog(const std::vector<MockupEntry>& matches, QWidget* parent)
    : QDialog(parent), matches_(matches) {
    setWindowTitle(QStringLiteral("Choose a mockup"));
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* label = new QLabel(QStringLiteral("Choose which mockup to preview:"), this);
    label->setFont(QFont("Arial", 10));
    label->setContentsMargins(12, 12, 12, 6);
    layout->addWidget(label);

    list_ = new QListWidget(this);
    list_->setFont(QFont("Arial", 10));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const MockupEntry& e : matches_) list_->addItem(QString::fromStdString(mockup_display_name(e)));
    // Must stay the last row: confirm recognises it by its index being equal to matches_.size().
    list_->addItem(QStringLiteral("+ Add new mockup\u2026"));
    // Something is selected from the start, so OK works at once; without matches it is the row for
    // adding.
    list_->setCurrentRow(0);

    // The extra 1 is the row for adding. Three matches make four lines, unless MAX_LINES is lower,
    // and the remaining rows are reached by scrolling.
    lines_ = std::min(MAX_LINES, static_cast<int>(matches_.size()) + 1);
    const int frame = 2 * list_->frameWidth();
    const QFontMetrics fm(list_->font());
    // The frame is added on both axes so that it does not eat into the rows. Row 0 exists even
    // without matches, so its height can stand for the others, which uniform item sizes make
    // equal.
    list_->setFixedSize(fm.averageCharWidth() * WIDTH_CHARS + frame,
                        list_->sizeHintForRow(0) * lines_ + frame);
    auto* list_row = new QHBoxLayout;
    list_row->setContentsMargins(12, 4, 12, 4);
    list_row->addWidget(list_);
    layout->addLayout(list_row);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(4);
    buttons->addStretch();
    ok_btn_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_btn_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter confirms the selected row, and Cancel is kept from taking over that role when it gets
    // the focus.
    ok_btn_->setDefault(true);
    cancel_btn_->setAutoDefault(false);
    buttons->addWidget(ok_btn_);
    buttons->addWidget(cancel_btn_);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(ok_btn_, &QPushButton::clicked, this, &ChooseMockupDialog::confirm);
    connect(cancel_btn_, &QPushButton::clicked, this, &QDialog::reject);
}

void ChooseMockupDialog::confirm() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // With nothing selected the dialog stays open and no choice is recorded.
    if (selected.isEmpty()) return;
    const int row = list_->row(selected.front());
    // With two matches, rows 0 and 1 are mockups and row 2 asks for a new one, which carries an
    // empty entry.
    if (row == static_cast<int>(matches_.size())) choice_ = MockupChoice{true, {}};
    else choice_ = MockupChoice{false, matches_[row]};
    accept();
}

// The choice alone tells how the dialog ended, so the result of exec is not used.
std::optional<MockupChoice> _choose_mockup_dialog(QWidget* parent,
                                                  const std::vector<MockupEntry>& matches) {
    ChooseMockupDialog dialog(matches, parent);
    dialog.exec();
    return dialog.choice();
}

}  // namespace tessory
