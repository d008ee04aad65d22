/*
 * Checks AesCbcCipher in three ways: against fixed vectors, against PeerCodec's OpenSSL route on
 * random data, and on hand-made padding blocks. The cipher works in place on whole blocks and
 * leaves padding to its static helpers, so a caller sizes the buffer with paddedLength, fills it,
 * calls pad and then encrypt. Reading goes the other way, with decrypt followed by unpaddedLength.
 */
#include "AesCbcCipher.h"
#include "PeerCodec.h"

#include <QRandomGenerator>
#include <QtTest>

// The hand-written CBC chaining and padding against published vectors and against
// OpenSSL's own CBC mode.
class TestAesCbcCipher : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void agreesWithOpenSsl_data();
    void agreesWithOpenSsl();
    void padding_data();
    void padding();
    void refusesBadKeys();
};

// NIST SP 800-38A, F.2.1 (encrypt) and F.2.2 (decrypt), CBC-AES128.
void TestAesCbcCipher::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                 "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                 "30c81c46a35ce411e5fbc1191a0a52ef"
                                                 "f69f2445df4f9b17ad2b417be66c3710");
    const QByteArray cipher = QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d"
                                                  "5086cb9b507219ee95db113a917678b2"
                                                  "73bed6b8e3c1743b7116e69e22229516"
                                                  "3ff1caa1681fac09120eca307586e1a7");
    // One block involves only the key and the starting vector; four blocks also need each cipher
    // block to be chained into the next.
    QTest::newRow("one block") << plain.left(16) << cipher.left(16);
    QTest::newRow("four blocks") << plain << cipher;
}

void TestAesCbcCipher::knownAnswers()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const AesCbcCipher aes(QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c"),
                           QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
    QVERIFY(aes.isValid());
    QByteArray data = plain;
    QVERIFY(aes.encrypt(data.data(), data.size()));
    QCOMPARE(data.toHex(), cipher.toHex());
    // Uses the same object right after encrypting. The plain text comes back only if decrypt
    // starts from the original vector and not from the last cipher block.
    QVERIFY(aes.decrypt(data.data(), data.size()));
    QCOMPARE(data.toHex(), plain.toHex());
}

void TestAesCbcCipher::agreesWithOpenSsl_data()
{
    QTest::addColumn<int>("length");
    // The lengths sit on both sides of block edges: 15 pads to 16, while 16 pads to 32 and 0 to
    // 16, because full blocks gain a whole block of padding.
    for (int length : {0, 1, 15, 16, 17, 31, 32, 33, 1000, 65536})
        QTest::newRow(qPrintable(QString::number(length))) << length;
}

void TestAesCbcCipher::agreesWithOpenSsl()
{
    QFETCH(int, length);
    QByteArray plain(length, '\0');
    QRandomGenerator random(quint32(length) + 7);
    for (char& c : plain)
        c = char(random.bounded(256));

    const AesCbcCipher aes(PeerCodec::testKey(), PeerCodec::testIv());
    // pad is given no buffer size, so the room for the padding must exist beforehand. For length
    // 17 that is 32 bytes, the last 15 of them padding.
    QByteArray padded(int(AesCbcCipher::paddedLength(length)), '\0');
    memcpy(padded.data(), plain.constData(), size_t(length));
    AesCbcCipher::pad(padded.data(), length);
    QVERIFY(aes.encrypt(padded.data(), padded.size()));
    QCOMPARE(padded.toHex(), PeerCodec::cbc(plain, true).toHex());

    QVERIFY(aes.decrypt(padded.data(), padded.size()));
    QCOMPARE(AesCbcCipher::unpaddedLength(padded.constData(), padded.size()), qint64(length));
    QCOMPARE(padded.left(length), plain);
}

// The expected value is the length without padding, or -1 where the padding is refused.
void TestAesCbcCipher::padding_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<qint64>("unpadded");
    const QByteArray fifteen(15, 'x');
    QTest::newRow("one byte") << fifteen + QByteArray(1, '\x01') << qint64(15);
    QTest::newRow("whole block") << QByteArray(16, '\x10') << qint64(0);
    QTest::newRow("three bytes") << QByteArray(13, 'x') + QByteArray(3, '\x03') << qint64(13);
    QTest::newRow("zero") << fifteen + QByteArray(1, '\0') << qint64(-1);
    // 0x11 is 17, one more than a block can hold.
    QTest::newRow("seventeen") << fifteen + QByteArray(1, '\x11') << qint64(-1);
    QTest::newRow("unequal bytes") << QByteArray(13, 'x') + QByteArray("\x03\x02\x03", 3) << qint64(-1);
    // Fifteen bytes of value 15 agree with one another, so only the length, which is not a
    // multiple of 16, is wrong here.
    QTest::newRow("not a block") << QByteArray(15, '\x0f') << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
}

void TestAesCbcCipher::padding()
{
    QFETCH(QByteArray, block);
    QFETCH(qint64, unpadded);
    QCOMPARE(AesCbcCipher::unpaddedLength(block.constData(), block.size()), unpadded);
}

void TestAesCbcCipher::refusesBadKeys()
{
    QVERIFY(!AesCbcCipher(QByteArray(15, 'k'), QByteArray(16, 'v')).isValid());
    QVERIFY(!AesCbcCipher(QByteArray(16, 'k'), QByteArray()).isValid());
    const AesCbcCipher aes(QByteArray(16, 'k'), QByteArray(16, 'v'));
    // With a good key and vector, 17 bytes must still be refused in both directions, since the
    // cipher does not pad by itself.
    QByteArray odd(17, 'x');
    QVERIFY(!aes.encrypt(odd.data(), odd.size()));
    QVERIFY(!aes.decrypt(odd.data(), odd.size()));
    // A full 32 bytes gain 16 more, and 33 bytes gain 15, so both reach 48.
    QCOMPARE(AesCbcCipher::paddedLength(32), qint64(48));
    QCOMPARE(AesCbcCipher::paddedLength(33), qint64(48));
}

QTEST_GUILESS_MAIN(TestAesCbcCipher)
#include "tst_aescbccipher.moc"
