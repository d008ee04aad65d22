/*
 * Writes one BSON document depth first into m_root, with m_open as the stack of levels still open.
 * Values and new levels go to current(), the innermost level, so a parent is not touched while a
 * child is being filled, as libbson requires. finish() closes what is left and copies the bytes
 * out.
 */
#include "BsonBuilder.h"

BsonBuilder::BsonBuilder()
{
    bson_init(&m_root);
}

BsonBuilder::~BsonBuilder()
{
    while (!m_open.empty())
        end();
    bson_destroy(&m_root);
}

bson_t* BsonBuilder::current()
{
    return m_open.empty() ? &m_root : &m_open.back()->document;
}

void BsonBuilder::beginDocument(const char* key)
{
    // On the heap, because libbson links parent and child by pointer while the child is open, and
    // a growing vector of values would move them.
    Level* child = new Level;
    bson_append_document_begin(current(), key, -1, &child->document);
    m_open.push_back(child);
}

void BsonBuilder::beginArray(const char* key)
{
    Level* child = new Level;
    child->array = true;
    bson_append_array_begin(current(), key, -1, &child->document);
    m_open.push_back(child);
}

// Without an open level this does nothing, so a surplus call leaves the root intact.
void BsonBuilder::end()
{
    if (m_open.empty())
        return;
    Level* child = m_open.back();
    // Popped first so that current() is the parent, which the closing call needs.
    m_open.pop_back();
    if (child->array)
        bson_append_array_end(current(), &child->document);
    else
        bson_append_document_end(current(), &child->document);
    delete child;
}

void BsonBuilder::add(const char* key, int value)
{
    bson_append_int32(current(), key, -1, value);
}

void BsonBuilder::add(const char* key, long long value)
{
    bson_append_int64(current(), key, -1, value);
}

void BsonBuilder::add(const char* key, double value)
{
    bson_append_double(current(), key, -1, value);
}

void BsonBuilder::add(const char* key, bool value)
{
    bson_append_bool(current(), key, -1, value);
}

void BsonBuilder::add(const char* key, const QString& value)
{
    // The length passed is in bytes, not characters: "é" is one character but two bytes.
    const QByteArray utf8 = value.toUtf8();
    bson_append_utf8(current(), key, -1, utf8.constData(), utf8.size());
}

void BsonBuilder::add(const char* key, const QDateTime& value)
{
    bson_append_date_time(current(), key, -1, value.toMSecsSinceEpoch());
}

void BsonBuilder::add(const char* key, const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
        add(key, value.toInt());
        break;
    case QMetaType::LongLong:
        add(key, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        add(key, value.toDouble());
        break;
    case QMetaType::Bool:
        add(key, value.toBool());
        break;
    case QMetaType::QString:
        add(key, value.toString());
        break;
    case QMetaType::QDateTime:
        add(key, value.toDateTime());
        break;
    default:
        break;
    }
}

QByteArray BsonBuilder::finish()
{
    while (!m_open.empty())
        end();
    // The bytes are copied, so the result outlives the builder.
    return QByteArray(reinterpret_cast<const char*>(bson_get_data(&m_root)), int(m_root.len));
}
