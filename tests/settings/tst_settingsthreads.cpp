#include "MemoryCredentialStore.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TestSupport.h"

#include <QSettings>
#include <QMap>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

// Worker threads read the one store while the main thread writes it. Meant to
// be run in the sanitizer build as well, where a missing lock shows as a
// memory error rather than as a wrong value.
class TestSettingsThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readersWhileMainThreadWrites();
    void setValueIfNotSetIsAtomic();
};

void TestSettingsThreads::initTestCase()
{
    QUELLAR_PREPARE_APPLICATION();
    TestSupport::installMessageRecorder();
}

void TestSettingsThreads::cleanup()
{
    QUELLAR_VERIFY_NO_UNEXPECTED_MESSAGES();
}

void TestSettingsThreads::readersWhileMainThreadWrites()
{
    auto credentials = std::make_shared<MemoryCredentialStore>();
    credentials->write(QStringLiteral("tevShareKey"), QStringLiteral("key-1"));
    CredentialStore::setDefaultStore(credentials);
    // The first read of the share key is slow, as a keychain's is.
    credentials->setReadsHeld(true);

    SettingsManager* manager = SettingsManager::settingsManager();
    Settings* settings = manager->persistantSettings();
    constexpr int writes = 200;
    constexpr int readerCount = 8;

    std::atomic<bool> stop {false};
    std::atomic<int> started {0};
    std::atomic<int> reads {0};
    std::atomic<int> wrongValues {0};
    std::vector<std::unique_ptr<QThread>> readers;
    // Also on a failed check, so that no reader is left running or waiting.
    const auto stopReaders = qScopeGuard([&] {
        credentials->setReadsHeld(false);
        stop = true;
        for (const auto& reader : readers)
            reader->wait();
    });
    for (int i = 0; i < readerCount; ++i) {
        readers.emplace_back(QThread::create([&] {
            ++started;
            while (!stop) {
                const QString address = manager->getTevAddress();
                const int port = manager->getTevPort();
                const QString shareKey = manager->getTevShareKey();
                const int counter = settings->value(QStringLiteral("counter"), 0).toInt();
                const bool gpu = manager->getEnableGpuExport();
                if (!(address == QLatin1String("127.0.0.1") || address.startsWith(QLatin1String("10.0.")))
                    || port < 4525 || port >= 4525 + writes || (shareKey != QLatin1String("key-1")
                                                                && shareKey != QLatin1String("key-2"))
                    || counter < 0 || counter >= writes || !gpu) {
                    ++wrongValues;
                }
                ++reads;
            }
        }));
        readers.back()->start();
    }
    // Every reader is running before the share key is read and the writes start.
    QTRY_COMPARE_WITH_TIMEOUT(started.load(), readerCount, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(credentials->waitingReads(), 1, 30000);
    credentials->setReadsHeld(false);
    const int readsBeforeWrites = reads;

    for (int i = 0; i < writes; ++i) {
        settings->setValue(QStringLiteral("tevAddress"), QStringLiteral("10.0.%1.%2").arg(i / 100).arg(i % 100));
        settings->setValue(QStringLiteral("tevPort"), 4525 + i);
        settings->setValue(QStringLiteral("counter"), i);
        if (i == writes / 2)
            settings->setValue(QStringLiteral("tevShareKey"), QStringLiteral("key-2"));
    }
    const int readsDuringWrites = reads;
    stop = true;
    for (const auto& reader : readers)
        QVERIFY(reader->wait(30000));

    QCOMPARE(wrongValues.load(), 0);
    QVERIFY(readsDuringWrites > readsBeforeWrites);
    // The readers raced for the first read of the share key; only one of them
    // went to the credential store.
    QCOMPARE(credentials->readCount(), 1);
    QCOMPARE(credentials->secret(QStringLiteral("tevShareKey")), QStringLiteral("key-2"));

    // Each change was on disk at once.
    QSettings file(TestSupport::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("counter")).toInt(), writes - 1);
    QVERIFY(TestSupport::readFile(TestSupport::settingsFilePath()).contains("tevPort=4724\n"));
}

void TestSettingsThreads::setValueIfNotSetIsAtomic()
{
    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
    constexpr int keyCount = 100;
    constexpr int writerCount = 6;
    for (int k = 0; k < keyCount; ++k)
        settings->remove(QStringLiteral("race/key%1").arg(k));

    QMutex lock;
    QMap<QString, int> changes;
    const QMetaObject::Connection connection =
        connect(settings, &Settings::settingChanged, [&](const QString& key) {
            QMutexLocker locker(&lock);
            ++changes[key];
        });

    std::atomic<int> ready {0};
    std::vector<std::unique_ptr<QThread>> writers;
    for (int w = 0; w < writerCount; ++w) {
        writers.emplace_back(QThread::create([&, w] {
            ++ready;
            while (ready < writerCount) {
            }
            for (int k = 0; k < keyCount; ++k)
                settings->setValueIfNotSet(QStringLiteral("race/key%1").arg(k), w);
        }));
        writers.back()->start();
    }
    for (const auto& writer : writers)
        QVERIFY(writer->wait(60000));
    disconnect(connection);

    // Each key was written once, by one writer.
    QCOMPARE(changes.size(), keyCount);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

QTEST_GUILESS_MAIN(TestSettingsThreads)
#include "tst_settingsthreads.moc"
