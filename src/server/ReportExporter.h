#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

/// Saves the rows of an event report as a comma-separated file and tells the user
/// the outcome.
class ReportExporter : public QObject
{
    Q_OBJECT

public:
    /// Shows the outcome to the user; a modal message box unless replaced.
    using Presenter = std::function<void(bool success, const QString& message)>;

    explicit ReportExporter(QObject* parent = nullptr);

    /// path is the file URL or path from the save dialog; reportResults holds
    /// TevReportResult rows; type 0 is full detail, 1 driver ranking.
    Q_INVOKABLE void exportReport(QString path, QList<QObject*> reportResults, int type);

    /// The CSV text of the rows, as exportReport writes it.
    static QByteArray reportText(const QList<QObject*>& reportResults, int type);
    /// One field: quoted when it holds a comma, quote or line break; an apostrophe
    /// first when it starts like a spreadsheet formula.
    static QString csvField(const QString& text);

    /// Replaces the presenter of every exporter (tests); an empty one restores the
    /// message box.
    static void setPresenter(Presenter presenter);

signals:
    /// The outcome, after the file was closed.
    void exportFinished(bool success, QString message);
};
