#pragma once

#include <QCommandLineParser>
#include <QObject>
#include <QString>
#include <QStringList>

class QCoreApplication;

/// The program's command line: an optional recording to play and two rendering switches.
class CommandLineParser : public QObject
{
    Q_OBJECT
public:
    explicit CommandLineParser(QObject* parent = nullptr);

    /// Parses the application's own arguments; an unknown option ends the process.
    void parseArguments(const QCoreApplication& application);
    /// Parses a forwarded argument list (first entry the program path); never ends the process.
    void parseArguments(const QStringList& arguments);
    void readValues();

    bool softwareRendering() const { return m_softwareRendering; }
    bool angleRendering() const { return m_angleRendering; }
    QString file() const { return m_file; }

private:
    bool m_softwareRendering = false;
    bool m_angleRendering = false;
    QString m_file;
    QCommandLineParser m_parser;
};
