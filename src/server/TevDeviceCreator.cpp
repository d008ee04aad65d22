#include "TevDeviceCreator.h"

#include "SettingsManager.h"

TevDeviceCreator::TevDeviceCreator(SettingsManager* settings, StreamMaker maker)
    : m_settings(settings)
    , m_maker(std::move(maker))
{
}

QIODevice* TevDeviceCreator::operator()(const QString& path) const
{
    if (!m_settings || !m_maker)
        return nullptr;
    return m_maker(path, m_settings->getTevAddress(), m_settings->getTevPort(), m_settings->getTevShareKey());
}

RecordingDeviceFactory::Creator TevDeviceCreator::creator(SettingsManager* settings, StreamMaker maker)
{
    if (!settings || !maker)
        return {};
    return TevDeviceCreator(settings, std::move(maker));
}
