/*
 * Answers the remote-file requests of one connection from the open file and the read position kept
 * between calls. OpenFile must succeed before lengths or data can be served; the other requests
 * are still answered without a file, with -1 or an empty payload. Each reply repeats the request's
 * token. Refusals go to the problem list for the server's side, while the client sees them only
 * through the reply's values.
 */
#include "SimRemoteFile.h"

#include "RecordingCatalog.h"

SimRemoteFile::SimRemoteFile(const RecordingCatalog* catalog)
    : m_catalog(catalog)
{
}

bool SimRemoteFile::handle(const QString& name, SimFields& body, const QByteArray& payload, SimReplies& replies,
                           QStringList* problems)
{
    qint32 token = 0;
    body.int32("token", &token);
    SimDocument reply;
    reply.int32("token", token);

    if (name == QLatin1String("OpenFile")) {
        QString path;
        QString mode;
        qint32 type = 0;
        body.string("path", &path);
        body.string("mode", &mode);
        body.int32("type", &type);
        // The previous file is closed before the new request is checked, so a refused OpenFile
        // leaves nothing open and the position at 0.
        m_file.reset();
        m_position = 0;
        // The client's path serves only as a lookup key. The file opened is the localPath of the
        // recording found, so a path outside the catalog never reaches the file system.
        const SimRecording* recording = m_catalog->find(path);
        bool open = false;
        if (mode != QLatin1String("read")) {
            problems->append(QStringLiteral("OpenFile refused: mode \"%1\" (recordings are served read-only)").arg(mode));
        } else if (!recording) {
            problems->append(QStringLiteral("OpenFile refused: \"%1\" is not a listed recording").arg(path));
        } else {
            m_file.reset(new QFile(recording->localPath));
            // Unbuffered: every read goes straight into the reply.
            open = m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            if (!open) {
                problems->append(QStringLiteral("OpenFile: %1: %2").arg(recording->localPath, m_file->errorString()));
                m_file.reset();
            }
        }
        reply.boolean("open", open);
        replies.add("OpenFileComplete", reply);
    } else if (name == QLatin1String("GetFileLength")) {
        // -1 tells "no file open" apart from an empty file, whose length is 0.
        reply.int64("length", m_file ? m_file->size() : -1);
        replies.add("GetFileLengthComplete", reply);
    } else if (name == QLatin1String("SetFilePosition")) {
        qint64 position = 0;
        // A position past the end is accepted; a later read there carries no bytes. A missing or
        // negative one leaves the old position in force.
        if (body.int64("position", &position) && position >= 0)
            m_position = position;
        else
            problems->append(QStringLiteral("SetFilePosition: no valid \"position\""));
        replies.add("SetFilePositionComplete", reply);
    } else if (name == QLatin1String("ReadFilePayload")) {
        qint64 count = 0;
        qint64 position = -1;
        if (!body.int64("count", &count))
            problems->append(QStringLiteral("ReadFilePayload: no \"count\""));
        // "pos" is optional: without it the read continues where the last one stopped.
        if (body.int64("pos", &position) && position >= 0)
            m_position = position;
        if (!m_file)
            problems->append(QStringLiteral("ReadFilePayload: no file is open"));
        // "len" goes out also when nothing was read, so the reply keeps its payload form.
        reply.int32("len", 0);
        // The position advances by what the reply really carries, not by what was asked. With a
        // 100-byte file, position 90 and count 50, the reply carries 10 bytes and the position
        // becomes 100.
        if (m_file && count > 0) {
            m_position += replies.addFileRead("ReadFileComplete", reply, *m_file, m_position, qMin(count, MaxReadBytes));
        } else {
            replies.add("ReadFileComplete", reply);
        }
    } else if (name == QLatin1String("WriteFilePayload")) {
        Q_UNUSED(payload);
        problems->append(QStringLiteral("WriteFilePayload refused: no file is open for writing"));
        reply.int64("count", -1);
        replies.add("WriteFileComplete", reply);
    } else if (name == QLatin1String("CloseFile")) {
        m_file.reset();
        m_position = 0;
        replies.add("CloseFileComplete", reply);
    } else {
        return false;
    }
    return true;
}
