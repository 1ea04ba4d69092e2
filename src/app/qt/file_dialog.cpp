#include "app/qt/file_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "app/qt/display_text.h"

namespace tarvel::view {
namespace {

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

QStringList NameFilters(std::string_view filter)
{
    const QStringList elements = DisplayText(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < elements.size(); i += 2)
        filters << elements[i] + QStringLiteral(" (") + elements[i + 1] + QLatin1Char(')');
    return filters;
}

bool ShowFileDialog(QWidget* parent, platform::FileDialogKind kind,
                    platform::CommonDialog& settings)
{
    QFileDialog dialog(parent);
    // Without a title of its own the dialog keeps the system's ("Open", "Save As").
    if (!settings.DialogTitle.empty()) dialog.setWindowTitle(DisplayText(settings.DialogTitle));
    dialog.setAcceptMode(kind == platform::FileDialogKind::Save ? QFileDialog::AcceptSave
                                                                : QFileDialog::AcceptOpen);
    // Any name may be chosen, an existing file is replaced without a question; Qt's dialog has
    // no read-only box to hide.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(settings.Filter);
    dialog.setNameFilters(filters);
    if (settings.FilterIndex >= 1 && settings.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[settings.FilterIndex - 1]);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!settings.FileName.empty()) dialog.selectFile(QFile::decodeName(settings.FileName.c_str()));

    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    settings.FileName = PathBytes(chosen.first());
    settings.FileTitle = PathBytes(QFileInfo(chosen.first()).fileName());
    return true;
}

}  // namespace tarvel::view
