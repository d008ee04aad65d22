#pragma once

#include "Logger.h"
#include "QBson.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

namespace FuzzTargets {

// Whether written, the parsed node would read back as the node read back. A sub-document
// or array is written as a sub-document when it has named members (its indexed ones are
// then dropped) and as an array when it has only indexed ones.
inline bool sameAsWritten(const QBson& parsed, const QBson& reread, QString* path)
{
    const bool container = parsed.type == QBson::Object || parsed.type == QBson::Array;
    if (container || parsed.type == QBson::Root) {
        qint32 expected = parsed.type;
        if (container)
            expected = !parsed.namedChildren.isEmpty() || parsed.indexedChildren.isEmpty() ? QBson::Object
                                                                                            : QBson::Array;
        if (reread.type != expected)
            return false;
        const bool named = !parsed.namedChildren.isEmpty() || parsed.type == QBson::Root;
        if (named) {
            if (!reread.indexedChildren.isEmpty() || reread.namedChildren.size() != parsed.namedChildren.size())
                return false;
            for (auto it = parsed.namedChildren.cbegin(); it != parsed.namedChildren.cend(); ++it) {
                const QBson* other = reread.namedChildren.value(it.key(), nullptr);
                if (!other || !sameAsWritten(*it.value(), *other, path)) {
                    path->prepend(QLatin1Char('.') + it.key());
                    return false;
                }
            }
            return true;
        }
        if (!reread.namedChildren.isEmpty() || reread.indexedChildren.size() != parsed.indexedChildren.size())
            return false;
        for (auto it = parsed.indexedChildren.cbegin(); it != parsed.indexedChildren.cend(); ++it) {
            const QBson* other = reread.indexedChildren.value(it.key(), nullptr);
            if (!other || !sameAsWritten(*it.value(), *other, path)) {
                path->prepend(QStringLiteral("[%1]").arg(it.key()));
                return false;
            }
        }
        return true;
    }
    if (reread.type != parsed.type || !reread.namedChildren.isEmpty() || !reread.indexedChildren.isEmpty())
        return false;
    switch (parsed.type) {
    case QBson::Double: {
        const double a = parsed.value.toDouble();
        const double b = reread.value.toDouble();
        return a == b || (a != a && b != b);
    }
    case QBson::DateTime:
        return parsed.value.toDateTime().toMSecsSinceEpoch() == reread.value.toDateTime().toMSecsSinceEpoch();
    case QBson::Null:
        return !reread.value.isValid();
    default:
        return parsed.value == reread.value;
    }
}

// Everything a reader of a parsed tree may do with it. A tree the parser built must
// serialise into a document that reads back as the same tree.
inline void exerciseTree(const QBson& tree)
{
    tree.toString();
    QBson copy(tree);
    copy.keys();
    copy.length();
    copy.first().firstName();
    copy.merge(tree);
    copy.append(tree);
    QBson* clone = tree.clone();
    *clone = copy;
    delete clone;

    const QByteArray bytes = tree.toBson();
    if (bytes.isEmpty())
        return;
    QBson again;
    if (!again.readFrom(bytes.constData())) {
        fprintf(stderr, "a parsed tree was written as a document that does not parse\n");
        abort();
    }
    QString path;
    if (!sameAsWritten(tree, again, &path)) {
        fprintf(stderr, "a parsed tree does not read back the same at %s\n", qPrintable(path));
        abort();
    }
}

/// One input as a BSON document, read as a message is (length-prefixed from a stream
/// or a device) and as a metadata block is (a buffer that holds the whole document). Returns
/// whether either read accepted it. With print, the tree is also dumped to standard
/// output, as the server's version reply is.
inline bool runQBson(const QByteArray& input, bool print = false)
{
    QBson streamed;
    QDataStream stream(input);
    const bool streamRead = streamed.readFrom(stream);
    exerciseTree(streamed);
    if (print)
        Logger::PrintBson(streamed);

    // A device holding two documents in a row, as a message stream does.
    QByteArray twice = input + input;
    QBuffer buffer(&twice);
    buffer.open(QIODevice::ReadOnly);
    QBson first;
    if (first.readFrom(&buffer)) {
        QBson second;
        second.readFrom(&buffer);
        exerciseTree(second);
    }

    bool bufferRead = false;
    if (input.size() >= 4) {
        // The buffer form trusts the length; its callers check it against the buffer.
        const qint32 length = qFromLittleEndian<qint32>(input.constData());
        if (length >= 5 && length <= input.size()) {
            QBson buffered;
            bufferRead = buffered.readFrom(input.constData());
            exerciseTree(buffered);
        }
    }
    return streamRead || bufferRead;
}

} // namespace FuzzTargets
