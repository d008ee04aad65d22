#pragma once

#include "AudioBand.h"

#include <QList>
#include <QObject>

/// The user's audio equalizer: an on/off switch, the preamplifier and one band per
/// band of the media engine's equalizer, kept in the settings under "eqEnabled",
/// "eqPreAmpValue" and "eqBands". Changes are announced for the playback engine;
/// loading the settings announces nothing.
class AudioEqualizer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(AudioBand* preAmp READ preAmp CONSTANT)
    Q_PROPERTY(QList<QObject*> bands READ bands CONSTANT)

public:
    /// Builds the bands from the media engine's band table and loads the settings.
    explicit AudioEqualizer(QObject* parent = nullptr);
    ~AudioEqualizer() override;

    bool enabled() const;
    void setEnabled(bool enabled);
    AudioBand* preAmp() const;
    QList<QObject*> bands() const;
    /// The bands in band-index order.
    const QList<AudioBand*>& bandList() const;

    Q_INVOKABLE void saveEqualizerSettings();
    Q_INVOKABLE void loadEqualizerSettings();

signals:
    void enabledChanged();
    void preAmpValueChanged(double value);
    void bandValueChanged(int index, double value);

private:
    void onPreAmpValueChanged();
    void onBandValueChanged();

    bool m_enabled = false;
    AudioBand* m_preAmp = nullptr;
    QList<AudioBand*> m_bands;
};
