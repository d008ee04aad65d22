#pragma once

#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

/// Feeds inputs as the first bytes of a recording: straight to the header reader (a
/// full and a quick read, a copy, a second read over the first), and as a file to the
/// recording model, which reads the header area itself and decodes the original file
/// name kept there.
class NvrFileHeaderFuzzTarget
{
public:
    NvrFileHeaderFuzzTarget()
        : m_path(m_folder.filePath(QStringLiteral("header.nvr")))
    {
    }

    /// Returns whether the header came out valid.
    bool run(const QByteArray& input)
    {
        NvrFileHeader header;
        header.ReadFileHeader(input, false);
        readValues(header);
        NvrFileHeader copy(header);
        readValues(copy);
        // A second read replaces the sensors and alarms of the first.
        header.ReadFileHeader(input, false);
        readValues(header);
        NvrFileHeader quick;
        quick.ReadFileHeader(input, true);

        // Without the signature the model has nothing of the header to decode.
        if (!input.startsWith("OLMS"))
            return header.headerValid;
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(input) == input.size()) {
            file.close();
            // The file's own name is no recording name, so the header's is decoded.
            NvrPlaybackFile recording(m_path, NvrPlaybackFile::Local);
            recording.ParseFileHeader(false);
            recording.getStartTimeString();
            recording.getEndTimeString();
        }
        return header.headerValid;
    }

private:
    static void readValues(NvrFileHeader& header)
    {
        header.getSerialNumber().size();
        header.getDriverIDNumber().size();
        header.getOriginalFilename().size();
        header.getAppVersion().size();
        header.getClassificationString();
        for (SensorInfo* sensor : header.sensorList())
            sensor->getName().size();
        for (AlarmEvent* alarm : header.alarmEventList()) {
            alarm->getStartTime().toMSecsSinceEpoch();
            alarm->getEndTime().isValid();
            alarm->getValue().toString();
        }
    }

    QTemporaryDir m_folder;
    QString m_path;
};
