#include "QBson.h"

#include "Logger.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <bson.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// Copying, destroying, merging and parsing walk trees with explicit work lists:
// trees built by code may be nested far deeper than the call stack allows.
// Serialising and dumping recurse, but never deeper than MaxDepth.

namespace {

QList<int> sortedIndexes(const QBson& node)
{
    QList<int> indexes = node.indexedChildren.keys();
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// A node with the type and value a copy of source starts with.
QBson* shallowCopy(const QBson& source)
{
    QBson* copy = new QBson;
    copy->type = source.type;
    copy->value = source.type == QBson::Root ? QVariant() : source.value;
    return copy;
}

// Detaches every child of node into pending, leaving node childless.
void detachChildren(QBson& node, std::vector<QBson*>& pending)
{
    for (QBson* child : qAsConst(node.namedChildren))
        pending.push_back(child);
    for (QBson* child : qAsConst(node.indexedChildren))
        pending.push_back(child);
    node.namedChildren.clear();
    node.indexedChildren.clear();
}

void destroyChildren(QBson& node)
{
    std::vector<QBson*> pending;
    detachChildren(node, pending);
    while (!pending.empty()) {
        QBson* next = pending.back();
        pending.pop_back();
        detachChildren(*next, pending);
        delete next; // childless now, so its destructor does not descend
    }
}

// Adds deep copies of source's children to target, which must be childless.
void copyChildren(const QBson& source, QBson& target)
{
    std::vector<std::pair<const QBson*, QBson*>> pending{{&source, &target}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (auto it = from->namedChildren.cbegin(); it != from->namedChildren.cend(); ++it) {
            QBson* copy = shallowCopy(*it.value());
            to->namedChildren.insert(it.key(), copy);
            pending.emplace_back(it.value(), copy);
        }
        for (auto it = from->indexedChildren.cbegin(); it != from->indexedChildren.cend(); ++it) {
            QBson* copy = shallowCopy(*it.value());
            to->indexedChildren.insert(it.key(), copy);
            pending.emplace_back(it.value(), copy);
        }
    }
}

template<typename Key>
void replaceChild(QHash<Key, QBson*>& children, const Key& key, QBson* child)
{
    auto it = children.find(key);
    if (it == children.end()) {
        children.insert(key, child);
        return;
    }
    QBson* old = it.value();
    it.value() = child;
    delete old;
}

// Moves source's children into target, replacing target's children of the
// same key or index.
void moveChildren(QBson& source, QBson& target)
{
    for (auto it = source.namedChildren.cbegin(); it != source.namedChildren.cend(); ++it)
        replaceChild(target.namedChildren, it.key(), it.value());
    for (auto it = source.indexedChildren.cbegin(); it != source.indexedChildren.cend(); ++it)
        replaceChild(target.indexedChildren, it.key(), it.value());
    source.namedChildren.clear();
    source.indexedChildren.clear();
}

void takeTypeAndValue(QBson& target, const QBson& source)
{
    if (target.type != QBson::Root && source.type != QBson::Root) {
        target.type = source.type;
        target.value = source.value;
    }
}

// The shared walk of merge and append over a snapshot of the other tree, so
// that the other tree may be part of this one. With adopt set, children only
// the snapshot has are moved over.
void mergeFrom(QBson& target, QBson& snapshot, bool adopt)
{
    std::vector<std::pair<QBson*, QBson*>> pending{{&target, &snapshot}};
    while (!pending.empty()) {
        const auto [to, from] = pending.back();
        pending.pop_back();
        takeTypeAndValue(*to, *from);
        for (auto it = from->namedChildren.begin(); it != from->namedChildren.end();) {
            auto own = to->namedChildren.constFind(it.key());
            if (own != to->namedChildren.cend()) {
                pending.emplace_back(own.value(), it.value());
                ++it;
            } else if (adopt) {
                to->namedChildren.insert(it.key(), it.value());
                it = from->namedChildren.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = from->indexedChildren.begin(); it != from->indexedChildren.end();) {
            auto own = to->indexedChildren.constFind(it.key());
            if (own != to->indexedChildren.cend()) {
                pending.emplace_back(own.value(), it.value());
                ++it;
            } else if (adopt) {
                to->indexedChildren.insert(it.key(), it.value());
                it = from->indexedChildren.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// depth is the nesting of the document being appended to (0 at the top).
bool appendNode(bson_t* into, const QByteArray& name, const QBson& node, int depth)
{
    const char* key = name.constData();
    const int keyLength = name.size();
    switch (node.type) {
    case QBson::Double:
        return bson_append_double(into, key, keyLength, node.value.toDouble());
    case QBson::String: {
        const QByteArray text = node.value.toString().toUtf8();
        return bson_append_utf8(into, key, keyLength, text.constData(), text.size());
    }
    case QBson::Binary: {
        const QByteArray bytes = node.value.toByteArray();
        return bson_append_binary(into, key, keyLength, BSON_SUBTYPE_BINARY,
                                  reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  uint32_t(bytes.size()));
    }
    case QBson::Boolean:
        return bson_append_bool(into, key, keyLength, node.value.toBool());
    case QBson::DateTime:
        return bson_append_date_time(into, key, keyLength,
                                     node.value.toDateTime().toMSecsSinceEpoch());
    case QBson::Null:
        return bson_append_null(into, key, keyLength);
    case QBson::Int32:
        return bson_append_int32(into, key, keyLength, node.value.toInt());
    case QBson::Int64:
        return bson_append_int64(into, key, keyLength, node.value.toLongLong());
    case QBson::Object:
    case QBson::Array: {
        if (depth + 1 > QBson::MaxDepth)
            return false;
        const bool asArray = node.namedChildren.isEmpty() && !node.indexedChildren.isEmpty();
        bson_t child;
        const bool begun = asArray ? bson_append_array_begin(into, key, keyLength, &child)
                                   : bson_append_document_begin(into, key, keyLength, &child);
        if (!begun)
            return false;
        bool ok = true;
        if (asArray) {
            for (int index : sortedIndexes(node)) {
                ok = appendNode(&child, QByteArray::number(index), *node.indexedChildren.value(index),
                                depth + 1);
                if (!ok)
                    break;
            }
        } else {
            for (auto it = node.namedChildren.cbegin(); ok && it != node.namedChildren.cend(); ++it)
                ok = appendNode(&child, it.key().toUtf8(), *it.value(), depth + 1);
        }
        // Closed even after a failure so that the parent is left consistent.
        const bool ended = asArray ? bson_append_array_end(into, &child)
                                   : bson_append_document_end(into, &child);
        return ok && ended;
    }
    case QBson::Root: {
        // Written in place; still counted as a level so that chains of roots
        // cannot recurse without bound.
        if (depth + 1 > QBson::MaxDepth)
            return false;
        for (auto it = node.namedChildren.cbegin(); it != node.namedChildren.cend(); ++it) {
            if (!appendNode(into, it.key().toUtf8(), *it.value(), depth + 1))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

bool isDecimalIndex(const QString& key, int* index)
{
    if (key.isEmpty())
        return false;
    for (int i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(i == 0 && c == QLatin1Char('-')))
            return false;
    }
    bool ok = false;
    *index = key.toInt(&ok);
    return ok;
}

// Builds the node of one element; nullptr for a type the tree cannot hold.
QBson* nodeFromElement(const bson_iter_t* iter)
{
    switch (bson_iter_type(iter)) {
    case BSON_TYPE_DOUBLE:
        return new QBson(bson_iter_double(iter));
    case BSON_TYPE_UTF8: {
        uint32_t length = 0;
        const char* text = bson_iter_utf8(iter, &length);
        return new QBson(QString::fromUtf8(text, int(length)));
    }
    case BSON_TYPE_BINARY: {
        bson_subtype_t subtype;
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_binary(iter, &subtype, &length, &data);
        return new QBson(QByteArray(reinterpret_cast<const char*>(data), int(length)));
    }
    case BSON_TYPE_BOOL:
        return new QBson(bson_iter_bool(iter));
    case BSON_TYPE_DATE_TIME:
        return new QBson(QDateTime::fromMSecsSinceEpoch(bson_iter_date_time(iter)));
    case BSON_TYPE_NULL: {
        QBson* node = new QBson;
        node->type = QBson::Null;
        node->value = QVariant();
        return node;
    }
    case BSON_TYPE_INT32:
        return new QBson(int(bson_iter_int32(iter)));
    case BSON_TYPE_INT64:
        return new QBson(static_cast<long long>(bson_iter_int64(iter)));
    default:
        return nullptr;
    }
}

void storeChild(QBson& parent, qint32 kind, const QString& key, QBson* child)
{
    int index = 0;
    if (kind == QBson::Array && isDecimalIndex(key, &index))
        replaceChild(parent.indexedChildren, index, child);
    else
        replaceChild(parent.namedChildren, key, child);
}

// One document being read: its iterator, its length and the node it fills.
struct ParseLevel {
    bson_iter_t iter;
    uint32_t length;
    QBson* node;
    qint32 kind;
};

// Starts iterating a document. bson_init_static checks the length prefix and
// the terminator, which libbson's iterator alone does not for sub-documents.
bool beginLevel(ParseLevel& level, const uint8_t* data, uint32_t length)
{
    bson_t document;
    if (!bson_init_static(&document, data, length))
        return false;
    level.length = length;
    return bson_iter_init(&level.iter, &document);
}

// Parses one document into target's named children, without recursion.
// Corrupt or too deeply nested input is refused as a whole; target may then
// hold a partial tree.
bool parseDocument(const char* data, uint32_t length, QBson& target)
{
    // bson_iter_t is over-aligned, so every growth of this vector is an aligned
    // allocation; room for the usual nesting is made once.
    std::vector<ParseLevel> levels;
    levels.reserve(8);
    levels.resize(1);
    if (!beginLevel(levels.back(), reinterpret_cast<const uint8_t*>(data), length))
        return false;
    levels.back().node = &target;
    levels.back().kind = QBson::Object;

    while (!levels.empty()) {
        ParseLevel& level = levels.back();
        if (!bson_iter_next(&level.iter)) {
            // The iterator stops on corrupt data too; only a stop at the
            // terminator is the end of the document.
            if (level.iter.err_off != 0 || level.iter.off + 1 != level.length)
                return false;
            levels.pop_back();
            continue;
        }
        const QString key = QString::fromUtf8(bson_iter_key(&level.iter),
                                              int(bson_iter_key_len(&level.iter)));
        const bson_type_t elementType = bson_iter_type(&level.iter);
        if (elementType == BSON_TYPE_DOCUMENT || elementType == BSON_TYPE_ARRAY) {
            // levels.size() is the nesting of the sub-document entered here.
            if (levels.size() > size_t(QBson::MaxDepth))
                return false;
            uint32_t subLength = 0;
            const uint8_t* subData = nullptr;
            if (elementType == BSON_TYPE_DOCUMENT)
                bson_iter_document(&level.iter, &subLength, &subData);
            else
                bson_iter_array(&level.iter, &subLength, &subData);
            ParseLevel sub;
            if (!subData || !beginLevel(sub, subData, subLength))
                return false;
            sub.kind = elementType == BSON_TYPE_DOCUMENT ? QBson::Object : QBson::Array;
            sub.node = new QBson;
            sub.node->type = sub.kind;
            storeChild(*level.node, level.kind, key, sub.node);
            levels.push_back(sub); // invalidates level
            continue;
        }
        QBson* child = nodeFromElement(&level.iter);
        if (!child) {
            Logger::PrintError("Unsupported BSON type %d", int(elementType));
            continue;
        }
        storeChild(*level.node, level.kind, key, child);
    }
    return true;
}

// Applies the length rules of the stream forms. Returns true when the body
// is to be read; otherwise *result is the answer (an empty frame is no error).
bool bodyFollows(quint32 length, bool* result)
{
    *result = length == 0;
    return length >= 5 && length <= QBson::MaxStreamLength;
}

// Reads the rest of a document whose length prefix is already in hand.
template<typename Read>
bool readBody(QBson& target, quint32 length, const char* prefix, Read read)
{
    QByteArray buffer(int(length), Qt::Uninitialized);
    memcpy(buffer.data(), prefix, 4);
    const qint64 wanted = qint64(length) - 4;
    if (read(buffer.data() + 4, wanted) != wanted)
        return false;
    return target.readFrom(buffer.constData());
}

} // namespace

QBson::QBson()
    : type(Root)
    , value(QString(""))
{
}

QBson::QBson(const char* text)
    : type(String)
    , value(QString::fromUtf8(text))
{
}

QBson::QBson(const QString& text)
    : type(String)
    , value(text)
{
}

QBson::QBson(int number)
    : type(Int32)
    , value(number)
{
}

QBson::QBson(long long number)
    : type(Int64)
    , value(number)
{
}

QBson::QBson(double number)
    : type(Double)
    , value(number)
{
}

QBson::QBson(float number)
    : type(Double)
    , value(number)
{
}

QBson::QBson(bool flag)
    : type(Boolean)
    , value(flag)
{
}

QBson::QBson(const QDateTime& time)
    : type(DateTime)
    , value(time)
{
}

QBson::QBson(const QByteArray& bytes)
    : type(Binary)
    , value(bytes)
{
}

QBson::QBson(const QBson& other)
    : type(other.type)
    , value(other.type == Root ? QVariant() : other.value)
{
    copyChildren(other, *this);
}

QBson::~QBson()
{
    destroyChildren(*this);
}

QBson* QBson::clone() const
{
    return new QBson(*this);
}

QBson& QBson::operator[](const QString& key)
{
    auto it = namedChildren.find(key);
    if (it == namedChildren.end()) {
        QBson* child = new QBson;
        child->type = Object;
        it = namedChildren.insert(key, child);
    }
    return *it.value();
}

QBson& QBson::operator[](const char* key)
{
    return (*this)[QString::fromUtf8(key)];
}

QBson& QBson::operator[](int index)
{
    auto it = indexedChildren.find(index);
    if (it == indexedChildren.end()) {
        QBson* child = new QBson;
        child->type = Object;
        it = indexedChildren.insert(index, child);
    }
    return *it.value();
}

QBson& QBson::operator=(const char* text)
{
    type = String;
    value = QString::fromUtf8(text);
    return *this;
}

QBson& QBson::operator=(const QString& text)
{
    type = String;
    value = text;
    return *this;
}

QBson& QBson::operator=(int number)
{
    type = Int32;
    value = number;
    return *this;
}

QBson& QBson::operator=(long long number)
{
    type = Int64;
    value = number;
    return *this;
}

QBson& QBson::operator=(double number)
{
    type = Double;
    value = number;
    return *this;
}

QBson& QBson::operator=(float number)
{
    type = Double;
    value = number;
    return *this;
}

QBson& QBson::operator=(bool flag)
{
    type = Boolean;
    value = flag;
    return *this;
}

QBson& QBson::operator=(const QDateTime& time)
{
    type = DateTime;
    value = time;
    return *this;
}

QBson& QBson::operator=(const QByteArray& bytes)
{
    type = Binary;
    value = bytes;
    return *this;
}

QBson& QBson::operator=(const QVariant& variant)
{
    switch (variant.userType()) {
    case QMetaType::Bool:
        type = Boolean;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        type = Int32;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        type = Int64;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        type = Double;
        break;
    case QMetaType::QString:
        type = String;
        break;
    case QMetaType::QByteArray:
        type = Binary;
        break;
    case QMetaType::QDateTime:
        type = DateTime;
        break;
    default:
        type = Root;
        Logger::PrintError("Invalid QBson conversion!");
        break;
    }
    value = variant;
    return *this;
}

QBson& QBson::operator=(const QBson& other)
{
    // Everything is taken from other before this tree changes: other may be
    // this node, a descendant that is about to be replaced, or an ancestor.
    const qint32 otherType = other.type;
    const QVariant otherValue = other.value;
    QBson snapshot(other);

    if (type == Root || otherType != Root) {
        type = otherType;
        value = otherValue;
    } else {
        type = Object;
    }
    moveChildren(snapshot, *this);
    return *this;
}

bool QBson::contains(const QString& key) const
{
    return namedChildren.contains(key);
}

bool QBson::contains(int index) const
{
    return indexedChildren.contains(index);
}

QStringList QBson::keys() const
{
    return namedChildren.keys();
}

int QBson::length() const
{
    return indexedChildren.size();
}

QBson& QBson::first()
{
    return namedChildren.isEmpty() ? *this : *namedChildren.begin().value();
}

QString QBson::firstName() const
{
    return namedChildren.isEmpty() ? QString() : namedChildren.cbegin().key();
}

void QBson::clear()
{
    destroyChildren(*this);
}

void QBson::merge(const QBson& other)
{
    QBson snapshot(other);
    mergeFrom(*this, snapshot, false);
}

void QBson::append(const QBson& other)
{
    QBson snapshot(other);
    mergeFrom(*this, snapshot, true);
}

QByteArray QBson::toBson() const
{
    bson_t document;
    bson_init(&document);
    bool ok = true;
    if (type == Root) {
        for (auto it = namedChildren.cbegin(); ok && it != namedChildren.cend(); ++it)
            ok = appendNode(&document, it.key().toUtf8(), *it.value(), 0);
    } else {
        ok = appendNode(&document, QByteArray(), *this, 0);
    }
    QByteArray bytes;
    if (ok)
        bytes = QByteArray(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

int QBson::writeTo(QDataStream& stream) const
{
    const QByteArray bytes = toBson();
    if (bytes.isEmpty())
        return 0;
    return stream.writeRawData(bytes.constData(), bytes.size());
}

bool QBson::readFrom(QDataStream& stream)
{
    char prefix[4];
    if (stream.readRawData(prefix, 4) != 4)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(prefix);
    bool result = false;
    if (!bodyFollows(length, &result))
        return result;
    return readBody(*this, length, prefix, [&stream](char* data, qint64 size) {
        return qint64(stream.readRawData(data, int(size)));
    });
}

bool QBson::readFrom(QIODevice* device)
{
    if (!device)
        return false;
    char prefix[4];
    if (device->read(prefix, 4) != 4)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(prefix);
    bool result = false;
    if (!bodyFollows(length, &result))
        return result;
    return readBody(*this, length, prefix, [device](char* data, qint64 size) {
        return device->read(data, size);
    });
}

bool QBson::readFrom(const char* data)
{
    if (!data)
        return false;
    const qint32 length = qFromLittleEndian<qint32>(data);
    if (length < 5)
        return false;
    // Parsed aside so that a refused document adds nothing.
    QBson parsed;
    if (!parseDocument(data, uint32_t(length), parsed))
        return false;
    moveChildren(parsed, *this);
    return true;
}

QString QBson::toString(int depth) const
{
    // Beyond MaxDepth levels below the starting node the rest of a subtree
    // is elided, which bounds both the recursion and the text.
    struct Dumper {
        int top;
        QString dump(const QBson& node, int depth) const
        {
            const QString indent = QStringLiteral("  ").repeated(depth);
            QString text;
            if (!node.namedChildren.isEmpty() || !node.indexedChildren.isEmpty()) {
                if (depth - top >= QBson::MaxDepth)
                    return QStringLiteral("...");
            }
            if (!node.namedChildren.isEmpty()) {
                for (auto it = node.namedChildren.cbegin(); it != node.namedChildren.cend(); ++it)
                    text += QStringLiteral("\n ") + indent + it.key() + QStringLiteral(": ")
                            + dump(*it.value(), depth + 1);
            } else if (!node.indexedChildren.isEmpty()) {
                for (int index : sortedIndexes(node))
                    text += QStringLiteral("\n") + indent + QStringLiteral(" [") + QString::number(index)
                            + QStringLiteral("]") + dump(*node.indexedChildren.value(index), depth + 1);
            } else if (node.type == QBson::String) {
                text = QStringLiteral("\"") + node.value.toString() + QStringLiteral("\"");
            } else {
                text = node.value.toString();
            }
            return text;
        }
    };
    return Dumper{depth}.dump(*this, depth);
}
