/*
 * Declares one positional file and two switches, then copies what the Qt parser found into plain
 * members. Both parse overloads end in readValues(), which overwrites all three members, so a
 * later parse leaves nothing of an earlier one.
 */
#include "CommandLineParser.h"

#include <QCoreApplication>

namespace {
// Declaring and querying a switch share these constants, so the names cannot drift apart.
const QString softwareOption = QStringLiteral("software");
const QString angleOption = QStringLiteral("angle");
}

CommandLineParser::CommandLineParser(QObject* parent)
    : QObject(parent)
{
    m_parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Play file"));
    m_parser.addOption(QCommandLineOption(softwareOption, QStringLiteral("Enable software rendering")));
    m_parser.addOption(QCommandLineOption(angleOption, QStringLiteral("Enable angle rendering")));
}

void CommandLineParser::parseArguments(const QCoreApplication& application)
{
    m_parser.process(application);
    readValues();
}

void CommandLineParser::parseArguments(const QStringList& arguments)
{
    // Unknown options in a forwarded list are ignored; the file is still taken.
    m_parser.parse(arguments);
    readValues();
}

void CommandLineParser::readValues()
{
    const QStringList positional = m_parser.positionalArguments();
    // Further positional arguments are ignored; an empty string means that no file was given.
    m_file = positional.isEmpty() ? QString() : positional.first();
    m_softwareRendering = m_parser.isSet(softwareOption);
    m_angleRendering = m_parser.isSet(angleOption);
}
