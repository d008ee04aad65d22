#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class QDataStream;
class QIODevice;

/// A node of a BSON value tree. A node owns all of its children.
class QBson
{
public:
    /// Type codes: BSON element type numbers, plus 6 for a root node.
    enum Type : qint32 {
        Double = 1,
        String = 2,
        Object = 3,
        Array = 4,
        Binary = 5,
        Root = 6,
        Boolean = 8,
        DateTime = 9,
        Null = 10,
        Int32 = 16,
        Int64 = 18
    };

    /// Deepest nesting of sub-documents and arrays that is read or written.
    static constexpr int MaxDepth = 64;
    /// Largest document accepted by the stream and device forms of readFrom.
    static constexpr quint32 MaxStreamLength = 0x400000;

    QBson();
    QBson(const char* text);
    QBson(const QString& text);
    QBson(int number);
    QBson(long long number);
    QBson(double number);
    QBson(float number);
    QBson(bool flag);
    QBson(const QDateTime& time);
    QBson(const QByteArray& bytes);
    QBson(const QBson& other);
    ~QBson();

    /// Deep copy on the heap, owned by the caller.
    QBson* clone() const;

    /// The child under key or index, created as an empty object when missing.
    QBson& operator[](const QString& key);
    QBson& operator[](const char* key);
    QBson& operator[](int index);

    QBson& operator=(const char* text);
    QBson& operator=(const QString& text);
    QBson& operator=(int number);
    QBson& operator=(long long number);
    QBson& operator=(double number);
    QBson& operator=(float number);
    QBson& operator=(bool flag);
    QBson& operator=(const QDateTime& time);
    QBson& operator=(const QByteArray& bytes);
    QBson& operator=(const QVariant& variant);
    /// Takes other's type and value and deep copies of its children; children
    /// other lacks are kept. other may be this node or one of its relatives.
    QBson& operator=(const QBson& other);

    bool contains(const QString& key) const;
    bool contains(int index) const;
    QStringList keys() const;
    int length() const;
    /// The first named child in hash order, or this node when it has none.
    QBson& first();
    QString firstName() const;

    void clear();
    /// Updates only keys and indexes both trees have.
    void merge(const QBson& other);
    /// Like merge, and adds copies of the children only other has.
    void append(const QBson& other);

    /// One finished BSON document, or empty when it cannot be built.
    QByteArray toBson() const;
    int writeTo(QDataStream& stream) const;
    bool readFrom(QDataStream& stream);
    bool readFrom(QIODevice* device);
    /// data holds one whole document, starting with its length.
    bool readFrom(const char* data);

    QString toString(int depth = 0) const;

    qint32 type;
    QVariant value;
    QHash<QString, QBson*> namedChildren;
    QHash<int, QBson*> indexedChildren;
};
