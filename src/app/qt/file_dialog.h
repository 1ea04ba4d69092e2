// The window's open and save dialog: QFileDialog, set up from the dialog object that the
// catalogue commands fill in (platform/common_dialog.h).
#pragma once

#include <QStringList>
#include <string_view>

#include "platform/common_dialog.h"

class QWidget;

namespace tarvel::view {

// "Fichiers TV|*.TV" as Qt's name filters, ["Fichiers TV (*.TV)"]: for display; the dialog
// matches the patterns in any letter case.
QStringList NameFilters(std::string_view filter);

// Modal. On a choice sets the dialog's FileName and FileTitle and returns true.
bool ShowFileDialog(QWidget* parent, platform::FileDialogKind kind, platform::CommonDialog& dialog);

}  // namespace tarvel::view
