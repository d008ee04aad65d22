/*
 * Exposes start-up flags as writable properties. The platform flags get their defaults from the
 * compile target, and the setters can override them. Without a notify signal, a QML binding does
 * not follow a later write.
 */
#pragma once

#include <QObject>
#include <QString>

/// Flags of the current run. They are set during start-up only, so they carry no
/// change signals.
class GlobalSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool disableTev READ disableTev WRITE setDisableTev)
    Q_PROPERTY(QString argFile READ argFile WRITE setArgFile)
    Q_PROPERTY(bool isWinOs READ isWinOs WRITE setIsWinOs)
    Q_PROPERTY(bool isMacOs READ isMacOs WRITE setIsMacOs)

public:
    explicit GlobalSettings(QObject* parent = nullptr);

    bool disableTev() const;
    void setDisableTev(bool disableTev);

    QString argFile() const;
    void setArgFile(const QString& argFile);

    bool isWinOs() const;
    void setIsWinOs(bool isWinOs);

    bool isMacOs() const;
    void setIsMacOs(bool isMacOs);

private:
    bool m_disableTev = false;
    QString m_argFile;
#ifdef Q_OS_WIN
    // The two platform flags are independent: both start false on Linux, and setting one does not
    // clear the other.
    bool m_isWinOs = true;
#else
    bool m_isWinOs = false;
#endif
#ifdef Q_OS_MACOS
    bool m_isMacOs = true;
#else
    bool m_isMacOs = false;
#endif
};
