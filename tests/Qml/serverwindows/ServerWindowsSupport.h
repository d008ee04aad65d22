#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

/// What the server window tests need outside QML: a folder for screenshots and
/// exported files, files read back as they lie on disk, server recordings with a
/// classification, and the outcomes the report writer would have shown.
class ServerWindowsSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString artifactDir READ artifactDir CONSTANT)
    Q_PROPERTY(QVariantList exportMessages READ exportMessages NOTIFY exportMessagesChanged)

public:
    explicit ServerWindowsSupport(QObject* parent = nullptr);
    ~ServerWindowsSupport() override;

    QString artifactDir() const;
    QVariantList exportMessages() const { return m_exportMessages; }

    /// The bytes of a file as Latin-1 text, "" when it cannot be read.
    Q_INVOKABLE QString readFile(const QString& path) const;
    Q_INVOKABLE bool fileExists(const QString& path) const;
    Q_INVOKABLE bool removeFile(const QString& path) const;
    Q_INVOKABLE void clearExportMessages();
    /// A server recording at `path` whose header holds the classification ids
    /// and note given. Owned by the support object.
    /// Saves what the window shows, its own background included, as a PNG file.
    Q_INVOKABLE bool saveWindowPicture(QObject* window, const QString& path) const;
    Q_INVOKABLE QObject* serverRecording(const QString& path, const QVariantList& classificationIds,
                                                 const QString& note);

signals:
    void exportMessagesChanged();

private:
    QVariantList m_exportMessages;
};
