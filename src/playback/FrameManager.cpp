/*
 * Base of a playback engine: it finds players by channel and passes metadata on, while its
 * playback controls do nothing unless overridden. newFrame() is the fixed entry for frames and
 * leaves their handling to the virtual routeFrame().
 */
#include "FrameManager.h"

#include "FrameSource.h"
#include "MetadataAdapter.h"
#include "NvrGenericFrame.h"

FrameManager::FrameManager(QObject* parent)
    : QObject(parent)
{
}

FrameManager::FrameManager(MetadataAdapter* metadata, QObject* parent)
    : QObject(parent)
    , m_metadata(metadata)
{
}

FrameManager::~FrameManager() = default;

QmlMediaPlayer* FrameManager::getVlcPlayer(int channel) const
{
    FrameSource* source = m_videoSources.value(channel);
    return source ? source->player() : nullptr;
}

void FrameManager::play()
{
}

void FrameManager::pause()
{
}

void FrameManager::seek(float position)
{
    Q_UNUSED(position)
}

void FrameManager::stop()
{
}

void FrameManager::deinitialize()
{
}

void FrameManager::newFrame(NvrGenericFrame* frame)
{
    routeFrame(frame);
}

void FrameManager::routeFrame(NvrGenericFrame* frame)
{
    delete frame;
}

void FrameManager::metadataReceived(QSharedPointer<NvrMetadataPoint> metadata, bool isMainChannel)
{
    // A QPointer turns null when the adapter is deleted, so an engine may outlive it.
    if (m_metadata)
        m_metadata->setCurrentMetadata(metadata, isMainChannel);
}
