/*
 * Runs one external program to its end, without a time limit, and packs its exit code and both
 * output streams into a ToolRun.
 */
#include "ToolProcess.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace ToolProcess {

ToolRun run(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    ToolRun result;
    QProcess process;
    // Starts empty, so the child gets just the two variables set below and nothing of the caller's
    // environment.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    // The tools' messages are read for words such as "busy".
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        result.standardError = QStringLiteral("%1: %2").arg(program, process.errorString());
        return result;
    }
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    // Gives end of file to a tool that reads its input to the end; without it both sides would
    // wait forever.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    // A crashed or killed tool gets -1, which succeeded() does not accept.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

} // namespace ToolProcess
