#pragma once

#include "QBson.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

/// One video frame's metadata document. Held by shared pointers that delete it with
/// the last reference, on whatever thread that is.
class NvrMetadataPoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isIFrame MEMBER isIFrame CONSTANT)
    Q_PROPERTY(float filePosition MEMBER filePosition CONSTANT)

public:
    explicit NvrMetadataPoint(QObject* parent = nullptr);
    ~NvrMetadataPoint() override;

    /// Parses data as one BSON document into document when the document's own length
    /// is at least 5 and no more than data's size. Returns whether it was parsed.
    bool readMetadata(const QByteArray& data);
    /// Keeps data to be parsed as by readMetadata on the document's first use: most
    /// frames' metadata is never read.
    void setPendingMetadata(const QByteArray& data);

    /// The document, parsed first when it is pending. Safe from several threads once
    /// the point is shared; setting data is for its maker only, before that.
    const QBson& document() const;
    QBson& document();

    /// The value at a dot-separated path of named members ("meta.gps.lat"), or
    /// defaultValue when a member is missing. A sub-document reads as an empty string.
    Q_INVOKABLE QVariant getValue(const QString& path, const QVariant& defaultValue = QVariant()) const;
    /// The path leads to a value (a sub-document counts, a null element does not).
    Q_INVOKABLE bool keyExists(const QString& path) const;

    bool isIFrame = false;
    /// Relative position of the record in the record stream, 0 to 1.
    float filePosition = 0.0f;

private:
    void parsePending() const;

    mutable QMutex m_parseMutex;
    mutable QByteArray m_pending;
    mutable bool m_hasPending = false;
    mutable QBson m_document;
};
