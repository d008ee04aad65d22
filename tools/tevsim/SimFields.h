#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <bson/bson.h>

/// Typed reads of a request body. A member of another type than the protocol's
/// counts as missing and is noted, so the log shows what the client got wrong.
class SimFields
{
public:
    SimFields(const bson_t* document, const QString& context);

    bool has(const char* key) const;
    bool int32(const char* key, qint32* value);
    /// int64 on the wire; an int32 is taken and noted.
    bool int64(const char* key, qint64* value);
    bool boolean(const char* key, bool* value);
    bool string(const char* key, QString* value);
    bool dateTime(const char* key, QDateTime* value);
    /// Sub-document; *child stays valid while the body lives.
    bool document(const char* key, bson_t* child);
    bool array(const char* key, bson_iter_t* children);

    QStringList notes() const { return m_notes; }
    void note(const QString& text) { m_notes.append(m_context + QStringLiteral(": ") + text); }

    static QString typeName(bson_type_t type);

private:
    bool find(const char* key, bson_type_t type, bson_iter_t* it);

    const bson_t* m_document;
    QString m_context;
    QStringList m_notes;
};
