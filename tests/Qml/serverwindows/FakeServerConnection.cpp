/*
 * Turns each request of the windows into a map in one ordered log; no request is answered on its
 * own, and a reply signal goes out when the test asks for one. Requests pass through record(),
 * which tags the arguments with the method's name, and callsOf() later picks entries by that tag.
 * Filters are copied into plain values on the way in, so a later edit of a filter leaves the log
 * as it was. Objects made for replies have the fake as parent, so they pile up over the replies
 * and are deleted with it at the latest.
 */
#include "FakeServerConnection.h"

#include "ComboBoxObject.h"
#include "FileSearchFilter.h"
#include "TevReportFilter.h"
#include "TevReportResult.h"

#include <QMetaProperty>
#include <QVariantMap>

namespace {
// Every property but objectName, as it is now.
QVariantMap snapshot(const QObject* object)
{
    QVariantMap values;
    // A null filter gives an empty map; the callers log hasFilter beside it so that a test can
    // tell the two cases apart.
    if (!object)
        return values;
    const QMetaObject* meta = object->metaObject();
    // Inherited properties come first in a meta object's numbering, so starting at QObject's own
    // count skips objectName and still covers any base class in between.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVariant value = property.read(object);
        // Enum values go in as plain integers, which a script can compare without knowing the C++
        // type.
        if (property.isEnumType())
            value = value.toInt();
        values.insert(QString::fromLatin1(property.name()), value);
    }
    return values;
}
} // namespace

FakeServerConnection::FakeServerConnection(int replyTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_replyTimeoutMs(replyTimeoutMs)
{
}

void FakeServerConnection::setIsConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit isConnectedChanged();
}

void FakeServerConnection::record(const QString& name, const QVariantMap& arguments)
{
    // Works on a copy. The name is inserted last, so it would replace an argument that used the
    // key "call".
    QVariantMap call = arguments;
    call.insert(QStringLiteral("call"), name);
    m_calls.append(call);
    emit callsChanged();
}

void FakeServerConnection::getDvrNames()
{
    record(QStringLiteral("getDvrNames"));
}

void FakeServerConnection::getDriverNames()
{
    record(QStringLiteral("getDriverNames"));
}

void FakeServerConnection::getClassifications()
{
    record(QStringLiteral("getClassifications"));
}

void FakeServerConnection::getRecordDays(FileSearchFilter* filter)
{
    record(QStringLiteral("getRecordDays"), {{QStringLiteral("filter"), snapshot(filter)},
                                             {QStringLiteral("hasFilter"), filter != nullptr}});
}

void FakeServerConnection::generateReport(TevReportFilter* filter)
{
    record(QStringLiteral("generateReport"), {{QStringLiteral("filter"), snapshot(filter)},
                                              {QStringLiteral("hasFilter"), filter != nullptr}});
}

void FakeServerConnection::setFileClassification(QString filePath, int classId, QString desc)
{
    record(QStringLiteral("setFileClassification"), {{QStringLiteral("filePath"), filePath},
                                                     {QStringLiteral("classId"), classId},
                                                     {QStringLiteral("desc"), desc}});
}

QList<QObject*> FakeServerConnection::addUnclassified(QList<QObject*> list)
{
    // The list came by value, so the caller's own stays as it was. Each call creates another
    // entry.
    list.prepend(new ComboBoxObject(-1, QStringLiteral("Unclassified"), this));
    return list;
}

void FakeServerConnection::clearCalls()
{
    m_calls.clear();
    emit callsChanged();
}

QVariantList FakeServerConnection::callsOf(const QString& name) const
{
    QVariantList found;
    for (const QVariant& call : m_calls) {
        // The comparison is case-sensitive, and a name that was never logged gives an empty list.
        if (call.toMap().value(QStringLiteral("call")).toString() == name)
            found.append(call);
    }
    return found;
}

QList<QObject*> FakeServerConnection::choices(const QStringList& names)
{
    QList<QObject*> list;
    // The position becomes the number: "A", "B" give 0 and 1, and a repeated name gets a number of
    // its own.
    for (int i = 0; i < names.size(); ++i)
        list.append(new ComboBoxObject(i, names.at(i), this));
    return list;
}

void FakeServerConnection::replyDvrNames(const QStringList& names)
{
    emit dvrNamesReceived(choices(names));
}

void FakeServerConnection::replyDriverNames(const QStringList& names)
{
    emit driverNamesReceived(choices(names));
}

void FakeServerConnection::replyClassifications(const QVariantList& entries)
{
    QList<QObject*> list;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        // Here the test picks the ids itself, unlike in choices(); a missing id reads as 0.
        list.append(new ComboBoxObject(map.value(QStringLiteral("id")).toInt(),
                                       map.value(QStringLiteral("name")).toString(), this));
    }
    emit classificationsReceived(list);
}

void FakeServerConnection::replyReport(const QVariantList& rows)
{
    QList<QObject*> list;
    for (const QVariant& entry : rows) {
        const QVariantMap map = entry.toMap();
        auto* row = new TevReportResult(this);
        // A missing key reads as an empty string or 0, so a test can leave out the columns it does
        // not check.
        row->setDvrName(map.value(QStringLiteral("dvrName")).toString());
        row->setDriverName(map.value(QStringLiteral("driverName")).toString());
        row->setRank(map.value(QStringLiteral("rank")).toInt());
        row->setSpeedEvents(map.value(QStringLiteral("speedEvents")).toInt());
        row->setAccelEvents(map.value(QStringLiteral("accelEvents")).toInt());
        row->setButtonEvents(map.value(QStringLiteral("buttonEvents")).toInt());
        list.append(row);
    }
    emit reportReceived(list);
}
