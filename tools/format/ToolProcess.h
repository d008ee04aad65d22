#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// The outcome of one program run.
struct ToolRun
{
    bool started = false;
    int exitCode = -1;
    QString standardOutput;
    QString standardError;

    bool succeeded() const { return started && exitCode == 0; }
};

namespace ToolProcess {

/// Runs a program given by its absolute path with an argument list (no shell), with
/// a fixed search path and the C locale, feeding input on its standard input, and
/// waits for it to end.
ToolRun run(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray());

} // namespace ToolProcess
