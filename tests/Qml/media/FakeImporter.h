/*
 * Declares test doubles for an import filter and an importer that QML code can create by itself.
 * The filter holds no logic, only the values written to its properties. The importer's requests
 * end up in one list, which a test reads through the calls property, while the static methods let
 * C++ helpers reach importers that no C++ code created.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

/// The import filter under its QML name: plain properties, as the window fills them.
class FakeFileImportFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ImportType importType MEMBER importType)
    Q_PROPERTY(QString importPath MEMBER importPath)
    Q_PROPERTY(QDateTime startTime MEMBER startTime)
    Q_PROPERTY(QDateTime endTime MEMBER endTime)
    Q_PROPERTY(QStringList fileList MEMBER fileList)
    Q_PROPERTY(bool importAccelEvents MEMBER importAccelEvents)
    Q_PROPERTY(bool importDriverEvents MEMBER importDriverEvents)
    Q_PROPERTY(bool importSensorEvents MEMBER importSensorEvents)
    Q_PROPERTY(bool importSpeedEvents MEMBER importSpeedEvents)
    Q_PROPERTY(bool includeParkingFiles MEMBER includeParkingFiles)

public:
    enum ImportType { All = 0, PreviewFiles = 1, EventFiles = 2 };
    Q_ENUM(ImportType)

    using QObject::QObject;

    // These members are exposed without a NOTIFY signal, so a QML binding on them does not follow
    // later writes; read them at the moment they are needed.
    ImportType importType = All;
    QString importPath;
    QDateTime startTime;
    QDateTime endTime;
    QStringList fileList;
    bool importAccelEvents = false;
    bool importDriverEvents = false;
    bool importSensorEvents = false;
    bool importSpeedEvents = false;
    bool includeParkingFiles = false;
};

/// The importer under its QML name: records what it is asked; a test emits its
/// signals itself.
class FakeFileImporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls)

public:
    enum ImportDestination { Local = 0, TEV = 1 };
    Q_ENUM(ImportDestination)

    explicit FakeFileImporter(QObject* parent = nullptr);
    ~FakeFileImporter() override;

    // Static because QML makes the importers and no C++ code is handed a pointer.
    // MediaTestSupport::lastImporter() returns the last entry, or null when the list is empty.
    static QList<FakeFileImporter*> instances();
    static int cancelCount();

    // Returns a copy and has no change signal, so a test must read it again after each action.
    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE void importFilesAsync(FakeFileImportFilter* filter, int destination = Local);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void openFolder(const QString& path);

signals:
    void fileImportStarted();
    void fileImportProgress(int completed, int total);
    void filesImported(QStringList failedFiles, bool isTev);

private:
    QVariantList m_calls;
};
