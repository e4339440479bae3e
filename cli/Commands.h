#pragma once

#include "source/EngineError.h"

#include <QStringList>

// A command line that does not fit the tool's grammar (exit status 2).
class UsageError : public EngineError
{
public:
    explicit UsageError(const QString& message) : EngineError(ErrorKind::Other, message) {}
};

// Runs one command; returns the exit status. Throws UsageError or EngineError.
int runCommand(const QStringList& args);
