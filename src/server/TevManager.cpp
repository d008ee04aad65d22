#include "TevManager.h"

TevManager* TevManager::s_instance = nullptr;

TevManager::TevManager(QObject* parent)
    : QObject(parent)
{
}

TevManager* TevManager::tevManager()
{
    if (!s_instance)
        s_instance = new TevManager();
    return s_instance;
}
