/*
 * Keeps one frame's metadata and looks values up in it by path. Bytes are parsed at once by
 * readMetadata() or stored by setPendingMetadata() and parsed when document() is first called,
 * which getValue() and keyExists() go through. One mutex guards the pending bytes and the parsing.
 */
#include "NvrMetadataPoint.h"

#include <QStringList>
#include <QtEndian>

NvrMetadataPoint::NvrMetadataPoint(QObject* parent)
    : QObject(parent)
{
}

NvrMetadataPoint::~NvrMetadataPoint() = default;

namespace {
bool parseInto(QBson& document, const QByteArray& data)
{
    if (data.size() < 4)
        return false;
    const qint32 length = qFromLittleEndian<qint32>(data.constData());
    if (length < 5 || length > data.size())
        return false;
    return document.readFrom(data.constData());
}
}

bool NvrMetadataPoint::readMetadata(const QByteArray& data)
{
    QMutexLocker lock(&m_parseMutex);
    // Older pending bytes are dropped, or the next document() call would parse them over this
    // data.
    m_pending.clear();
    m_hasPending = false;
    return parseInto(m_document, data);
}

void NvrMetadataPoint::setPendingMetadata(const QByteArray& data)
{
    QMutexLocker lock(&m_parseMutex);
    m_pending = data;
    m_hasPending = true;
}

void NvrMetadataPoint::parsePending() const
{
    QMutexLocker lock(&m_parseMutex);
    // A thread that waited here while another parsed finds the flag cleared and uses that result.
    if (!m_hasPending)
        return;
    m_hasPending = false;
    parseInto(m_document, m_pending);
    m_pending.clear();
}

const QBson& NvrMetadataPoint::document() const
{
    parsePending();
    return m_document;
}

QBson& NvrMetadataPoint::document()
{
    parsePending();
    return m_document;
}

QVariant NvrMetadataPoint::getValue(const QString& path, const QVariant& defaultValue) const
{
    const QBson* node = &document();
    const QStringList parts = path.split(QLatin1Char('.'));
    for (const QString& part : parts) {
        const auto child = node->namedChildren.constFind(part);
        if (child == node->namedChildren.constEnd() || !child.value())
            return defaultValue;
        node = child.value();
    }
    // Returning a valid string variant lets keyExists() count a sub-document as present.
    if ((node->type == QBson::Object || node->type == QBson::Array) && !node->value.isValid())
        return QVariant(QString(""));
    return node->value;
}

bool NvrMetadataPoint::keyExists(const QString& path) const
{
    return getValue(path, QVariant()).isValid();
}
