#include "NvrMetadataPoint.h"

#include <QStringList>
#include <QtEndian>

NvrMetadataPoint::NvrMetadataPoint(QObject* parent)
    : QObject(parent)
{
}

NvrMetadataPoint::~NvrMetadataPoint() = default;

bool NvrMetadataPoint::readMetadata(const QByteArray& data)
{
    if (data.size() < 4)
        return false;
    const qint32 length = qFromLittleEndian<qint32>(data.constData());
    if (length < 5 || length > data.size())
        return false;
    return document.readFrom(data.constData());
}

QVariant NvrMetadataPoint::getValue(const QString& path, const QVariant& defaultValue) const
{
    const QBson* node = &document;
    const QStringList parts = path.split(QLatin1Char('.'));
    for (const QString& part : parts) {
        const auto child = node->namedChildren.constFind(part);
        if (child == node->namedChildren.constEnd() || !child.value())
            return defaultValue;
        node = child.value();
    }
    if ((node->type == QBson::Object || node->type == QBson::Array) && !node->value.isValid())
        return QVariant(QString(""));
    return node->value;
}

bool NvrMetadataPoint::keyExists(const QString& path) const
{
    return getValue(path, QVariant()).isValid();
}
