#pragma once

#include <QString>
#include <stdexcept>

// The one exception type of the engine. Its message is meant for the user as it stands
// (Chinese, naming the file, sheet or field concerned), apart from the few texts whose exact
// wording callers rely on, such as "Field '%s' not found".
class EngineError : public std::runtime_error
{
public:
    explicit EngineError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};
