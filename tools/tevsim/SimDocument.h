/*
 * Declares a chainable builder that owns a single libbson document, from its construction to its
 * destruction.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <bson/bson.h>

/// A BSON document being built (a reply body or one of its members).
class SimDocument
{
public:
    SimDocument();
    ~SimDocument();
    // A bson_t may own heap memory, so a memberwise copy would have two objects free the same
    // buffer.
    SimDocument(const SimDocument&) = delete;
    SimDocument& operator=(const SimDocument&) = delete;

    SimDocument& string(const char* key, const QString& value);
    SimDocument& int32(const char* key, qint32 value);
    SimDocument& int64(const char* key, qint64 value);
    SimDocument& boolean(const char* key, bool value);
    SimDocument& real(const char* key, double value);
    SimDocument& dateTime(const char* key, const QDateTime& value);
    SimDocument& document(const char* key, const SimDocument& value);
    SimDocument& strings(const char* key, const QStringList& values);
    SimDocument& int32s(const char* key, const QList<qint32>& values);
    SimDocument& documents(const char* key, const QList<const SimDocument*>& values);

    // Borrowed: the pointer is valid while this object lives, and data taken from it can move with
    // the next append.
    const bson_t* bson() const { return &m_bson; }

private:
    bson_t m_bson;
};
