/*
 * Builds a BSON document member by member through libbson, in the order of the calls. Each setter
 * appends to the one bson_t and returns the object, so calls can be chained; nothing is looked up
 * or replaced, so using a key twice gives two members. Lists become BSON arrays whose element keys
 * are written here.
 */
#include "SimDocument.h"

SimDocument::SimDocument()
{
    bson_init(&m_bson);
}

SimDocument::~SimDocument()
{
    bson_destroy(&m_bson);
}

// The key length -1 makes libbson measure the key itself, while the text goes with its UTF-8 byte
// count. An empty QString is written as an empty string, not as null.
SimDocument& SimDocument::string(const char* key, const QString& value)
{
    const QByteArray text = value.toUtf8();
    bson_append_utf8(&m_bson, key, -1, text.constData(), text.size());
    return *this;
}

SimDocument& SimDocument::int32(const char* key, qint32 value)
{
    bson_append_int32(&m_bson, key, -1, value);
    return *this;
}

SimDocument& SimDocument::int64(const char* key, qint64 value)
{
    bson_append_int64(&m_bson, key, -1, value);
    return *this;
}

SimDocument& SimDocument::boolean(const char* key, bool value)
{
    bson_append_bool(&m_bson, key, -1, value);
    return *this;
}

SimDocument& SimDocument::real(const char* key, double value)
{
    bson_append_double(&m_bson, key, -1, value);
    return *this;
}

// BSON dates are milliseconds since the Unix epoch in UTC, so the time zone of the value is not
// kept.
SimDocument& SimDocument::dateTime(const char* key, const QDateTime& value)
{
    bson_append_date_time(&m_bson, key, -1, value.toMSecsSinceEpoch());
    return *this;
}

// libbson copies the bytes of the child, so value may be changed or destroyed afterwards.
SimDocument& SimDocument::document(const char* key, const SimDocument& value)
{
    bson_append_document(&m_bson, key, -1, value.bson());
    return *this;
}

// A BSON array is a document keyed "0", "1", "2" and so on: {"a", "b"} becomes "0": "a", "1": "b".
// Between begin and end the parent must not be appended to; an empty list still gives an empty
// array.
SimDocument& SimDocument::strings(const char* key, const QStringList& values)
{
    bson_t array;
    bson_append_array_begin(&m_bson, key, -1, &array);
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray index = QByteArray::number(i);
        const QByteArray text = values.at(i).toUtf8();
        bson_append_utf8(&array, index.constData(), index.size(), text.constData(), text.size());
    }
    bson_append_array_end(&m_bson, &array);
    return *this;
}

SimDocument& SimDocument::int32s(const char* key, const QList<qint32>& values)
{
    bson_t array;
    bson_append_array_begin(&m_bson, key, -1, &array);
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray index = QByteArray::number(i);
        bson_append_int32(&array, index.constData(), index.size(), values.at(i));
    }
    bson_append_array_end(&m_bson, &array);
    return *this;
}

// The pointers are read during the call and not kept; none may be null.
SimDocument& SimDocument::documents(const char* key, const QList<const SimDocument*>& values)
{
    bson_t array;
    bson_append_array_begin(&m_bson, key, -1, &array);
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray index = QByteArray::number(i);
        bson_append_document(&array, index.constData(), index.size(), values.at(i)->bson());
    }
    bson_append_array_end(&m_bson, &array);
    return *this;
}
