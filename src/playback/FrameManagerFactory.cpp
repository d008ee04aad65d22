#include "FrameManagerFactory.h"

#include "FrameManager.h"
#include "NvrPlaybackFile.h"
#include "Qarn4FrameManager.h"

FrameManagerFactory::FrameManagerFactory(QObject* parent)
    : QObject(parent)
{
}

FrameManager* FrameManagerFactory::getQarn4FrameManager(NvrPlaybackFile* file)
{
    return new Qarn4FrameManager(file);
}
