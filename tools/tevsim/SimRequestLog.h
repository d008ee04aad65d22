#pragma once

#include <QFile>
#include <QString>

/// The request log: one line per received message ("time #connection name token"),
/// lines starting with "!" for what made tevsim refuse or drop something, and lines
/// starting with "=" for what a reply held (the rows of a report).
class SimRequestLog
{
public:
    bool open(const QString& path, QString* error);
    void message(int connection, const QString& name, const QString& token);
    void problem(int connection, const QString& text);
    void answer(int connection, const QString& text);

private:
    void write(const QString& line);

    QFile m_file;
};
