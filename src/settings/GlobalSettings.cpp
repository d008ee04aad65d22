/*
 * Plain storage for the flags of the run: the setters take no lock and report no change, so they
 * have to be done before other threads read the values.
 */
#include "GlobalSettings.h"

GlobalSettings::GlobalSettings(QObject* parent)
    : QObject(parent)
{
}

bool GlobalSettings::disableTev() const { return m_disableTev; }
void GlobalSettings::setDisableTev(bool disableTev) { m_disableTev = disableTev; }

QString GlobalSettings::argFile() const { return m_argFile; }
void GlobalSettings::setArgFile(const QString& argFile) { m_argFile = argFile; }

bool GlobalSettings::isWinOs() const { return m_isWinOs; }
void GlobalSettings::setIsWinOs(bool isWinOs) { m_isWinOs = isWinOs; }

bool GlobalSettings::isMacOs() const { return m_isMacOs; }
void GlobalSettings::setIsMacOs(bool isMacOs) { m_isMacOs = isMacOs; }
