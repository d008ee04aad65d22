#include "ServerRecordingCreator.h"

#include "NetworkFileStream.h"

QIODevice* makeServerRecordingStream(const QString& path, const TevLinkConfig& config)
{
    if (!config.problem().isEmpty() || path.isEmpty())
        return nullptr;
    return new NetworkFileStream(serverRecordingPath(path), config);
}

RecordingDeviceFactory::Creator makeServerRecordingCreator(const TevLinkConfig& config)
{
    return [config](const QString& path) { return makeServerRecordingStream(path, config); };
}

QString serverRecordingPath(const QString& path)
{
    QString converted = path;
    converted.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Folder and name are joined with a separator even when the folder ends in one;
    // only a share path keeps its two leading backslashes.
    const bool share = converted.startsWith(QLatin1String("\\\\"));
    QString result;
    result.reserve(converted.size());
    for (int i = 0; i < converted.size(); ++i) {
        const QChar c = converted.at(i);
        if (c == QLatin1Char('\\') && !result.isEmpty() && result.endsWith(QLatin1Char('\\'))
            && !(share && i == 1))
            continue;
        result.append(c);
    }
    return result;
}
