#pragma once

#include <QString>

#include <stdexcept>

// Base of the application's own failures: each carries one user-visible text.
// Screens show "Error: " followed by toString().
class AppException : public std::runtime_error {
public:
    explicit AppException(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    const QString& message() const { return m_message; }
    QString toString() const { return m_message; }

private:
    QString m_message;
};
