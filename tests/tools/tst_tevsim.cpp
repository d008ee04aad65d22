// tevsim against a raw client of this test's own: the frames are built and read here with
// OpenSSL's EVP (its own PKCS#7 padding) and libbson, independently of tevsim's code.

#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "QBson.h"
#include "QtMessageGuard.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <bson/bson.h>
#include <openssl/evp.h>

#include <memory>

namespace {

// Key and initialisation vector are 16 bytes each, as AES-128 in CBC mode needs. startServer()
// hands the same bytes to the server as hex, so a change here reaches both sides.
const QByteArray cipherKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
const QByteArray cipherIv = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
// Must stay four characters long: hello() checks that length in each reply, also when the server
// is told to answer with a wrong id.
const QString serverId = QStringLiteral("qtev");
// initTestCase() writes this to the key file with a line break after it, while hello() sends it
// without one.
const QByteArray shareKey = "share-key-for-tests";

// An owned BSON document.
struct Doc
{
    // Open to callers, which append arrays to it directly and read its length to see whether
    // anything was added.
    bson_t b;
    Doc() { bson_init(&b); }
    ~Doc() { bson_destroy(&b); }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    // The setters return the document so that calls can be chained. A null QString still yields a
    // non-null pointer here, so the member becomes an empty string and not a BSON null; the empty
    // upload name and the empty vehicle filter rely on that.
    Doc& str(const char* key, const QString& value)
    {
        const QByteArray text = value.toUtf8();
        bson_append_utf8(&b, key, -1, text.constData(), text.size());
        return *this;
    }
    // The integer width is part of the message: a "len" sent through i64() instead of i32() is one
    // of the malformed frames below.
    Doc& i32(const char* key, qint32 value) { bson_append_int32(&b, key, -1, value); return *this; }
    Doc& i64(const char* key, qint64 value) { bson_append_int64(&b, key, -1, value); return *this; }
    Doc& flag(const char* key, bool value) { bson_append_bool(&b, key, -1, value); return *this; }
    // BSON dates are milliseconds since the epoch in UTC. The tests build their times in local
    // time, and the conversion happens here.
    Doc& date(const char* key, const QDateTime& value)
    {
        bson_append_date_time(&b, key, -1, value.toMSecsSinceEpoch());
        return *this;
    }
    // Copies the bytes of value as they are now, so value must be complete before the call and may
    // be destroyed after it. Members added to it later do not appear in this document.
    Doc& doc(const char* key, const Doc& value) { bson_append_document(&b, key, -1, &value.b); return *this; }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(bson_get_data(&b)), int(b.len)); }
};

// Wraps body in a document with a single member whose key is the message name. With a body of one
// int32 "token" (16 bytes) and the name GetDvrNames, the result is 4 length bytes, 1 type byte, 12
// for the name and its terminator, 16 for the body and 1 end byte: 34 bytes.
QByteArray envelope(const char* name, const Doc& body)
{
    Doc outer;
    outer.doc(name, body);
    return outer.bytes();
}

// Runs AES-128-CBC over the whole input, starting from the same initialisation vector for each
// call, so every frame stands alone. With padding off, the input must be a multiple of 16 bytes. A
// failure, such as bad padding on decryption, gives an empty array.
QByteArray cbc(bool encrypt, bool padding, const QByteArray& in)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(cipherKey.constData()),
                      reinterpret_cast<const unsigned char*>(cipherIv.constData()), encrypt ? 1 : 0);
    // Has to follow the init call, which sets the context up with padding on.
    EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
    // Padding adds at most one block of 16 bytes, so the output always fits.
    QByteArray out(in.size() + 32, '\0');
    int written = 0;
    int tail = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    // The final step writes behind what the update step produced, and runs only if that step
    // succeeded; the two counts together are the length of the result.
    const bool ok = EVP_CipherUpdate(context, target, &written, reinterpret_cast<const unsigned char*>(in.constData()),
                                     in.size()) == 1
        && EVP_CipherFinal_ex(context, target + written, &tail) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return QByteArray();
    out.truncate(written + tail);
    return out;
}

// The four-byte little-endian length that starts every frame: 20 becomes 14 00 00 00 and -32
// becomes e0 ff ff ff in hex.
QByteArray word(qint32 n)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(n, reinterpret_cast<uchar*>(bytes.data()));
    return bytes;
}

// Encrypted frame of any plaintext (EVP pads it).
QByteArray frameOf(const QByteArray& plain)
{
    // Padding is added even to a full block, so 34 bytes of plaintext become 48 and 48 would
    // become 64. The length word counts the encrypted bytes only, neither itself nor a payload
    // that follows.
    const QByteArray cipherText = cbc(true, true, plain);
    return word(cipherText.size()) + cipherText;
}

// A document nested depth levels deep: {"a": {"a": ... {}}}. Each level adds 8 bytes.
QByteArray nestedDocument(int depth)
{
    QByteArray bytes;
    // Writes the headers from the outermost level inwards. For depth 2 the lengths are 21 and 13,
    // around an empty document of 5 bytes. The literal is split because the letter a would
    // otherwise be read as a further hex digit of the escape; the count of 3 takes in the
    // literal's own null byte, which ends the key.
    for (int level = depth; level >= 1; --level)
        bytes += word(5 + 8 * level) + QByteArray("\x03" "a", 3);
    // The innermost empty document comes next, then one end byte for each level opened above.
    // Depth 0 leaves just the empty document.
    bytes += QByteArray("\x05\0\0\0\0", 5) + QByteArray(depth, '\0');
    return bytes;
}

// One received message, or through member() a document nested in one. Each lookup parses body
// afresh and covers its top level only. A missing member gives a fallback value instead of an
// error, and a Reply that was never filled has an empty name and answers each lookup with the
// fallback.
struct Reply
{
    QString name;
    QByteArray body;
    QByteArray payload;

    // Leaves the iterator pointing into body, not into the local document, so it stays usable
    // after the return but only while this Reply lives and its body is unchanged. An empty body is
    // too short to be BSON and gives false.
    bool find(const char* key, bson_iter_t* it) const
    {
        bson_t document;
        return bson_init_static(&document, reinterpret_cast<const uint8_t*>(body.constData()), size_t(body.size()))
            && bson_iter_init_find(it, &document, key);
    }
    // The end-of-document type, 0, stands for a missing member; no stored member has it, so
    // comparing with an expected type also checks presence.
    bson_type_t type(const char* key) const
    {
        bson_iter_t it;
        return find(key, &it) ? bson_iter_type(&it) : BSON_TYPE_EOD;
    }
    // Accepts both integer widths, so a test that cares about the width checks type() as well. The
    // fallback -999 differs from the -1 that the server sends as the length of a file that is not
    // open.
    qint64 integer(const char* key) const
    {
        bson_iter_t it;
        if (!find(key, &it))
            return -999;
        return BSON_ITER_HOLDS_INT32(&it) ? bson_iter_int32(&it) : bson_iter_int64(&it);
    }
    // A missing member or one of another type reads as false. Where false is the expected answer,
    // type() tells a real false from an absent one, as in hello().
    bool flag(const char* key) const
    {
        bson_iter_t it;
        return find(key, &it) && BSON_ITER_HOLDS_BOOL(&it) && bson_iter_bool(&it);
    }
    QString text(const char* key) const
    {
        bson_iter_t it;
        if (!find(key, &it) || !BSON_ITER_HOLDS_UTF8(&it))
            return QString();
        uint32_t length = 0;
        const char* value = bson_iter_utf8(&it, &length);
        return QString::fromUtf8(value, int(length));
    }
    // Copies the nested document into a Reply of its own, which therefore does not depend on this
    // one. The name stays empty, and so does the body when the member is missing or not a
    // document.
    Reply member(const char* key) const
    {
        Reply sub;
        bson_iter_t it;
        if (find(key, &it) && BSON_ITER_HOLDS_DOCUMENT(&it)) {
            uint32_t length = 0;
            const uint8_t* data = nullptr;
            bson_iter_document(&it, &length, &data);
            sub.body = QByteArray(reinterpret_cast<const char*>(data), int(length));
        }
        return sub;
    }
};

// A blocking client for one connection. Received bytes gather in m_buffer, and take() cuts whole
// messages off its front, so it does not matter how the stream was split on the way. The waits are
// done by the socket itself and need no running event loop.
class RawClient
{
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(20000);
    }

    // Sends bytes exactly as given, which lets tests send broken frames or several requests in one
    // write.
    void sendRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // A payload goes out unencrypted right behind the frame, and its size must be in the body as
    // "len". That member is added to the caller's document, so a document sent with a payload
    // cannot be sent again: it would then hold "len" twice.
    void send(const char* name, Doc& body, const QByteArray& payload = QByteArray())
    {
        if (!payload.isEmpty())
            body.i32("len", payload.size());
        sendRaw(frameOf(envelope(name, body)) + payload);
    }

    /// The next message, keep-alives skipped; false on a time-out, a closed link or a bad frame.
    bool next(Reply* reply, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // One read can bring several messages, so the buffer is tried before waiting for the
            // socket.
            if (take(reply))
                return true;
            if (m_broken)
                return false;
            // The limit covers the whole wait, not each read: a message that trickles in byte by
            // byte gets no extra time.
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0 || m_socket.state() != QAbstractSocket::ConnectedState || !m_socket.waitForReadyRead(left)) {
                // A peer may send its last message and close at once, so whatever the socket still
                // holds is read and tried before giving up.
                m_buffer.append(m_socket.readAll());
                if (take(reply))
                    return true;
                return false;
            }
            m_buffer.append(m_socket.readAll());
        }
    }

    // Tells an unreadable frame from a closed link or a time-out, since next() returns false for
    // all three. Once set, it stays set for this client.
    bool broken() const { return m_broken; }

    // Throws away whatever still arrives until the peer closes, so no reply can be read
    // afterwards. Waiting in slices of at most 200 ms keeps the overall limit in force even when
    // data keeps coming.
    bool waitClosed(int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
            m_socket.waitForReadyRead(200);
            m_socket.readAll();
        }
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }

    // Returns the next message that arrives, whichever request it answers; nothing is matched by
    // name or token. When none comes, the Reply is empty, and the caller's check of its name
    // fails.
    Reply call(const char* name, Doc& body, const QByteArray& payload = QByteArray())
    {
        send(name, body, payload);
        Reply reply;
        next(&reply);
        return reply;
    }

    // Greets with token 1. Most requests are served only after a greeting with the right key, so
    // tests call this first and check "auth" in the reply.
    Reply hello(bool sync = false, const QByteArray& key = shareKey)
    {
        Doc body;
        body.i32("token", 1).flag("sync", sync).str("auth", QString::fromUtf8(key));
        return call("Hello", body);
    }

private:
    // Cuts one message off the front of m_buffer: a length word, that many encrypted bytes, then
    // an optional clear payload. If any part has yet to arrive, it returns false and leaves the
    // message in place, so the next call starts again at the same length word.
    bool take(Reply* reply)
    {
        for (;;) {
            if (m_buffer.size() < 4)
                return false;
            const qint32 n = qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(m_buffer.constData()));
            // A zero length is a keep-alive with nothing behind it. It is dropped, and the loop
            // looks at the next length word.
            if (n == 0) {
                m_buffer.remove(0, 4);
                continue;
            }
            // Checked before waiting for the body, because a wrong length would otherwise mean
            // waiting for bytes that may never come. CBC output is always whole blocks of 16
            // bytes, and 0x400000 is 4194304 bytes.
            if (n < 0 || n % 16 != 0 || n > 0x400000) {
                m_broken = true;
                return false;
            }
            if (m_buffer.size() < 4 + n)
                return false;
            const QByteArray plain = cbc(false, true, m_buffer.mid(4, n));
            bson_t envelopeDoc;
            bson_iter_t it;
            // An empty result means that decryption failed. The first member of the envelope has
            // to be a document: its key is the message name and its value the body.
            if (plain.isEmpty()
                || !bson_init_static(&envelopeDoc, reinterpret_cast<const uint8_t*>(plain.constData()), size_t(plain.size()))
                || !bson_iter_init(&it, &envelopeDoc) || !bson_iter_next(&it) || !BSON_ITER_HOLDS_DOCUMENT(&it)) {
                m_broken = true;
                return false;
            }
            Reply candidate;
            candidate.name = QString::fromUtf8(bson_iter_key(&it));
            uint32_t length = 0;
            const uint8_t* data = nullptr;
            bson_iter_document(&it, &length, &data);
            candidate.body = QByteArray(reinterpret_cast<const char*>(data), int(length));
            // Only an int32 "len" announces a payload; with any other type, or none, the message
            // ends with its frame.
            const qint64 payload = candidate.type("len") == BSON_TYPE_INT32 ? candidate.integer("len") : 0;
            // With 48 encrypted bytes and a "len" of 100, the message is complete at 152 bytes.
            // Until then nothing is removed, and the frame is decrypted again on the next try.
            if (m_buffer.size() < 4 + n + payload)
                return false;
            candidate.payload = m_buffer.mid(4 + n, int(payload));
            // Frame and payload leave together, so the buffer starts with a length word again. The
            // caller's reply is written only now, and a failed call leaves it as it was.
            m_buffer.remove(0, int(4 + n + payload));
            *reply = candidate;
            return true;
        }
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_broken = false;
};

// One running tevsim with its own log and upload folder. startServer() fills it in, and as a local
// variable of the test it also ends the process when a failed check returns early.
struct Server
{
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    QString logPath;
    QString uploadFolder;

    ~Server()
    {
        if (process && process->state() != QProcess::NotRunning) {
            // Waiting after the kill matters: a QProcess destroyed while its process still runs
            // prints a warning, which the guard would collect and cleanup() would turn into a
            // failure.
            process->kill();
            process->waitForFinished(20000);
        }
    }
    // Reads the file anew on each call, so tests can poll it while the server writes. A file that
    // does not exist yet reads as empty.
    QString log() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// Sends the request and gathers the sequence of one start message, one message per file and one
// end message. The list comes back empty for a search without matches, and also when the sequence
// breaks off or its length differs from the announced count.
QList<Reply> fileList(RawClient& client, Doc& body)
{
    QList<Reply> files;
    client.send("GetFileList", body);
    Reply reply;
    if (!client.next(&reply) || reply.name != QLatin1String("FileListStart"))
        return files;
    const qint64 count = reply.integer("count");
    while (client.next(&reply) && reply.name == QLatin1String("FileListFile"))
        files.append(reply.member("file"));
    // If next() fails in the loop, reply still holds the last message received, which is not the
    // end message, so a cut-off list is dropped as well.
    if (reply.name != QLatin1String("FileListEnd") || files.size() != count)
        files.clear();
    return files;
}

} // namespace

// The recordings are generated once in initTestCase() and shared, while each test or data row
// starts a server of its own. Classifications, schedules and uploads made in one therefore do not
// show in the next.
class TestTevsim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void hello_data();
    void hello();
    void fileListPagesAndFilters_data();
    void fileListPagesAndFilters();
    void requestsAndReplies_data();
    void requestsAndReplies();
    void reportRowsFromRecordings_data();
    void reportRowsFromRecordings();
    void scheduledDownloadsAddPageRemove();
    void remoteReadMatchesFile();
    void uploadLandsInUploadFolder();
    void refusedOpenPaths_data();
    void refusedOpenPaths();
    void refusedUploadNames_data();
    void refusedUploadNames();
    void malformedFrameClosesConnection_data();
    void malformedFrameClosesConnection();
    void faultSwitches_data();
    void faultSwitches();
    void silentServerSendsNothing();

private:
    bool makeRecording(const QString& folder, const QStringList& options, QString* path);
    void startServer(Server* server, const QStringList& faults = QStringList());

    QTemporaryDir m_dir;
    QString m_recordings;
    QStringList m_paths;   // of the served recordings, in start-time order
    // A recording kept outside the served folder, so the server does not know it until it is
    // uploaded and the listings hold three files.
    QString m_uploadSource;
};

// Runs the generator and takes the path of the new file from its standard output. The options
// follow the defaults for duration and size, and one recording repeats both with larger values;
// the folder comes last. Returns false if the generator fails or the file is not there.
bool TestTevsim::makeRecording(const QString& folder, const QStringList& options, QString* path)
{
    QProcess nvrgen;
    nvrgen.start(QStringLiteral(NVRGEN_BINARY),
                 QStringList{QStringLiteral("--duration"), QStringLiteral("1"), QStringLiteral("--size"),
                             QStringLiteral("160x96")} + options + QStringList{folder});
    if (!nvrgen.waitForFinished(120000) || nvrgen.exitCode() != 0)
        return false;
    *path = QString::fromUtf8(nvrgen.readAllStandardOutput()).trimmed();
    return QFileInfo::exists(*path);
}

void TestTevsim::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    m_recordings = m_dir.filePath(QStringLiteral("recordings"));
    QVERIFY(QDir().mkpath(m_recordings));
    // Data rows refer to these by position: 0 is BUS-1 on 6 May at 10:00, 1 is BUS-2 on 6 May at
    // 11:00, and 2 is BUS-1 on 7 May at 09:00. Another entry, or another order, changes the
    // expected indexes, the event counts and the totals further down.
    const QList<QStringList> recordings{
        {QStringLiteral("--vehicle"), QStringLiteral("BUS-1"), QStringLiteral("--start"), QStringLiteral("2024-05-06T10:00:00"),
         QStringLiteral("--alarm"), QStringLiteral("9:0:1:2")},
        {QStringLiteral("--vehicle"), QStringLiteral("BUS-2"), QStringLiteral("--start"), QStringLiteral("2024-05-06T11:00:00"),
         QStringLiteral("--duration"), QStringLiteral("3"), QStringLiteral("--size"), QStringLiteral("320x192"),
         QStringLiteral("--driver"), QStringLiteral("K. Osei")},
        {QStringLiteral("--vehicle"), QStringLiteral("BUS-1"), QStringLiteral("--start"), QStringLiteral("2024-05-07T09:00:00"),
         QStringLiteral("--event-flags"), QStringLiteral("2"), QStringLiteral("--alarm"), QStringLiteral("13:0:1:95"),
         QStringLiteral("--alarm"), QStringLiteral("13:0:1:101"), QStringLiteral("--alarm"), QStringLiteral("6:0:1:1")},
    };
    for (const QStringList& options : recordings) {
        QString path;
        QVERIFY(makeRecording(m_recordings, options, &path));
        m_paths.append(path);
    }
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(makeRecording(elsewhere, {QStringLiteral("--vehicle"), QStringLiteral("BUS-9"), QStringLiteral("--start"),
                                      QStringLiteral("2024-05-08T08:00:00")}, &m_uploadSource));
    QFile key(m_dir.filePath(QStringLiteral("share.key")));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write(shareKey + '\n');
}

// Runs after each test function and each data row, so a stray warning fails the row that caused
// it.
void TestTevsim::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

// A failed check in here returns from this helper only, and the test goes on. The port is then
// still 0, so the test's own check of connectTo() stops it.
void TestTevsim::startServer(Server* server, const QStringList& faults)
{
    // Numbers the log and the upload folder, so that lines or files left by an earlier server
    // cannot satisfy a later test.
    static int run = 0;
    ++run;
    server->logPath = m_dir.filePath(QStringLiteral("requests-%1.log").arg(run));
    server->uploadFolder = m_dir.filePath(QStringLiteral("uploads-%1").arg(run));
    QStringList arguments{QStringLiteral("--folder"), m_recordings,
                          QStringLiteral("--key"), QString::fromLatin1(cipherKey.toHex()),
                          QStringLiteral("--iv"), QString::fromLatin1(cipherIv.toHex()),
                          QStringLiteral("--id"), serverId,
                          QStringLiteral("--share-key-file"), m_dir.filePath(QStringLiteral("share.key")),
                          QStringLiteral("--upload-folder"), server->uploadFolder,
                          QStringLiteral("--log"), server->logPath};
    for (const QString& fault : faults)
        arguments << QStringLiteral("--fault") << fault;
    server->process.reset(new QProcess);
    // Standard output stays readable here because the port is announced on it; only the error
    // output goes to the console of the test.
    server->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->process->start(QStringLiteral(TEVSIM_BINARY), arguments);
    QVERIFY(server->process->waitForStarted(20000));
    QByteArray out;
    const QByteArray prefix = "tevsim listening on 127.0.0.1:";
    // The macro evaluates its condition repeatedly, and each pass appends what has arrived since,
    // so the line may come in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((out += server->process->readAllStandardOutput()).contains('\n'), 60000);
    QVERIFY2(out.startsWith(prefix), out.constData());
    // Text that is not a number, or an empty rest, converts to 0, which the next check refuses.
    server->port = quint16(out.mid(prefix.size()).trimmed().toUInt());
    QVERIFY(server->port != 0);
}

void TestTevsim::hello_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("sameId");
    QTest::addColumn<bool>("auth");

    // Id and authorisation vary separately: a wrong key changes only "auth", and the wrong-id
    // switch changes only "id".
    QTest::newRow("right identity") << QString() << shareKey << true << true;
    QTest::newRow("wrong share key") << QString() << QByteArray("not-the-key") << true << false;
    QTest::newRow("fault wrong-id") << QStringLiteral("wrong-id") << shareKey << false << true;
    QTest::newRow("fault auth-false") << QStringLiteral("auth-false") << shareKey << true << false;
}

void TestTevsim::hello()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, key);
    QFETCH(bool, sameId);
    QFETCH(bool, auth);

    Server server;
    startServer(&server, fault.isEmpty() ? QStringList() : QStringList{fault});
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    const Reply reply = client.hello(false, key);
    QCOMPARE(reply.name, QStringLiteral("HelloResponse"));
    QCOMPARE(reply.type("id"), BSON_TYPE_UTF8);
    QCOMPARE(reply.type("auth"), BSON_TYPE_BOOL);
    QCOMPARE(reply.text("id") == serverId, sameId);
    // A wrong id still has the normal length, so a client cannot notice it by its size.
    QCOMPARE(reply.text("id").size(), 4);
    QCOMPARE(reply.flag("auth"), auth);

    // Unless greeted with the key, nothing is served: the hello sent after the request is
    // answered first.
    Doc names;
    names.i32("token", 2);
    client.send("GetDvrNames", names);
    // call() returns whichever message arrives first. An authorised client gets the answer to the
    // request before it; otherwise that request stays unanswered and the second greeting's reply
    // comes first. This shows the silence without waiting for a time-out.
    const Reply next = client.hello(false, key);
    QCOMPARE(next.name, auth ? QStringLiteral("DvrNames") : QStringLiteral("HelloResponse"));
    // The request is logged in both cases, answered or not. Another process writes the log, so it
    // is polled.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(QStringLiteral(" GetDvrNames 2")), 20000);
}

// A value of -1 or an empty string means that the member is left out of the request. The expected
// numbers are positions in m_paths, in the order in which the files should arrive.
void TestTevsim::fileListPagesAndFilters_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<int>("firstResult");
    QTest::addColumn<int>("rowsPerPage");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("all") << QString() << -1 << -1 << QString() << QList<int>{0, 1, 2};
    QTest::newRow("first page of two") << QString() << 0 << 2 << QString() << QList<int>{0, 1};
    // firstResult is the offset of a row, not the number of a page: with two rows per page, the
    // second page starts at 2 and holds the one row left.
    QTest::newRow("second page of two") << QString() << 2 << 2 << QString() << QList<int>{2};
    QTest::newRow("past the end") << QString() << 5 << 2 << QString() << QList<int>{};
    QTest::newRow("vehicle") << QStringLiteral("BUS-1") << -1 << -1 << QString() << QList<int>{0, 2};
    QTest::newRow("day window") << QString() << -1 << -1 << QStringLiteral("2024-05-06") << QList<int>{0, 1};
    QTest::newRow("vehicle and day") << QStringLiteral("BUS-1") << -1 << -1 << QStringLiteral("2024-05-07")
                                     << QList<int>{2};
}

void TestTevsim::fileListPagesAndFilters()
{
    QFETCH(QString, vehicle);
    QFETCH(int, firstResult);
    QFETCH(int, rowsPerPage);
    QFETCH(QString, day);
    QFETCH(QList<int>, expected);

    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    QVERIFY(client.hello().flag("auth"));

    Doc body;
    body.i32("token", 2).i32("version", 2);
    if (!day.isEmpty()) {
        const QDate date = QDate::fromString(day, Qt::ISODate);
        // The window runs from midnight to 23:59 local time, so 6 May takes in the recordings of
        // 10:00 and 11:00 but not the one of the 7th.
        body.date("startTime", QDateTime(date, QTime(0, 0)));
        body.date("endTime", QDateTime(date, QTime(23, 59)));
    }
    Doc filter;
    if (!vehicle.isEmpty())
        filter.str("dvrName", vehicle);
    if (firstResult >= 0)
        filter.i32("firstResult", firstResult).i32("rpp", rowsPerPage);
    // An empty BSON document takes 5 bytes, four of length and one end byte. Anything longer has a
    // member, and only then is the filter sent.
    if (filter.b.len > 5)
        body.doc("filter", filter);
    const QList<Reply> files = fileList(client, body);

    QStringList names;
    for (const Reply& file : files)
        names.append(file.text("filename"));
    QStringList wanted;
    for (const int index : expected)
        wanted.append(QFileInfo(m_paths.at(index)).fileName());
    // Compares the order as well as the names. It also ensures that both lists are equally long,
    // which the loop below needs when it indexes expected by i.
    QCOMPARE(names, wanted);
    for (int i = 0; i < files.size(); ++i) {
        const Reply& file = files.at(i);
        const QFileInfo local(m_paths.at(expected.at(i)));
        QCOMPARE(file.type("startTime"), BSON_TYPE_DATE_TIME);
        QCOMPARE(file.type("endTime"), BSON_TYPE_DATE_TIME);
        QCOMPARE(file.type("fileSize"), BSON_TYPE_INT64);
        QCOMPARE(file.integer("fileSize"), local.size());
        QCOMPARE(file.type("classificationIds"), BSON_TYPE_ARRAY);
        // The server reports a Windows-style folder without a closing backslash, not the folder on
        // the local disk.
        QVERIFY(file.text("location").startsWith(QStringLiteral("D:\\Recordings\\")));
        QVERIFY(!file.text("location").endsWith(QLatin1Char('\\')));
        QCOMPARE(file.text("dvrName"), expected.at(i) == 1 ? QStringLiteral("BUS-2") : QStringLiteral("BUS-1"));
    }

    // The calendar of the same search: May 2024 with day 6 and/or 7.
    Doc days;
    // This request carries no paging members, as a calendar covers the whole search and not a page
    // of it.
    days.i32("token", 3).i32("version", 2);
    if (!day.isEmpty()) {
        const QDate date = QDate::fromString(day, Qt::ISODate);
        days.date("startTime", QDateTime(date, QTime(0, 0)));
        days.date("endTime", QDateTime(date, QTime(23, 59)));
    }
    if (!vehicle.isEmpty()) {
        Doc dayFilter;
        dayFilter.str("dvrName", vehicle);
        days.doc("filter", dayFilter);
    }
    const Reply recordDays = client.call("GetRecordDays", days);
    QCOMPARE(recordDays.name, QStringLiteral("RecordDays"));
    const char* may2024 = "132644869";   // 2024 * 65536 + 5
    QCOMPARE(recordDays.type(may2024), BSON_TYPE_INT32);
    qint64 mask = 0;
    // Rows with paging therefore expect the days of all three recordings. Characters 21 and 22 of
    // a file name are the day, and day d sets bit d - 1: the 6th gives 32, the 7th gives 64, and
    // all three files give 96, the 6th being set twice without effect.
    for (const int index : (firstResult >= 0 ? QList<int>{0, 1, 2} : expected))
        mask |= qint64(1) << (QFileInfo(m_paths.at(index)).fileName().mid(21, 2).toInt() - 1);
    QCOMPARE(recordDays.integer(may2024), mask);
}

void TestTevsim::requestsAndReplies_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    // key:BSON type number of the reply body (2 string, 3 document, 4 array, 8 bool, 9 date, 16 int32, 18 int64)
    QTest::addColumn<QStringList>("members");
    // key:type of the first element of the reply's list
    QTest::addColumn<QStringList>("rowMembers");

    QTest::newRow("vehicles") << "GetDvrNames" << "DvrNames" << QStringList{"list:4"} << QStringList{};
    QTest::newRow("drivers") << "GetDriverNames" << "DriverNames" << QStringList{"list:4"} << QStringList{};
    QTest::newRow("classifications") << "GetClassifications" << "Classifications" << QStringList{"list:4"}
                                     << QStringList{"id:16", "name:2"};
    QTest::newRow("classify") << "SetClassification" << "FileClassified"
                              << QStringList{"filepath:2", "success:8"} << QStringList{};
    QTest::newRow("report") << "GenerateReport" << "ReportResults" << QStringList{"results:4"}
                            << QStringList{"dvrName:2", "driverName:2", "speedEvents:16", "accelEvents:16",
                                           "buttonEvents:16", "rank:16"};
    QTest::newRow("status") << "GetStatusList" << "StatusList" << QStringList{"list:4"}
                            << QStringList{"dvrName:2", "connected:8", "status:2", "completed:8", "lastConnected:9",
                                           "lastCompleted:9", "firmware:2", "downloadProgress:3"};
    // When rowMembers is filled, the list it describes must be the last entry of members, because
    // the test takes the list's name from there.
    QTest::newRow("scheduled") << "GetScheduledDownloads" << "ScheduledDownloads" << QStringList{"total:16", "list:4"}
                               << QStringList{"path:2", "dvrName:2", "startTime:9", "endTime:9", "status:16"};
    QTest::newRow("version") << "GetVersionNumber" << "VersionNumber" << QStringList{"token:16"} << QStringList{};
}

void TestTevsim::requestsAndReplies()
{
    QFETCH(QString, request);
    QFETCH(QString, reply);
    QFETCH(QStringList, members);
    QFETCH(QStringList, rowMembers);

    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    QVERIFY(client.hello().flag("auth"));

    Doc body;
    body.i32("token", 4);
    Doc filter;
    if (request == QLatin1String("SetClassification")) {
        // Recordings are named to the server by the path it lists them under, not by their local
        // path.
        const QString path = QStringLiteral("D:\\Recordings\\BUS-1\\") + QFileInfo(m_paths.first()).fileName();
        body.str("filepath", path).str("desc", QStringLiteral("kerb strike"));
        bson_t ids;
        // The array is built in place inside the body, so nothing else may be appended to the body
        // until the array is ended. BSON arrays use decimal positions as keys, hence "0".
        bson_append_array_begin(&body.b, "idlist", -1, &ids);
        bson_append_int32(&ids, "0", -1, 2);
        bson_append_array_end(&body.b, &ids);
    } else if (request == QLatin1String("GenerateReport")) {
        filter.i32("type", 0);
        body.doc("filter", filter);
    } else if (request == QLatin1String("GetScheduledDownloads")) {
        filter.i32("firstResult", 0).i32("rpp", 50);
        body.doc("filter", filter);
    }
    const QByteArray name = request.toLatin1();
    const Reply answer = client.call(name.constData(), body);
    QCOMPARE(answer.name, reply);
    for (const QString& member : members) {
        const QStringList parts = member.split(QLatin1Char(':'));
        // A missing member has type 0, which none of the tables uses, so it fails here as well.
        QCOMPARE(int(answer.type(parts[0].toLatin1().constData())), parts[1].toInt());
    }
    if (!rowMembers.isEmpty()) {
        bson_iter_t list;
        QVERIFY(answer.find(members.last().section(QLatin1Char(':'), 0, 0).toLatin1().constData(), &list));
        bson_iter_t row;
        // Only the first row is examined, and an empty list fails at this point.
        QVERIFY(bson_iter_recurse(&list, &row) && bson_iter_next(&row) && BSON_ITER_HOLDS_DOCUMENT(&row));
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_document(&row, &length, &data);
        Reply first;
        // Wrapping the bytes of the row in a Reply makes the same lookups usable on it.
        first.body = QByteArray(reinterpret_cast<const char*>(data), int(length));
        for (const QString& member : rowMembers) {
            const QStringList parts = member.split(QLatin1Char(':'));
            QCOMPARE(int(first.type(parts[0].toLatin1().constData())), parts[1].toInt());
        }
        if (request == QLatin1String("GenerateReport")) {
            QCOMPARE(first.text("dvrName"), QStringLiteral("BUS-1"));
            // The single acceleration event comes from the first recording; the other recording of
            // BUS-1 has only speed and button events.
            QCOMPARE(first.integer("accelEvents"), 1);
        }
    }
    if (request == QLatin1String("SetClassification")) {
        QVERIFY(answer.flag("success"));
        Doc list;
        list.i32("token", 5).i32("version", 2);
        Doc byClass;
        byClass.i32("classId", 2);
        // Searching by the class just set shows that the change was stored and not merely
        // acknowledged: only the classified file carries class 2, together with the text sent
        // along.
        list.doc("filter", byClass);
        const QList<Reply> files = fileList(client, list);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().text("description"), QStringLiteral("kerb strike"));
    }
}

void TestTevsim::reportRowsFromRecordings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rankingField");
    QTest::addColumn<int>("rankFilter");
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // vehicle,driver,speed,accel,button,rank, in the order sent
    QTest::addColumn<QStringList>("rows");

    // BUS-1 (J. Jansen): one acceleration event on the 6th, two speed and a button
    // event on the 7th; BUS-2 (K. Osei): none.
    QTest::newRow("full detail") << 0 << 0 << 0 << QString() << QString() << QString()
                                 << QStringList{"BUS-1,J. Jansen,2,1,1,0", "BUS-2,K. Osei,0,0,0,0"};
    // Only the acceleration event falls on this day, so the counts for BUS-1 drop from 2, 1, 1 to
    // 0, 1, 0. BUS-2 has a recording that day and keeps its row of zeros.
    QTest::newRow("full detail of a day") << 0 << 0 << 0 << QString() << "2024-05-06T00:00:00" << "2024-05-06T23:59:59"
                                          << QStringList{"BUS-1,J. Jansen,0,1,0,0", "BUS-2,K. Osei,0,0,0,0"};
    QTest::newRow("full detail of a vehicle's day")
        << 0 << 0 << 0 << "BUS-1" << "2024-05-07T00:00:00" << "2024-05-07T23:59:59"
        << QStringList{"BUS-1,J. Jansen,2,0,1,0"};
    // A vehicle without a recording in the window gets no row at all, not a row of zeros.
    QTest::newRow("window without recordings") << 0 << 0 << 0 << QString() << "2024-06-01T00:00:00"
                                               << "2024-06-30T00:00:00" << QStringList{};
    // A ranking goes by driver: the vehicle stays empty and ranks count from 1. Four events in
    // total come before none.
    QTest::newRow("ranking of all events") << 1 << 1 << 0 << QString() << QString() << QString()
                                           << QStringList{",J. Jansen,2,1,1,1", ",K. Osei,0,0,0,2"};
    // Only one driver has a recording on the 7th. The row comes with rank 1 although its count of
    // acceleration events is 0.
    QTest::newRow("ranking of acceleration, top 10") << 1 << 3 << 1 << QString() << "2024-05-07T00:00:00"
                                                     << "2024-05-07T23:59:59" << QStringList{",J. Jansen,2,0,1,1"};
}

void TestTevsim::reportRowsFromRecordings()
{
    QFETCH(int, type);
    QFETCH(int, rankingField);
    QFETCH(int, rankFilter);
    QFETCH(QString, vehicle);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, rows);

    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    QVERIFY(client.hello().flag("auth"));

    Doc filter;
    filter.i32("type", type);
    // Zero in the table means that the member is not sent.
    if (rankingField != 0)
        filter.i32("rankingField", rankingField);
    if (rankFilter != 0)
        filter.i32("rankFilter", rankFilter);
    if (!vehicle.isEmpty())
        filter.str("dvrName", vehicle);
    Doc body;
    body.i32("token", 6);
    if (!from.isEmpty())
        body.date("startTime", QDateTime::fromString(from, Qt::ISODate));
    if (!to.isEmpty())
        body.date("endTime", QDateTime::fromString(to, Qt::ISODate));
    body.doc("filter", filter);
    const Reply answer = client.call("GenerateReport", body);
    QCOMPARE(answer.name, QStringLiteral("ReportResults"));

    QStringList sent;
    bson_iter_t results;
    QVERIFY(answer.find("results", &results) && BSON_ITER_HOLDS_ARRAY(&results));
    bson_iter_t row;
    QVERIFY(bson_iter_recurse(&results, &row));
    while (bson_iter_next(&row)) {
        QVERIFY(BSON_ITER_HOLDS_DOCUMENT(&row));
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_document(&row, &length, &data);
        Reply result;
        result.body = QByteArray(reinterpret_cast<const char*>(data), int(length));
        // Builds the same text as the table, for instance "BUS-2," then the driver and ",0,0,0,0".
        // A missing count would show as -999; a missing vehicle or driver reads as empty text.
        sent.append(QStringLiteral("%1,%2,%3,%4,%5,%6")
                        .arg(result.text("dvrName"), result.text("driverName"))
                        .arg(result.integer("speedEvents")).arg(result.integer("accelEvents"))
                        .arg(result.integer("buttonEvents")).arg(result.integer("rank")));
    }
    QCOMPARE(sent, rows);

    // The log names the window asked for and repeats the rows as sent.
    const auto timeText = [](const QString& text) {
        // An end of the window that was not sent is logged as a dash, the others in local time
        // with milliseconds, such as 2024-05-06T00:00:00.000.
        return text.isEmpty() ? QStringLiteral("-") : QDateTime::fromString(text, Qt::ISODate).toString(Qt::ISODateWithMs);
    };
    QStringList logged;
    QString heading;
    // The log is read once, without polling, so the lines about a report must be in it by the time
    // the reply arrives.
    for (const QString& line : server.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines without this mark are passed over. Of those that have it, the report rows are
        // collected and any other overwrites the heading, which so ends as the last of them; the
        // report is the last request made.
        const int at = line.indexOf(QLatin1String(" = "));
        if (at < 0)
            continue;
        const QString text = line.mid(at + 3);
        if (text.startsWith(QLatin1String("report row ")))
            logged.append(text.mid(11));
        else
            heading = text;
    }
    QCOMPARE(heading, QStringLiteral("ReportResults type %1 from %2 to %3: %4 rows")
                          .arg(type).arg(timeText(from), timeText(to)).arg(rows.size()));
    QCOMPARE(logged, rows);
}

void TestTevsim::scheduledDownloadsAddPageRemove()
{
    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    QVERIFY(client.hello().flag("auth"));

    const QDateTime start(QDate(2024, 6, 1), QTime(8, 0));
    const QDateTime end(QDate(2024, 6, 1), QTime(9, 0));
    Doc row;
    row.str("dvrName", QStringLiteral("BUS-2")).date("startTime", start).date("endTime", end);
    Doc add;
    add.i32("token", 2).doc("schdl", row);
    QCOMPARE(client.call("AddScheduledDownload", add).name, QStringLiteral("DownloadScheduled"));

    // Asks for one page of rows. A status of -1 leaves the status filter out, and the empty
    // vehicle name matches every vehicle, as the totals below show.
    const auto page = [&](int first, int rows, qint32 status) {
        Doc filter;
        filter.i32("firstResult", first).i32("rpp", rows).str("dvrName", QString());
        if (status != -1)
            filter.i32("status", status);
        Doc body;
        body.i32("token", 3).doc("filter", filter);
        return client.call("GetScheduledDownloads", body);
    };
    // Three downloaded rows (one per recording) and the one scheduled, by start time.
    Reply all = page(0, 2, -1);
    // The total counts all matches, not the rows of the page: two rows are asked for, but the
    // three recordings and the new entry make 4. The next page reports the same total.
    QCOMPARE(all.integer("total"), 4);
    QCOMPARE(page(2, 2, -1).integer("total"), 4);
    // Status 0 selects the entry that is scheduled and not yet downloaded.
    const Reply scheduled = page(0, 50, 0);
    QCOMPARE(scheduled.integer("total"), 1);

    Doc removed;
    // There is no row number to remove by: vehicle, both times and status name the entry, so they
    // must be the ones it was added with.
    removed.str("dvrName", QStringLiteral("BUS-2")).date("startTime", start).date("endTime", end).i32("status", 0);
    Doc remove;
    remove.i32("token", 4);
    bson_t list;
    bson_append_array_begin(&remove.b, "list", -1, &list);
    bson_append_document(&list, "0", -1, &removed.b);
    bson_append_array_end(&remove.b, &list);
    QCOMPARE(client.call("RemoveScheduledDownloads", remove).name, QStringLiteral("DownloadsRemoved"));
    QCOMPARE(page(0, 50, 0).integer("total"), 0);
    // The three downloaded rows remain, so the removal took only the scheduled entry.
    QCOMPARE(page(0, 50, -1).integer("total"), 3);
}

void TestTevsim::remoteReadMatchesFile()
{
    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    const Reply greeting = client.hello(true);
    QVERIFY(greeting.flag("auth"));
    QCOMPARE(greeting.integer("token"), 1);

    QFile local(m_paths.at(1));
    QVERIFY(local.open(QIODevice::ReadOnly));
    const QByteArray expected = local.readAll();
    // Makes sure that the file needs several reads: the first brings at most 65536 bytes and the
    // later ones at most 100000 each.
    QVERIFY(expected.size() > 2 * 65536);

    // The listing read as the program reads it; the remote path is the one it then builds.
    Doc list;
    list.i32("token", 2).i32("version", 2);
    Doc vehicle;
    vehicle.str("dvrName", QStringLiteral("BUS-2"));
    list.doc("filter", vehicle);
    const QList<Reply> files = fileList(client, list);
    QCOMPARE(files.size(), 1);
    QBson record;
    QVERIFY(record.readFrom(files.first().body.constData()));
    NvrPlaybackFile listed;
    QVERIFY(listed.loadTevBson(record));
    QCOMPARE(listed.FileName(), QFileInfo(local).fileName());
    QCOMPARE(listed.getFileSize(), qint64(expected.size()));
    QCOMPARE(listed.getFileHeader()->getVehicleNumber(), QStringLiteral("BUS-2"));
    QCOMPARE(listed.getStartTime(), QDateTime(QDate(2024, 5, 6), QTime(11, 0)));
    // The start time from the listing must equal the one read from the file itself, which shows
    // that the date survives the conversion to UTC and back.
    QCOMPARE(listed.getStartTime(), NvrPlaybackFile(local.fileName(), NvrPlaybackFile::Local).getStartTime());

    Doc open;
    // The client picks token 7, and from here on it stands for the open file: reads, seeks and the
    // close all name it instead of the path.
    open.i32("token", 7).str("path", listed.FilePath()).str("mode", QStringLiteral("read")).i32("type", 0);
    const Reply opened = client.call("OpenFile", open);
    QCOMPARE(opened.name, QStringLiteral("OpenFileComplete"));
    QCOMPARE(opened.integer("token"), 7);
    QVERIFY(opened.flag("open"));

    Doc length;
    length.i32("token", 7);
    const Reply sized = client.call("GetFileLength", length);
    QCOMPARE(sized.type("length"), BSON_TYPE_INT64);
    QCOMPARE(sized.integer("length"), qint64(expected.size()));

    // A read at a position, reads that go on from there, a seek back and a read past the end.
    QByteArray read;
    Doc first;
    // Only this read gives a position. The later ones leave it out and go on from where the
    // previous read ended.
    first.i32("token", 7).i64("count", 65536).i64("pos", 0);
    Reply chunk = client.call("ReadFilePayload", first);
    QCOMPARE(chunk.name, QStringLiteral("ReadFileComplete"));
    read += chunk.payload;
    while (read.size() < expected.size()) {
        Doc more;
        more.i32("token", 7).i64("count", 100000);
        chunk = client.call("ReadFilePayload", more);
        QCOMPARE(chunk.name, QStringLiteral("ReadFileComplete"));
        // Without this check, a server that sends nothing more would keep the loop going for ever.
        QVERIFY(!chunk.payload.isEmpty());
        read += chunk.payload;
    }
    QCOMPARE(read.size(), expected.size());
    QVERIFY(read == expected);

    Doc atEnd;
    atEnd.i32("token", 7).i64("count", 65536);
    chunk = client.call("ReadFilePayload", atEnd);
    QCOMPARE(chunk.name, QStringLiteral("ReadFileComplete"));
    QCOMPARE(chunk.type("len"), BSON_TYPE_INT32);
    // Reading at the end is not an error: the reply is the usual one, with a length of 0 and no
    // payload.
    QCOMPARE(chunk.integer("len"), 0);

    Doc seek;
    seek.i32("token", 7).i64("position", 1000);
    QCOMPARE(client.call("SetFilePosition", seek).name, QStringLiteral("SetFilePositionComplete"));
    Doc afterSeek;
    afterSeek.i32("token", 7).i64("count", 10);
    // After the seek, a read without a position returns bytes 1000 to 1009.
    QCOMPARE(client.call("ReadFilePayload", afterSeek).payload, expected.mid(1000, 10));

    Doc close;
    close.i32("token", 7);
    QCOMPARE(client.call("CloseFile", close).name, QStringLiteral("CloseFileComplete"));
    // The token no longer stands for an open file, and the length comes back as -1. The request
    // document can be sent a second time because send() adds to it only when there is a payload.
    QCOMPARE(client.call("GetFileLength", length).integer("length"), -1);
}

void TestTevsim::uploadLandsInUploadFolder()
{
    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    QVERIFY(client.hello().flag("auth"));

    QFile source(m_uploadSource);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString name = QFileInfo(source).fileName();

    Doc start;
    start.i32("token", 11).str("filename", name).str("dvrname", QStringLiteral("BUS-9"));
    const Reply started = client.call("ImportStart", start);
    QCOMPARE(started.name, QStringLiteral("ImportStartComplete"));
    QCOMPARE(started.integer("token"), 11);
    QVERIFY(started.flag("success"));
    QVERIFY(!started.flag("exists"));
    // The later messages name the upload by this path, which the server chose, and not by the file
    // name sent.
    const QString serverPath = started.text("filepath");
    QVERIFY(serverPath.endsWith(name));

    // Sends pieces of 65536 bytes, each acknowledged before the next. The last holds the
    // remainder: 150000 bytes would go as 65536, 65536 and 18928.
    for (int offset = 0; offset < bytes.size(); offset += 65536) {
        Doc packet;
        packet.i32("token", 12).str("filePath", serverPath);
        const Reply sent = client.call("ImportPacket", packet, bytes.mid(offset, 65536));
        QCOMPARE(sent.name, QStringLiteral("ImportPacketComplete"));
        QVERIFY(sent.flag("success"));
    }
    // All the data has been sent, yet the file must not appear under its final name before the
    // upload is finished, so nobody finds half a recording there.
    QVERIFY(!QFileInfo::exists(server.uploadFolder + QLatin1Char('/') + name));
    Doc finished;
    finished.i32("token", 13).str("filePath", serverPath).i64("size", bytes.size());
    const Reply done = client.call("ImportFinished", finished);
    QCOMPARE(done.name, QStringLiteral("ImportFinishedComplete"));
    QVERIFY(done.flag("success"));

    QFile landed(server.uploadFolder + QLatin1Char('/') + name);
    QVERIFY(landed.open(QIODevice::ReadOnly));
    QVERIFY(landed.readAll() == bytes);
    // Hidden files are listed too, so a temporary file left behind would fail the test.
    QCOMPARE(QDir(server.uploadFolder).entryList(QDir::Files | QDir::Hidden), QStringList{name});

    // Now held: a second start is told so, and the recording is listed.
    QVERIFY(client.call("ImportStart", start).flag("exists"));
    Doc list;
    list.i32("token", 14).i32("version", 2);
    Doc vehicle;
    vehicle.str("dvrName", QStringLiteral("BUS-9"));
    list.doc("filter", vehicle);
    const QList<Reply> files = fileList(client, list);
    // None of the generated recordings in the served folder belongs to BUS-9, so a single match
    // can only be the upload.
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().text("filename"), name);
}

// None of these is exactly a path from the listing. The two entries in angle brackets are markers,
// which the test replaces with paths built from the first recording.
void TestTevsim::refusedOpenPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("relative traversal") << QStringLiteral("..\\..\\etc\\passwd");
    QTest::newRow("traversal inside the share") << QStringLiteral("D:\\Recordings\\BUS-1\\..\\..\\..\\etc\\passwd");
    QTest::newRow("absolute local path") << QStringLiteral("/etc/passwd");
    QTest::newRow("absolute Windows path") << QStringLiteral("C:\\Windows\\win.ini");
    QTest::newRow("local path of a served file") << QStringLiteral("<local>");
    QTest::newRow("listed name in another case") << QStringLiteral("<upper>");
}

void TestTevsim::refusedOpenPaths()
{
    QFETCH(QString, path);
    // This file exists and is served, but under its listed path only; the upper-case variant
    // differs from that path in nothing but the case of the folder.
    if (path == QLatin1String("<local>"))
        path = m_paths.first();
    else if (path == QLatin1String("<upper>"))
        path = QStringLiteral("D:\\RECORDINGS\\BUS-1\\") + QFileInfo(m_paths.first()).fileName();

    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    QVERIFY(client.hello(true).flag("auth"));
    Doc open;
    open.i32("token", 3).str("path", path).str("mode", QStringLiteral("read")).i32("type", 0);
    const Reply opened = client.call("OpenFile", open);
    QCOMPARE(opened.name, QStringLiteral("OpenFileComplete"));
    // The type is checked first, because a missing member would also read as false.
    QCOMPARE(opened.type("open"), BSON_TYPE_BOOL);
    QVERIFY(!opened.flag("open"));

    Doc read;
    // A refused open must leave nothing behind under its token: a read with the same token is
    // answered, but brings no bytes.
    read.i32("token", 3).i64("count", 4096).i64("pos", 0);
    const Reply nothing = client.call("ReadFilePayload", read);
    QCOMPARE(nothing.name, QStringLiteral("ReadFileComplete"));
    QVERIFY(nothing.payload.isEmpty());
    QVERIFY(server.log().contains(QStringLiteral("OpenFile refused")));
}

// Each name is either not a plain file name, or hidden, or empty. Several would place the file
// outside the upload folder if they were joined to its path.
void TestTevsim::refusedUploadNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << QStringLiteral("../escaped.nvr");
    QTest::newRow("Windows parent folder") << QStringLiteral("..\\escaped.nvr");
    QTest::newRow("absolute path") << (m_dir.path() + QStringLiteral("/escaped.nvr"));
    QTest::newRow("sub folder") << QStringLiteral("sub/escaped.nvr");
    QTest::newRow("drive") << QStringLiteral("C:escaped.nvr");
    QTest::newRow("hidden") << QStringLiteral(".escaped.nvr");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("empty") << QString();
}

void TestTevsim::refusedUploadNames()
{
    QFETCH(QString, name);
    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    QVERIFY(client.hello().flag("auth"));
    Doc start;
    start.i32("token", 5).str("filename", name).str("dvrname", QStringLiteral("BUS-1"));
    const Reply started = client.call("ImportStart", start);
    QCOMPARE(started.name, QStringLiteral("ImportStartComplete"));
    QVERIFY(!started.flag("success"));

    Doc packet;
    // The upload is tried in spite of the refusal, with whatever path the reply holds, possibly
    // none. The packet has to fail as well.
    packet.i32("token", 6).str("filePath", started.text("filepath"));
    QVERIFY(!client.call("ImportPacket", packet, QByteArray(100, 'x')).flag("success"));
    QVERIFY(QDir(server.uploadFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Both the parent-folder name and the absolute one would end up here, because the upload
    // folder lies directly inside m_dir.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("escaped.nvr"))));
}

void TestTevsim::malformedFrameClosesConnection_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("reason");

    Doc body;
    body.i32("token", 2);
    const QByteArray document = envelope("GetDvrNames", body);

    QByteArray badPadding = document;
    badPadding.append(QByteArray(16 - document.size() % 16, '\x03'));
    const QByteArray badPaddingCipher = cbc(true, false, badPadding);
    QTest::newRow("wrong padding") << word(badPaddingCipher.size()) + badPaddingCipher << QStringLiteral("padding");
    QTest::newRow("length not a multiple of 16") << word(20) + QByteArray(20, 'x') << QStringLiteral("multiple of 16");
    QTest::newRow("negative length") << word(-32) + QByteArray(32, 'x') << QStringLiteral("negative");
    // Only the length word is sent, so the server has to close on the number alone, without
    // waiting for a body.
    QTest::newRow("over the limit") << word(0x400000) << QStringLiteral("over the limit");
    // The padding of this frame is valid, but the document says 34 bytes while 50 come out of the
    // decryption.
    QTest::newRow("document shorter than its frame")
        << frameOf(document + QByteArray(16, '\x01')) << QStringLiteral("document says");

    Doc other;
    other.i32("token", 3);
    Doc twoMembers;
    // Each member would be a valid request by itself; an envelope may hold just one.
    twoMembers.doc("GetDvrNames", body).doc("GetDriverNames", other);
    QTest::newRow("two-member envelope") << frameOf(twoMembers.bytes()) << QStringLiteral("more than one member");

    Doc negativeLen;
    negativeLen.i32("token", 4).i32("len", -1);
    QTest::newRow("negative len") << frameOf(envelope("WriteFilePayload", negativeLen)) << QStringLiteral("\"len\"");
    Doc hugeLen;
    hugeLen.i32("token", 4).i32("len", 0x7fffffff);
    QTest::newRow("huge len") << frameOf(envelope("WriteFilePayload", hugeLen)) << QStringLiteral("\"len\"");
    Doc wideLen;
    // The value 10 would do as a length; only its 64-bit type is wrong.
    wideLen.i32("token", 4).i64("len", 10);
    QTest::newRow("len not int32") << frameOf(envelope("WriteFilePayload", wideLen)) << QStringLiteral("\"len\"");
    // The nested document takes 5 + 8 * 100000 = 800005 bytes, far below the limit for a frame, so
    // it is the depth that gets refused and not the size.
    const QByteArray deep = nestedDocument(100000);
    // Built by hand in the layout of envelope(): 4 length bytes, 13 for the type, name and
    // terminator, the document and one end byte, together 800023 bytes.
    const QByteArray deepEnvelope = word(4 + 13 + deep.size() + 1) + QByteArray("\x03" "GetDvrNames", 13) + deep
        + QByteArray(1, '\0');
    QTest::newRow("deep nesting") << frameOf(deepEnvelope) << QStringLiteral("nests deeper");
    // The length word says 32 and 32 bytes are there, so the size is right and the content alone
    // is not BSON.
    QTest::newRow("not BSON") << frameOf(QByteArray("\x20\0\0\0", 4) + QByteArray(28, '\x7f')) << QStringLiteral("BSON");
}

void TestTevsim::malformedFrameClosesConnection()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, reason);

    Server server;
    startServer(&server);
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    QVERIFY(client.hello().flag("auth"));
    // Keep-alives and the clear-form marker carry nothing and are skipped.
    client.sendRaw(word(0) + QByteArray("tevf"));
    client.sendRaw(frame);
    QVERIFY(client.waitClosed());
    // The connection can be seen to close before the log line is on disk, so the log is polled.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(QStringLiteral("malformed frame")), 20000);
    QVERIFY2(server.log().contains(reason), qPrintable(server.log()));
    // The rows built on this request use token 2. Its absence from the log shows that a bad frame
    // was dropped before its request was handled.
    QVERIFY(!server.log().contains(QStringLiteral(" GetDvrNames 2")));
}

void TestTevsim::faultSwitches_data()
{
    QTest::addColumn<QString>("fault");
    // What follows "GetDvrNames" then "GetDriverNames", sent in one write after the hello:
    // the names of the messages received, "closed" when the link ended, "bad frame" when
    // a frame could not be read.
    QTest::addColumn<QStringList>("expected");

    // The first two switches change how the bytes are cut up or joined, not what they say, so the
    // same two answers must come out.
    const QStringList normal{QStringLiteral("DvrNames"), QStringLiteral("DriverNames")};
    QTest::newRow("none") << QString() << normal;
    QTest::newRow("byte-by-byte") << QStringLiteral("byte-by-byte") << normal;
    QTest::newRow("coalesce") << QStringLiteral("coalesce") << normal;
    // The first answer is held back for 1500 ms and the second overtakes it, so the order is
    // reversed.
    QTest::newRow("delay") << QStringLiteral("delay:GetDvrNames:1500")
                           << QStringList{QStringLiteral("DriverNames"), QStringLiteral("DvrNames")};
    // Answers otherwise come in the order of the requests, so a first answer that was not dropped
    // would arrive first and fail the comparison.
    QTest::newRow("drop") << QStringLiteral("drop:GetDvrNames") << QStringList{QStringLiteral("DriverNames")};
    QTest::newRow("close") << QStringLiteral("close:GetDvrNames") << QStringList{QStringLiteral("closed")};
    QTest::newRow("unknown-name") << QStringLiteral("unknown-name")
                                  << QStringList{QStringLiteral("NoSuchMessage"), QStringLiteral("DvrNames"),
                                                 QStringLiteral("NoSuchMessage"), QStringLiteral("DriverNames")};
    QTest::newRow("oversize") << QStringLiteral("oversize") << QStringList{QStringLiteral("bad frame")};
    QTest::newRow("malformed") << QStringLiteral("malformed") << QStringList{QStringLiteral("bad frame")};
}

void TestTevsim::faultSwitches()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, expected);

    Server server;
    startServer(&server, fault.isEmpty() ? QStringList() : QStringList{fault});
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    Reply reply = client.hello();
    // This switch puts an extra message before each answer, the greeting's included, so the real
    // reply is the second one.
    if (fault == QLatin1String("unknown-name")) {
        QCOMPARE(reply.name, QStringLiteral("NoSuchMessage"));
        QVERIFY(client.next(&reply));
    }
    QCOMPARE(reply.name, QStringLiteral("HelloResponse"));
    QVERIFY(reply.flag("auth"));

    Doc vehicles;
    vehicles.i32("token", 2);
    Doc drivers;
    drivers.i32("token", 3);
    QElapsedTimer clock;
    clock.start();
    client.sendRaw(frameOf(envelope("GetDvrNames", vehicles)) + frameOf(envelope("GetDriverNames", drivers)));
    QStringList received;
    // Reads no more messages than expected, so the cases that end in a whole message need not wait
    // for a time-out.
    while (received.size() < expected.size()) {
        if (client.next(&reply)) {
            received.append(reply.name);
            if (reply.name == QLatin1String("DvrNames"))
                QCOMPARE(reply.type("list"), BSON_TYPE_ARRAY);
        } else {
            // The link gives nothing more after either case, hence the break; a shorter list then
            // fails the comparison.
            received.append(client.broken() ? QStringLiteral("bad frame") : QStringLiteral("closed"));
            break;
        }
    }
    QCOMPARE(received, expected);
    // The clock started before the requests were sent. The limit is 100 ms below the delay asked
    // for, which leaves room for timer tolerance.
    if (fault.startsWith(QLatin1String("delay")))
        QVERIFY(clock.elapsed() >= 1400);
}

void TestTevsim::silentServerSendsNothing()
{
    Server server;
    startServer(&server, {QStringLiteral("silent")});
    RawClient client;
    QVERIFY(client.connectTo(server.port));
    Doc body;
    body.i32("token", 1).flag("sync", false).str("auth", QString::fromUtf8(shareKey));
    // Uses send() and not call(), which would wait its full time for a reply that is not meant to
    // come.
    client.send("Hello", body);
    // The two seconds below may start only once the server has read the greeting; otherwise a slow
    // start could pass for silence.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(QStringLiteral(" Hello 1")), 20000);
    // tevsim logs a request before it answers it; on loopback an answer would follow within
    // these two seconds.
    Reply reply;
    QVERIFY(!client.next(&reply, 2000));
    // An unreadable frame would also make next() return false, but it would mean that something
    // was sent.
    QVERIFY(!client.broken());
}

QTEST_GUILESS_MAIN(TestTevsim)
#include "tst_tevsim.moc"
