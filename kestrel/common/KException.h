#pragma once
#include <QString>
#include <exception>
#include <new>
#include <string>

// The program's general exception. Error boxes show className() as their
// caption and message() as their text; subclasses name themselves.
class KException : public std::exception {
public:
    explicit KException(QString message, QString className = QStringLiteral("Exception"))
        : m_message(std::move(message)), m_className(std::move(className)), m_what(m_message.toStdString())
    {
    }
    const QString &message() const noexcept { return m_message; }
    const QString &className() const noexcept { return m_className; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    QString m_className;
    std::string m_what;
};

// What an error box shows for any failure: the class name as its caption
// ("Exception" for one that is no KException) and the message as its text.
// Memory running out is said in words, not as "std::bad_alloc".
inline QString exceptionCaption(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("EOutOfMemory");
    const auto *k = dynamic_cast<const KException *>(&e);
    return k ? k->className() : QStringLiteral("Exception");
}
inline QString exceptionText(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("There is not enough memory to do this");
    const auto *k = dynamic_cast<const KException *>(&e);
    return k ? k->message() : QString::fromLocal8Bit(e.what());
}
