/*
 * Builds a form from one set of export options and reads its widgets back into a fresh set.
 * ask_export_options() puts the dialog on the stack, blocks in exec() and calls options() while
 * the dialog still exists. A format is known by its position in the list, so the combo box and the
 * two tables below must stay in step.
 */
#include "app/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessory {

namespace {

// The list's entries, in order, with the formats they stand for.
constexpr ExportFormat kFormats[] = {ExportFormat::pdf, ExportFormat::tiff, ExportFormat::jpeg};
// Paired with kFormats by index; the 3 in the constructor and the 2 in options() are this length
// and its last index.
constexpr const char* kFormatNames[] = {"PDF", "TIFF", "JPEG"};

}  // namespace

ExportDialog::ExportDialog(QWidget* parent, const ExportOptions& initial) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Export\u2026"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    outer->addLayout(form);

    format_cb = new QComboBox(this);
    for (const char* name : kFormatNames) format_cb->addItem(name);
    for (int i = 0; i < 3; ++i)
        if (kFormats[i] == initial.format) format_cb->setCurrentIndex(i);
    form->addRow("Format:", format_cb);

    quality_sb = new QSpinBox(this);
    quality_sb->setRange(1, 100);
    quality_sb->setValue(std::clamp(initial.jpeg_quality, 1, 100));
    form->addRow("JPEG quality:", quality_sb);

    bleed_sb = new QDoubleSpinBox(this);
    // setValue() below clamps to this range and rounds to the decimals set here, so 3.18, if in
    // range, becomes 3.2.
    bleed_sb->setRange(0, MAX_BLEED_MM);
    bleed_sb->setDecimals(1);
    bleed_sb->setSingleStep(0.5);
    bleed_sb->setSuffix(" mm");
    bleed_sb->setValue(initial.bleed_mm);
    form->addRow("Bleed:", bleed_sb);

    marks_cb = new QCheckBox("Crop marks", this);
    marks_cb->setChecked(initial.crop_marks);
    form->addRow("", marks_cb);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("Export\u2026"));
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // options() reads all four fields, so this can run only once they exist. The direct call after
    // connect() is needed because the list was set before the signal was connected.
    const auto follow_format = [this] { quality_sb->setEnabled(options().format == ExportFormat::jpeg); };
    connect(format_cb, &QComboBox::currentIndexChanged, this, follow_format);
    follow_format();
}

ExportOptions ExportDialog::options() const {
    ExportOptions o;
    // With nothing chosen the index is -1, which clamps to 0 and gives PDF.
    o.format = kFormats[std::clamp(format_cb->currentIndex(), 0, 2)];
    o.jpeg_quality = quality_sb->value();
    o.bleed_mm = bleed_sb->value();
    o.crop_marks = marks_cb->isChecked();
    return o;
}

std::optional<ExportOptions> ask_export_options(QWidget* parent, const ExportOptions& initial) {
    ExportDialog dlg(parent, initial);
    dlg.setWindowModality(Qt::ApplicationModal);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.options();
}

}  // namespace tessory
