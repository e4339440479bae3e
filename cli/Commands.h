#pragma once

#include "source/EngineError.h"

#include <QStringList>

// A command line that does not fit the tool's grammar (exit status 2).
class UsageError : public EngineError
{
public:
    explicit UsageError(const QString& message) : EngineError(ErrorKind::Usage, message) {}
};

// The exit status of a run that ended in an error of this kind: 2 for a command line the tool
// cannot understand, 1 for any other failure (as --help says).
int ExitStatusFor(ErrorKind kind);

// Runs one command; returns the exit status. Throws UsageError or EngineError.
int runCommand(const QStringList& args);
