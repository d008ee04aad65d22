#include "AudioBand.h"

#include <cmath>

AudioBand::AudioBand(QObject* parent)
    : QObject(parent)
{
}

AudioBand::AudioBand(int index, float frequency, QObject* parent)
    : QObject(parent)
    , m_index(index)
    , m_frequency(frequency)
{
}

AudioBand::AudioBand(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

int AudioBand::index() const
{
    return m_index;
}

double AudioBand::value() const
{
    return m_value;
}

void AudioBand::setValue(double value)
{
    // libvlc clamps an infinite gain and rejects NaN, so such a value would differ
    // from what is played; it is never stored or saved either.
    if (!std::isfinite(value) || value == m_value)
        return;
    m_value = value;
    emit valueChanged();
}

double AudioBand::frequency() const
{
    return m_frequency;
}

QString AudioBand::name() const
{
    return m_name;
}

QString AudioBand::displayLabel() const
{
    if (m_frequency == 0)
        return m_name;
    const double kilohertz = m_frequency / 1000;
    if (kilohertz >= 1)
        return QString::number(kilohertz, 'g', 6) + QLatin1String(" KHz");
    return QString::number(m_frequency, 'g', 6) + QLatin1String(" Hz");
}
