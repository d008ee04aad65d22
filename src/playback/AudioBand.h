#pragma once

#include <QObject>
#include <QString>

/// One gain of the audio equalizer: a band of the media engine's graphic equalizer,
/// or the preamplifier (index -1, frequency 0, shown by its name).
class AudioBand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double frequency READ frequency CONSTANT)
    Q_PROPERTY(QString displayLabel READ displayLabel CONSTANT)

public:
    explicit AudioBand(QObject* parent = nullptr);
    AudioBand(int index, float frequency, QObject* parent = nullptr);
    explicit AudioBand(QString name, QObject* parent = nullptr);

    int index() const;
    /// Gain in dB.
    double value() const;
    /// A value that is not a finite number is refused: nothing is stored or announced.
    void setValue(double value);
    /// Centre frequency in Hz; 0 for the preamplifier.
    double frequency() const;
    QString name() const;
    /// The name for the preamplifier, otherwise the frequency as "60 Hz" or "1 KHz".
    QString displayLabel() const;

signals:
    void valueChanged();

private:
    // Loading saved settings sets values without announcing them.
    friend class AudioEqualizer;

    int m_index = -1;
    double m_value = 0;
    double m_frequency = 0;
    QString m_name;
};
