// The "Export…" dialog: format, JPEG quality, bleed and crop marks. Its fields start at
// what it is given (the last export's settings) and it answers with what was chosen.
#pragma once

#include <QDialog>

#include <optional>

#include "output/print_export.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QSpinBox;

namespace tessory {

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(QWidget* parent, const ExportOptions& initial);
    ExportOptions options() const;

    QComboBox* format_cb = nullptr;  // "PDF", "TIFF", "JPEG"
    QSpinBox* quality_sb = nullptr;
    QDoubleSpinBox* bleed_sb = nullptr;
    QCheckBox* marks_cb = nullptr;
    QDialogButtonBox* buttons = nullptr;
};

// Shows the dialog (application-modal) and waits; nothing when cancelled.
std::optional<ExportOptions> ask_export_options(QWidget* parent, const ExportOptions& initial);

}  // namespace tessory
