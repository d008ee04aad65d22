/*
 * Writes timestamped lines to an optional log file. The message, problem and answer methods each
 * format one line and pass it to write. A problem goes to stderr as well, so it is seen even when
 * no log was opened.
 */
#include "SimRequestLog.h"

#include <QDateTime>
#include <QTextStream>

bool SimRequestLog::open(const QString& path, QString* error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("cannot write the log %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void SimRequestLog::write(const QString& line)
{
    const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line;
    if (m_file.isOpen()) {
        m_file.write(stamped.toUtf8() + '\n');
        // Flushed after every line, so the log can be read while tevsim runs and a killed run
        // keeps what it wrote.
        m_file.flush();
    }
}

void SimRequestLog::message(int connection, const QString& name, const QString& token)
{
    write(QStringLiteral("#%1 %2 %3").arg(connection).arg(name, token));
}

void SimRequestLog::problem(int connection, const QString& text)
{
    QTextStream(stderr) << "tevsim: #" << connection << ' ' << text << Qt::endl;
    write(QStringLiteral("#%1 ! %2").arg(connection).arg(text));
}

void SimRequestLog::answer(int connection, const QString& text)
{
    write(QStringLiteral("#%1 = %2").arg(connection).arg(text));
}
