#pragma once

#include <QObject>

class QQmlEngine;

/// Sets up each QML test file's engine as the program sets up its own: the QML
/// types of the player view and the context objects it calls. The engine behind
/// frameManagerFactory is the real one or, with QUELLAR_FAKE_ENGINE, a fake that
/// records its calls; workingDirectory is QUELLAR_TEST_WORKING_DIR.
class PlayerTestSetup : public QObject
{
    Q_OBJECT

public:
    PlayerTestSetup();

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);

private:
    QObject* m_factory = nullptr;
    QObject* m_library = nullptr;
    QObject* m_support = nullptr;
};
