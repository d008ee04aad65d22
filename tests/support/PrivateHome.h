#pragma once

#include <QDate>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

// A temporary HOME for a child process of the real program, so that it never
// touches the user's own settings, logs or instance.
class PrivateHome
{
public:
    QString path() const { return m_dir.path(); }
    QString appDataPath() const { return path() + QStringLiteral("/.local/share/Kestrow/Quellar"); }
    QString settingsPath() const { return appDataPath() + QStringLiteral("/setings.ini"); }
    QString logPath() const
    {
        return appDataPath() + QStringLiteral("/logs/log_")
               + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path() + QStringLiteral("/.cache"));
        // The web engine's sandbox cannot run as root.
        if (::getuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return env;
    }

private:
    QTemporaryDir m_dir;
};
