#pragma once

#include <QObject>

class QQmlEngine;

/// Sets up each QML test file's engine as the program sets up its own for the export
/// and route windows: the real route gatherer, a fake export manager under the
/// manager's QML name, and the context objects the windows call. workingDirectory
/// holds a map page that logs every call it receives.
class ExportTestSetup : public QObject
{
    Q_OBJECT

public:
    ExportTestSetup();

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);

private:
    QObject* m_support = nullptr;
};
