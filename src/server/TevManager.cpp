#include "TevManager.h"

TevManager::TevManager(QObject* parent)
    : QObject(parent)
{
}

TevManager* TevManager::tevManager()
{
    static TevManager* const instance = new TevManager();
    return instance;
}
