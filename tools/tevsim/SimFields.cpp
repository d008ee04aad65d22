/*
 * Looks up members of a BSON document by key and hands them out when their type fits. The typed
 * readers go through find, which records a note for a wrong type but stays quiet about an absent
 * member. On false the scalar readers leave the caller's variable as it was, so defaults set
 * beforehand survive. The document is borrowed and must outlive this object.
 */
#include "SimFields.h"

SimFields::SimFields(const bson_t* document, const QString& context)
    : m_document(document)
    , m_context(context)
{
}

QString SimFields::typeName(bson_type_t type)
{
    switch (type) {
    case BSON_TYPE_DOUBLE: return QStringLiteral("a double");
    case BSON_TYPE_UTF8: return QStringLiteral("a string");
    case BSON_TYPE_DOCUMENT: return QStringLiteral("a document");
    case BSON_TYPE_ARRAY: return QStringLiteral("an array");
    case BSON_TYPE_BOOL: return QStringLiteral("a bool");
    case BSON_TYPE_DATE_TIME: return QStringLiteral("a date-time");
    case BSON_TYPE_NULL: return QStringLiteral("null");
    case BSON_TYPE_INT32: return QStringLiteral("an int32");
    case BSON_TYPE_INT64: return QStringLiteral("an int64");
    // Types without a wording of their own show their BSON number, for example "BSON type 7" for
    // an ObjectId.
    default: return QStringLiteral("BSON type %1").arg(int(type));
    }
}

// True for a member of any type, so together with a failed typed read it tells a wrong type from
// an absent member.
bool SimFields::has(const char* key) const
{
    bson_iter_t it;
    return bson_iter_init_find(&it, m_document, key);
}

bool SimFields::find(const char* key, bson_type_t type, bson_iter_t* it)
{
    if (!bson_iter_init_find(it, m_document, key))
        return false;
    if (bson_iter_type(it) != type) {
        note(QStringLiteral("\"%1\" is %2, expected %3")
                 .arg(QString::fromUtf8(key), typeName(bson_iter_type(it)), typeName(type)));
        return false;
    }
    return true;
}

bool SimFields::int32(const char* key, qint32* value)
{
    bson_iter_t it;
    if (!find(key, BSON_TYPE_INT32, &it))
        return false;
    *value = bson_iter_int32(&it);
    return true;
}

bool SimFields::int64(const char* key, qint64* value)
{
    bson_iter_t it;
    // The int32 case is taken before find, which would reject it. Other types and an absent key go
    // on to find and are treated as in the other readers.
    if (bson_iter_init_find(&it, m_document, key) && BSON_ITER_HOLDS_INT32(&it)) {
        note(QStringLiteral("\"%1\" is an int32, expected an int64").arg(QString::fromUtf8(key)));
        *value = bson_iter_int32(&it);
        return true;
    }
    if (!find(key, BSON_TYPE_INT64, &it))
        return false;
    *value = bson_iter_int64(&it);
    return true;
}

bool SimFields::boolean(const char* key, bool* value)
{
    bson_iter_t it;
    if (!find(key, BSON_TYPE_BOOL, &it))
        return false;
    *value = bson_iter_bool(&it);
    return true;
}

bool SimFields::string(const char* key, QString* value)
{
    bson_iter_t it;
    if (!find(key, BSON_TYPE_UTF8, &it))
        return false;
    uint32_t length = 0;
    // The length comes from the document, so text with an embedded NUL is not cut short.
    const char* text = bson_iter_utf8(&it, &length);
    *value = QString::fromUtf8(text, int(length));
    return true;
}

bool SimFields::dateTime(const char* key, QDateTime* value)
{
    bson_iter_t it;
    if (!find(key, BSON_TYPE_DATE_TIME, &it))
        return false;
    *value = QDateTime::fromMSecsSinceEpoch(bson_iter_date_time(&it));
    return true;
}

bool SimFields::document(const char* key, bson_t* child)
{
    bson_iter_t it;
    if (!find(key, BSON_TYPE_DOCUMENT, &it))
        return false;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    bson_iter_document(&it, &length, &data);
    // child is a view into the parent's bytes, not a copy.
    return bson_init_static(child, data, length);
}

bool SimFields::array(const char* key, bson_iter_t* children)
{
    bson_iter_t it;
    if (!find(key, BSON_TYPE_ARRAY, &it))
        return false;
    // The iterator starts before the first element, so bson_iter_next must be called before
    // reading one.
    return bson_iter_recurse(&it, children);
}
