#pragma once

#include "QBson.h"

#include <QByteArray>
#include <QDataStream>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

namespace FuzzTargets {

// Everything a reader of a parsed tree may do with it. A tree the parser built must
// serialise into a document that parses again.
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
}

/// One input as a BSON document, read as a message is (length-prefixed from a stream)
/// and as a metadata block is (a buffer that holds the whole document). Returns
/// whether either read accepted it.
inline bool runQBson(const QByteArray& input)
{
    QBson streamed;
    QDataStream stream(input);
    const bool streamRead = streamed.readFrom(stream);
    exerciseTree(streamed);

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
