#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <bson/bson.h>

#include <vector>

/// Builds one BSON document with libbson, independent of the program's own tree, so
/// that what the writer produces does not depend on the code it is used to test.
/// Sub-documents and arrays are opened with beginDocument/beginArray and closed with end.
class BsonBuilder
{
public:
    BsonBuilder();
    ~BsonBuilder();
    BsonBuilder(const BsonBuilder&) = delete;
    BsonBuilder& operator=(const BsonBuilder&) = delete;

    void beginDocument(const char* key);
    void beginArray(const char* key);
    void end();

    void add(const char* key, int value);
    void add(const char* key, long long value);
    void add(const char* key, double value);
    void add(const char* key, bool value);
    void add(const char* key, const QString& value);
    void add(const char* key, const QDateTime& value);
    /// int, long long, double, bool, string or date-time; anything else is left out.
    void add(const char* key, const QVariant& value);

    /// The finished document (all open levels are closed first).
    QByteArray finish();

private:
    // Wrapped: bson_t carries an alignment attribute that a template argument drops.
    struct Level {
        bson_t document;
        bool array = false;
    };

    bson_t* current();

    bson_t m_root;
    std::vector<Level*> m_open;
};
