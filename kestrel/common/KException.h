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

// The class name of any failure ("Exception" for one that is no KException)
// and its message; boxes turn the class name into readableCaption.
// Memory running out is said in words, not as "std::bad_alloc".
inline QString exceptionCaption(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("EOutOfMemory");
    const auto *k = dynamic_cast<const KException *>(&e);
    return k ? k->className() : QStringLiteral("Exception");
}
// The caption an error box shows for `caption`, which may be an exception's
// class name: people read what failed, not the type that carried it. Other
// captions are kept; none at all is the usual "Error".
inline QString readableCaption(const QString &caption)
{
    if (caption.isEmpty())
        return QStringLiteral("Error");
    if (caption == QLatin1String("FirebirdError") || caption == QLatin1String("DatabaseError") ||
        caption == QLatin1String("EDatabaseError"))
        return QStringLiteral("Catalogue error");
    if (caption == QLatin1String("EXlsError"))
        return QStringLiteral("Workbook error");
    if (caption == QLatin1String("EOutOfMemory"))
        return QStringLiteral("Out of memory");
    if (caption == QLatin1String("Exception"))
        return QStringLiteral("Kestrel");
    return caption;
}
inline QString exceptionText(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("There is not enough memory to do this");
    const auto *k = dynamic_cast<const KException *>(&e);
    return k ? k->message() : QString::fromLocal8Bit(e.what());
}
