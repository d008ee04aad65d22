/*
 * Tests an equalizer model of ten bands and a preamplifier: its defaults, its storage as settings
 * keys with the bands in JSON, its change signals, its labels and the lifetime of its band
 * objects. The tests share one settings store, whose equalizer keys are removed before each test.
 * A new AudioEqualizer loads from that store in its constructor, so the loading tests write the
 * keys first and then create the model. The saving tests go the other way and read the file back
 * through a separate QSettings. The application identity and the private data folder must be set
 * up before the store is first used.
 */
#include "AudioBand.h"
#include "AudioEqualizer.h"
#include "QmlMediaAudio.h"

#include "EqualizerTestSupport.h"
#include "QtMessageGuard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace EqualizerTestSupport;

namespace {

// The band table of Debian's libvlc 3.0 (ISO octave bands).
const QList<double> debianFrequencies = { 31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000 };

// Gains in band order, without the preamplifier, so that a test can compare the whole model with
// flat() or flatExcept().
QList<double> bandValues(const AudioEqualizer& equalizer)
{
    QList<double> values;
    for (const AudioBand* band : equalizer.bandList())
        values << band->value();
    return values;
}

QList<double> flat()
{
    return QList<double>() << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0;
}

// The index must be 0 to 9, as the list is not grown. flatExcept(3, 4.5) is a flat equalizer with
// 4.5 on the 250 Hz band.
QList<double> flatExcept(int index, double value)
{
    QList<double> values = flat();
    values[index] = value;
    return values;
}

QString frequencyText(double frequency)
{
    // 17 significant digits are enough to restore any double exactly. With fewer, a frequency that
    // is off only in its last digit would be written as the exact one, and the matching tests
    // would lose their point.
    return QString::number(frequency, 'g', 17);
}

QString entry(int index, double frequency, double value)
{
    // Builds one saved band as JSON text: entry(3, 250, 4.5) gives {"idx":3,"freq":250,"val":4.5}.
    return QStringLiteral("{\"idx\":%1,\"freq\":%2,\"val\":%3}")
        .arg(index)
        .arg(frequencyText(frequency), QString::number(value, 'g', 17));
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and, where a _data slot supplies
// rows, around each row, so one row's saved text cannot reach the next.
class TestAudioEqualizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshSettings();
    void saveAndLoadRoundTrip();
    void loadingIsSilent();
    void bandMatching_data();
    void bandMatching();
    void nonFiniteGainsRefused_data();
    void nonFiniteGainsRefused();
    void nonFiniteSavedPreampIgnored_data();
    void nonFiniteSavedPreampIgnored();
    void changeSignals();
    void displayLabel_data();
    void displayLabel();
    void destructionReleasesBands();
};

void TestAudioEqualizer::initTestCase()
{
    QtMessageGuard::install();
    QString failure;
    // Must come before the first settings() call, because it sets the organization and application
    // names and empties the data folder. If the home folder is not the private one it fails before
    // deleting anything, and Qt Test then runs none of the tests.
    QVERIFY2(prepareApplication(&failure), qPrintable(failure));
    QVERIFY(settings());
}

void TestAudioEqualizer::init()
{
    clearEqualizerKeys();
}

void TestAudioEqualizer::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    // Any Qt message gathered during a test fails it, with the message texts as the reason.
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestAudioEqualizer::freshSettings()
{
    AudioEqualizer equalizer;
    QVERIFY(!equalizer.enabled());
    // Without saved settings the preamplifier starts at 10 while the bands start at 0. Its index
    // of -1 and frequency of 0 set it apart from the real bands.
    QCOMPARE(equalizer.preAmp()->value(), 10.0);
    QCOMPARE(equalizer.preAmp()->index(), -1);
    QCOMPARE(equalizer.preAmp()->frequency(), 0.0);
    QCOMPARE(equalizer.preAmp()->parent(), &equalizer);

    QCOMPARE(int(QmlMediaAudio::get_equalizer_band_count()), debianFrequencies.size());
    const QList<AudioBand*>& bands = equalizer.bandList();
    QCOMPARE(bands.size(), debianFrequencies.size());
    for (int i = 0; i < bands.size(); ++i) {
        QCOMPARE(bands.at(i)->index(), i);
        // All ten frequencies, even 31.25 and 62.5, are exact in a float as well as in a double,
        // so no rounding enters these comparisons.
        QCOMPARE(bands.at(i)->frequency(), debianFrequencies.at(i));
        QCOMPARE(bands.at(i)->frequency(), QmlMediaAudio::get_equalizer_band_frequency(i));
        QCOMPARE(bands.at(i)->value(), 0.0);
        QCOMPARE(bands.at(i)->parent(), &equalizer);
    }

    // QML reads the same objects through the properties.
    const QList<QObject*> listed = equalizer.property("bands").value<QList<QObject*>>();
    // value() gives an empty list if the property has another type, so the size is checked before
    // the loop, which would otherwise pass without comparing anything.
    QCOMPARE(listed.size(), bands.size());
    for (int i = 0; i < listed.size(); ++i)
        QCOMPARE(listed.at(i), static_cast<QObject*>(bands.at(i)));
    QCOMPARE(equalizer.property("preAmp").value<AudioBand*>(), equalizer.preAmp());

    // Creating the model writes nothing.
    QVERIFY(!settings()->contains(QStringLiteral("eqEnabled")));
    QVERIFY(!settings()->contains(QStringLiteral("eqBands")));
}

void TestAudioEqualizer::saveAndLoadRoundTrip()
{
    // Values that a short number format would round, and gains outside the sliders' range.
    const QList<double> values = { 1.2345678901234567, -20, 20, 0.1, -0.30000000000000004,
                                   7, 25, -19.999, 3.3, -1e-9 };
    {
        AudioEqualizer equalizer;
        equalizer.setEnabled(true);
        equalizer.preAmp()->setValue(-3.141592653589793);
        for (int i = 0; i < values.size(); ++i)
            equalizer.bandList().at(i)->setValue(values.at(i));

        // The spy is created after the setters have run, so it counts only what saving writes: one
        // change for each of the three keys, in a fixed order.
        QSignalSpy written(settings(), &Settings::settingChanged);
        equalizer.saveEqualizerSettings();
        QCOMPARE(written.count(), 3);
        QCOMPARE(written.at(0).at(0).toString(), QStringLiteral("eqEnabled"));
        QCOMPARE(written.at(1).at(0).toString(), QStringLiteral("eqPreAmpValue"));
        QCOMPARE(written.at(2).at(0).toString(), QStringLiteral("eqBands"));
    }

    // What reached the file, read by a store of its own.
    {
        QSettings file(settingsFilePath(), QSettings::IniFormat);
        QVERIFY(file.value(QStringLiteral("eqEnabled")).toBool());
        // Compared with == because QCOMPARE accepts doubles that differ by a tiny relative amount,
        // which would hide a rounded number in the file.
        QVERIFY(file.value(QStringLiteral("eqPreAmpValue")).toDouble() == -3.141592653589793);
        const QByteArray text = file.value(QStringLiteral("eqBands")).toByteArray();
        // The JSON must be in compact form, without spaces or line breaks.
        QVERIFY2(!text.contains(' ') && !text.contains('\n'), text.constData());
        const QJsonDocument document = QJsonDocument::fromJson(text);
        QVERIFY(document.isArray());
        const QJsonArray array = document.array();
        QCOMPARE(array.size(), values.size());
        for (int i = 0; i < array.size(); ++i) {
            const QJsonObject object = array.at(i).toObject();
            // QJsonObject returns its keys sorted, so this checks which members exist and not
            // their order in the text.
            QCOMPARE(object.keys(), (QStringList{ "freq", "idx", "val" }));
            // The default of -1 keeps an absent index from passing as 0 in the first element.
            QCOMPARE(object.value(QStringLiteral("idx")).toInt(-1), i);
            QVERIFY(object.value(QStringLiteral("freq")).toDouble() == debianFrequencies.at(i));
            QVERIFY(object.value(QStringLiteral("val")).toDouble() == values.at(i));
        }
    }

    AudioEqualizer loaded;
    QVERIFY(loaded.enabled());
    // No load call is needed here; the constructor has already read the settings.
    QVERIFY(loaded.preAmp()->value() == -3.141592653589793);
    const QList<double> restored = bandValues(loaded);
    for (int i = 0; i < values.size(); ++i)
        QVERIFY2(restored.at(i) == values.at(i), qPrintable(QString::number(i)));

    // Saving the loaded model writes the same text again.
    const QByteArray first = settings()->value(QStringLiteral("eqBands")).toByteArray();
    loaded.saveEqualizerSettings();
    // The text must stay identical through a load and a save, so repeated saving cannot make the
    // values drift.
    QCOMPARE(settings()->value(QStringLiteral("eqBands")).toByteArray(), first);
}

void TestAudioEqualizer::loadingIsSilent()
{
    AudioEqualizer equalizer;
    // The spies are attached to a finished model and the keys are written afterwards, so the
    // explicit load below is the only thing that could trigger them.
    QSignalSpy enabled(&equalizer, &AudioEqualizer::enabledChanged);
    QSignalSpy preAmp(&equalizer, &AudioEqualizer::preAmpValueChanged);
    QSignalSpy band(&equalizer, &AudioEqualizer::bandValueChanged);
    QSignalSpy preAmpBand(equalizer.preAmp(), &AudioBand::valueChanged);
    QSignalSpy firstBand(equalizer.bandList().at(0), &AudioBand::valueChanged);

    settings()->setValue(QStringLiteral("eqEnabled"), true);
    settings()->setValue(QStringLiteral("eqPreAmpValue"), 4.5);
    settings()->setValue(QStringLiteral("eqBands"),
                         QStringLiteral("[%1]").arg(entry(0, debianFrequencies.at(0), -6)).toUtf8());
    equalizer.loadEqualizerSettings();

    QVERIFY(equalizer.enabled());
    QCOMPARE(equalizer.preAmp()->value(), 4.5);
    QCOMPARE(bandValues(equalizer), flatExcept(0, -6));
    // Loading changes the values without emitting anything. Code that follows the model by its
    // signals must therefore read the values itself after a load.
    QCOMPARE(enabled.count(), 0);
    QCOMPARE(preAmp.count(), 0);
    QCOMPARE(band.count(), 0);
    QCOMPARE(preAmpBand.count(), 0);
    QCOMPARE(firstBand.count(), 0);
}

void TestAudioEqualizer::bandMatching_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QList<double>>("expected");

    const double f3 = debianFrequencies.at(3);
    // The next double above 250, about 2.8e-14 higher. It is written as 250.00000000000003 and
    // must not match the band.
    const double f3Off = std::nextafter(f3, 1e9);
    auto array = [](const QStringList& entries) {
        return QStringLiteral("[%1]").arg(entries.join(QLatin1Char(','))).toUtf8();
    };

    // A saved gain is applied only if both its index and its exact frequency fit the same band;
    // otherwise that entry is ignored and the band keeps 0.
    QTest::newRow("exact index and frequency") << array({ entry(3, f3, 4.5) }) << flatExcept(3, 4.5);
    QTest::newRow("frequency off in the last digit") << array({ entry(3, f3Off, 4.5) }) << flat();
    QTest::newRow("frequency of a float band table") << array({ entry(0, 31.25000001, 4.5) }) << flat();
    // Index 4 belongs to the 500 Hz band, so an entry with 250 Hz fits neither band 4 nor band 3.
    QTest::newRow("index of another band") << array({ entry(4, f3, 4.5) }) << flat();
    QTest::newRow("preamplifier entry") << array({ entry(-1, 0, 4.5) }) << flat();
    QTest::newRow("members missing") << array({ QStringLiteral("{\"val\":5}") }) << flat();
    QTest::newRow("whole number written as a fraction")
        << QStringLiteral("[{\"idx\":3.0,\"freq\":250.0,\"val\":2}]").toUtf8() << flatExcept(3, 2);
    QTest::newRow("fractional index") << QStringLiteral("[{\"idx\":3.5,\"freq\":250,\"val\":2}]").toUtf8()
                                      << flat();
    QTest::newRow("later entry wins") << array({ entry(3, f3, 1), entry(3, f3, -2) }) << flatExcept(3, -2);
    // Elements of the wrong type are skipped one by one, and the valid entry after them still
    // counts.
    QTest::newRow("elements that are no objects")
        << array({ QStringLiteral("5"), QStringLiteral("\"x\""), entry(3, f3, 9) }) << flatExcept(3, 9);
    // Only the last entry agrees with this band table, at index 9 and 16000 Hz. The others differ
    // in frequency, for example 60 against 31.25 at index 0.
    QTest::newRow("a band table of another engine")
        << array({ entry(0, 60, 1), entry(1, 170, 2), entry(2, 310, 3), entry(9, 16000, 7) })
        << flatExcept(9, 7);
    QTest::newRow("not an array") << entry(3, f3, 4.5).toUtf8() << flat();
    QTest::newRow("unparsable text") << QByteArray("[{\"idx\":3,") << flat();
    // 1e999 does not fit a double and makes the whole text invalid, so the correct entry for band
    // 2 is lost too.
    QTest::newRow("number out of range") << array({ entry(2, 125, 1), QStringLiteral("{\"idx\":3,\"freq\":250,\"val\":1e999}") })
                                         << flat();
    QTest::newRow("empty") << QByteArray() << flat();
}

void TestAudioEqualizer::bandMatching()
{
    QFETCH(QByteArray, saved);
    QFETCH(QList<double>, expected);

    settings()->setValue(QStringLiteral("eqBands"), saved);
    // Created after the key is written, since the constructor does the loading.
    AudioEqualizer equalizer;
    const QList<double> values = bandValues(equalizer);
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(values.at(i) == expected.at(i), qPrintable(QStringLiteral("band %1: %2").arg(i).arg(values.at(i))));
}

void TestAudioEqualizer::nonFiniteGainsRefused_data()
{
    QTest::addColumn<double>("gain");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void TestAudioEqualizer::nonFiniteGainsRefused()
{
    QFETCH(double, gain);

    AudioEqualizer equalizer;
    AudioBand* band = equalizer.bandList().at(5);
    // Starting gains other than the defaults show that a refused value leaves the old one in place
    // and does not reset it. The spies follow later, so these two changes are not counted.
    band->setValue(3);
    equalizer.preAmp()->setValue(-2);

    QSignalSpy bandChanged(band, &AudioBand::valueChanged);
    QSignalSpy bandValue(&equalizer, &AudioEqualizer::bandValueChanged);
    QSignalSpy preAmpValue(&equalizer, &AudioEqualizer::preAmpValueChanged);
    band->setValue(gain);
    equalizer.preAmp()->setValue(gain);
    // QML writes through the property.
    QVERIFY(band->setProperty("value", gain));
    // setProperty() returned true because the property exists and can be written; that the setter
    // refused the number shows only in the unchanged value.
    QCOMPARE(band->value(), 3.0);
    QCOMPARE(equalizer.preAmp()->value(), -2.0);
    QCOMPARE(bandChanged.count(), 0);
    QCOMPARE(bandValue.count(), 0);
    QCOMPARE(preAmpValue.count(), 0);

    equalizer.saveEqualizerSettings();
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    const QByteArray bands = file.value(QStringLiteral("eqBands")).toByteArray();
    QVERIFY(QJsonDocument::fromJson(bands).isArray());
    // Qt writes a non-finite number in JSON as null, so that word is searched for along with nan
    // and inf.
    QVERIFY2(!bands.contains("null") && !bands.toLower().contains("nan") && !bands.toLower().contains("inf"),
             bands.constData());
    QVERIFY(file.value(QStringLiteral("eqPreAmpValue")).toDouble() == -2);
}

void TestAudioEqualizer::nonFiniteSavedPreampIgnored_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<double>("expected");
    // Qt's text conversion accepts "nan" and "inf" as numbers, so a successful conversion is not
    // enough; the model must also test for a finite value. In these cases, as with text that is no
    // number, the default of 10 stays.
    QTest::newRow("nan") << "nan" << 10.0;
    QTest::newRow("inf") << "inf" << 10.0;
    QTest::newRow("-inf") << "-inf" << 10.0;
    QTest::newRow("no number") << "loud" << 10.0;
    QTest::newRow("a number") << "-7.5" << -7.5;
}

void TestAudioEqualizer::nonFiniteSavedPreampIgnored()
{
    QFETCH(QString, saved);
    QFETCH(double, expected);

    // A hand-edited or damaged settings file.
    settings()->setValue(QStringLiteral("eqPreAmpValue"), saved);
    AudioEqualizer equalizer;
    QVERIFY(std::isfinite(equalizer.preAmp()->value()));
    QCOMPARE(equalizer.preAmp()->value(), expected);
}

void TestAudioEqualizer::changeSignals()
{
    AudioEqualizer equalizer;
    AudioBand* band = equalizer.bandList().at(7);
    QSignalSpy bandChanged(band, &AudioBand::valueChanged);
    QSignalSpy bandValue(&equalizer, &AudioEqualizer::bandValueChanged);
    QSignalSpy preAmpValue(&equalizer, &AudioEqualizer::preAmpValueChanged);
    QSignalSpy enabled(&equalizer, &AudioEqualizer::enabledChanged);

    band->setValue(-4.25);
    // Setting the same gain again must emit nothing, so both counts stay at 1.
    band->setValue(-4.25);
    QCOMPARE(bandChanged.count(), 1);
    QCOMPARE(bandValue.count(), 1);
    // The model passes the change on with the band's index and new gain, so a listener need not
    // know which object sent it.
    QCOMPARE(bandValue.at(0), (QVariantList{ 7, -4.25 }));

    QVERIFY(equalizer.preAmp()->setProperty("value", 12.5));
    equalizer.preAmp()->setValue(12.5);
    QCOMPARE(preAmpValue.count(), 1);
    QCOMPARE(preAmpValue.at(0).at(0).toDouble(), 12.5);
    // Still 1 from the band change above: the preamplifier reports through its own signal and
    // never as a band.
    QCOMPARE(bandValue.count(), 1);

    QVERIFY(equalizer.setProperty("enabled", true));
    equalizer.setEnabled(true);
    // The first call turned the model on and the second changed nothing, so one signal is
    // expected; switching off then adds the second.
    QCOMPARE(enabled.count(), 1);
    equalizer.setEnabled(false);
    QCOMPARE(enabled.count(), 2);
    QVERIFY(!equalizer.enabled());
}

void TestAudioEqualizer::displayLabel_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QString>("label");
    // Below 1000 the label is in Hz; from 1000 on the frequency is divided by 1000 and shown in
    // KHz. Six significant digits are kept, so 1234567 becomes 1234.567 and is shown as 1234.57.
    QTest::newRow("60 Hz") << 60.0 << "60 Hz";
    QTest::newRow("31.25 Hz") << 31.25 << "31.25 Hz";
    QTest::newRow("999.5 Hz") << 999.5 << "999.5 Hz";
    QTest::newRow("1000 Hz") << 1000.0 << "1 KHz";
    QTest::newRow("12 000 Hz") << 12000.0 << "12 KHz";
    QTest::newRow("16 000 Hz") << 16000.0 << "16 KHz";
    QTest::newRow("six digits") << 1234567.0 << "1234.57 KHz";
}

void TestAudioEqualizer::displayLabel()
{
    QFETCH(double, frequency);
    // The band takes a float, and each frequency in the rows is exact in one, so the cast does not
    // alter a label.
    AudioBand band(3, float(frequency));
    QTEST(band.displayLabel(), "label");
    QTEST(band.property("displayLabel").toString(), "label");
}

void TestAudioEqualizer::destructionReleasesBands()
{
    AudioEqualizer equalizer;
    QCOMPARE(equalizer.preAmp()->displayLabel(), QStringLiteral("Preamp"));
    // A default-constructed band has an empty label, so the "Preamp" text does not come from the
    // plain default constructor.
    QCOMPARE(AudioBand().displayLabel(), QString());

    auto* model = new AudioEqualizer;
    // QPointer turns null when its object is destroyed, which lets the test see the moment of
    // release without touching freed memory.
    QList<QPointer<AudioBand>> bands;
    bands << model->preAmp();
    for (AudioBand* band : model->bandList())
        bands << band;
    delete model;

    // The bands outlive the model until the event loop releases them, so a view
    // still bound to them reads and writes them safely meanwhile.
    for (const QPointer<AudioBand>& band : qAsConst(bands)) {
        QVERIFY(band);
        // The model's destructor has to detach the bands, because QObject deletes any children it
        // still has at once.
        QVERIFY(!band->parent());
        band->setValue(1);
    }
    // No event loop runs in this test, so the pending deletions are delivered by hand; the null
    // receiver means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<AudioBand>& band : qAsConst(bands))
        QVERIFY(!band);
}

// Creates a QCoreApplication without a GUI. It must exist before initTestCase(), which asks it for
// the program's file path.
QTEST_GUILESS_MAIN(TestAudioEqualizer)
#include "tst_audioequalizer.moc"
