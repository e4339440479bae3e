#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The program the desktop opens a saved workbook with. Our own desktop entry registers this
// program for .xlsx too (so that a workbook can be dropped on it as input), so the desktop's
// plain "open" could start a second copy of us with the result as its input: the handler is
// resolved here as the desktop would resolve it, with our own entry left out.
namespace SpreadsheetProgram {
// The media type of an .xlsx workbook.
QString xlsxType();
// Our own desktop entry's id, as the package installs it.
QString ownDesktopId();

// One application entry of the desktop, as far as starting it needs.
struct Handler
{
    QString desktopId; // "libreoffice-calc.desktop"
    QString file;      // where the entry was found
    QString name;      // Name=, for messages
    QString exec;      // Exec= as written, field codes included
};

// The handler for `type`: the user's and the system's default (mimeapps.list, the desktop's
// own list first), then the added associations, then every installed entry that lists the
// type, in the order of the data folders. Entries that are hidden, removed for the type, whose
// program is not installed, or that start us (by `ownId` or by our executable) are skipped.
// On Windows the association belongs to the system: nothing is resolved here.
std::optional<Handler> Find(const QString& type, const QString& ownId = ownDesktopId());

// The command line that opens `file` with the handler, its field codes expanded; empty when
// the Exec line cannot be parsed.
QStringList CommandLine(const Handler& handler, const QString& file);

// Starts the handler on `file`, detached from this program; false when it could not start.
bool Launch(const Handler& handler, const QString& file);
} // namespace SpreadsheetProgram
