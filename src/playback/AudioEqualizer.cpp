/*
 * Keeps a preamplifier and one AudioBand per band the media engine reports, and copies their gains
 * to and from the settings. A change runs from AudioBand::setValue() through valueChanged to the
 * handlers here, which send it on with its value. The constructor creates the bands before it
 * loads, since loading only fills in bands that exist. Setters change memory alone; the store is
 * written by saveEqualizerSettings().
 */
#include "AudioEqualizer.h"

#include "QmlMediaAudio.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

const QString enabledKey = QStringLiteral("eqEnabled");
const QString preAmpKey = QStringLiteral("eqPreAmpValue");
const QString bandsKey = QStringLiteral("eqBands");
constexpr double defaultPreAmp = 10;

Settings* settings()
{
    return SettingsManager::settingsManager()->persistantSettings();
}

} // namespace

AudioEqualizer::AudioEqualizer(QObject* parent)
    : QObject(parent)
{
    m_preAmp = new AudioBand(QStringLiteral("Preamp"), this);
    connect(m_preAmp, &AudioBand::valueChanged, this, &AudioEqualizer::onPreAmpValueChanged);

    const int count = int(QmlMediaAudio::get_equalizer_band_count());
    for (int i = 0; i < count; ++i) {
        auto* band = new AudioBand(i, float(QmlMediaAudio::get_equalizer_band_frequency(i)), this);
        connect(band, &AudioBand::valueChanged, this, &AudioEqualizer::onBandValueChanged);
        m_bands.append(band);
    }

    loadEqualizerSettings();
}

AudioEqualizer::~AudioEqualizer()
{
    // QML may still hold the bands while the view that owns this object goes, so
    // they are released with the event loop rather than here.
    QList<AudioBand*> all = m_bands;
    all.prepend(m_preAmp);
    for (AudioBand* band : qAsConst(all)) {
        disconnect(band, nullptr, this, nullptr);
        // Without this the QObject destructor would delete the band at once, as a child of this
        // object.
        band->setParent(nullptr);
        band->deleteLater();
    }
}

bool AudioEqualizer::enabled() const
{
    return m_enabled;
}

void AudioEqualizer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

AudioBand* AudioEqualizer::preAmp() const
{
    return m_preAmp;
}

QList<QObject*> AudioEqualizer::bands() const
{
    QList<QObject*> objects;
    objects.reserve(m_bands.size());
    // Copied one by one because a QList<AudioBand*> does not convert to the QList<QObject*> that
    // the QML property is declared with.
    for (AudioBand* band : m_bands)
        objects.append(band);
    return objects;
}

const QList<AudioBand*>& AudioEqualizer::bandList() const
{
    return m_bands;
}

void AudioEqualizer::saveEqualizerSettings()
{
    QJsonArray array;
    for (const AudioBand* band : qAsConst(m_bands)) {
        QJsonObject entry;
        entry.insert(QStringLiteral("idx"), band->index());
        entry.insert(QStringLiteral("freq"), band->frequency());
        entry.insert(QStringLiteral("val"), band->value());
        array.append(entry);
    }

    Settings* store = settings();
    store->setValue(enabledKey, m_enabled);
    store->setValue(preAmpKey, m_preAmp->value());
    // A single band would be stored as [{"freq":60,"idx":0,"val":3.5}]. Loading matches entries by
    // "idx" and "freq", so both must be written along with the gain.
    store->setValue(bandsKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void AudioEqualizer::loadEqualizerSettings()
{
    Settings* store = settings();
    m_enabled = store->boolValue(enabledKey, false);

    // A text that is not a finite number ("nan", "inf", or anything unparsable) is
    // treated as no saved value: such a gain must never reach the players.
    bool ok = false;
    const double preAmp = store->value(preAmpKey, defaultPreAmp).toDouble(&ok);
    m_preAmp->m_value = ok && std::isfinite(preAmp) ? preAmp : defaultPreAmp;

    // A missing or malformed text gives a document that is not an array, so the loop below has
    // nothing to do and the bands keep the gains they have.
    const QJsonDocument document = QJsonDocument::fromJson(store->value(bandsKey).toByteArray());
    const QJsonArray entries = document.isArray() ? document.array() : QJsonArray();
    for (const QJsonValue& element : entries) {
        const QJsonObject entry = element.toObject();
        const int index = entry.value(QStringLiteral("idx")).toInt();
        const double frequency = entry.value(QStringLiteral("freq")).toDouble();
        const double value = entry.value(QStringLiteral("val")).toDouble();
        if (!std::isfinite(value))
            continue;
        // With idx 1, freq 170 and val 3.5, band 1 gets 3.5 if its frequency is 170; if it is 180,
        // the entry is dropped.
        for (AudioBand* band : qAsConst(m_bands)) {
            // Saved by a media engine with other bands: only an exact match counts.
            if (band->index() == index && band->frequency() == frequency) {
                band->m_value = value;
                break;
            }
        }
    }
}

void AudioEqualizer::onPreAmpValueChanged()
{
    emit preAmpValueChanged(m_preAmp->value());
}

void AudioEqualizer::onBandValueChanged()
{
    // One handler serves all the bands, so the sender tells which one changed. It is null when the
    // method is called directly instead of by a signal.
    auto* band = qobject_cast<AudioBand*>(sender());
    if (band)
        emit bandValueChanged(band->index(), band->value());
}
