#pragma once

#include <QString>

// The folders the file dialogs start in, kept between runs with QSettings: the one setting
// the program remembers.
namespace RememberedFolders {
// Where a workbook was last chosen from; the home folder before the first choice.
QString openFolder();
void rememberOpenFolder(const QString& chosenFile);
// Where an output workbook was last saved; before the first save the input workbook's
// folder, else the home folder.
QString saveFolder(const QString& inputWorkbook);
void rememberSaveFolder(const QString& savedFile);
} // namespace RememberedFolders
