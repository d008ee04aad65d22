/*
 * Keeps a single link to the storage server and stands between it and the rest of the application.
 * connectTev drops the former link, checks the settings and opens a socket; once that connects, a
 * protocol is built on it and a hello is sent, and the link counts as connected only after a
 * matching, authenticated answer. Replies are passed on only when they come from the current
 * protocol, and requests made without a protocol do nothing. The protocol is shared under a mutex
 * because upload calls use it from another thread and may still hold it after the link was
 * dropped.
 */
#include "TevManager.h"

#include "BsonProtocolEngine.h"
#include "ComboBoxObject.h"
#include "FileSearchFilter.h"
#include "LogManager.h"
#include "MethodObject.h"
#include "NetworkTokenManager.h"
#include "Settings.h"
#include "TevProtocol.h"

#include <QMetaEnum>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QTcpSocket>
#include <QThread>

namespace {
// The names that TevLinkConfig reads; a change of one of them in the store makes
// configurationProblem worth reading again. A further cipher setting has to be added in both
// places.
const char* const cipherSettings[] = {"tevCipherKey", "tevCipherIv", "tevServerId"};

// The last holder of a protocol, on whatever thread, hands it to the protocol's own
// thread for deletion; its socket goes with it.
void retireProtocol(TevProtocol* protocol)
{
    protocol->deleteLater();
}

// The receiver owns the rows of a list; handed to QML, they go when the script
// drops them, and a C++ receiver may still delete them itself.
const QList<QObject*>& givenToReceiver(const QList<QObject*>& list)
{
    for (QObject* object : list)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return list;
}

// Each name gets its position in the list as id: "A" and "B" become 0 and 1. The ids therefore
// hold only within one reply and are not known to the server.
QList<QObject*> choices(const QList<QString>& names)
{
    QList<QObject*> list;
    for (int i = 0; i < names.size(); ++i)
        list.append(new ComboBoxObject(i, names.at(i)));
    return list;
}
} // namespace

TevManager::TevManager(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<ImportStartResponse>();
    m_helloTimer.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the limit is a promise to the server.
    m_helloTimer.setTimerType(Qt::PreciseTimer);
    m_helloTimer.setInterval(HelloLimitMs);
    connect(&m_helloTimer, &QTimer::timeout, this, &TevManager::checkConnected);
}

TevManager::~TevManager()
{
    // Listeners still hear that the list is gone; no state changes are announced
    // from a dying object.
    if (std::shared_ptr<TevProtocol> current = protocol())
        current->clearIncomingFileList();
    // Blocked only after the clear above, whose empty list has to pass through fileList to the
    // listeners. From here on dropLink works in silence.
    blockSignals(true);
    dropLink();
}

TevManager* TevManager::tevManager()
{
    static TevManager* const instance = new TevManager();
    return instance;
}

void TevManager::setSettings(Settings* settings)
{
    // The old store is disconnected first, so it can no longer announce changes, and setting the
    // same store twice does not double the signal. The member is a QPointer, so a store deleted in
    // the meantime reads as null here.
    if (m_settings)
        QObject::disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (settings) {
        connect(settings, &Settings::settingChanged, this, [this](const QString& key) {
            for (const char* name : cipherSettings) {
                if (key == QLatin1String(name)) {
                    emit configurationProblemChanged();
                    return;
                }
            }
        });
    }
    emit configurationProblemChanged();
}

int TevManager::getReplyTimeoutMs()
{
    return BsonProtocolEngine::IdleTimeoutSecs * 1000;
}

QString TevManager::getConfigurationProblem() const
{
    // Read afresh from the store on each call, so a corrected setting shows at once. Without a
    // store the result is the text about the missing settings store.
    return TevLinkConfig::fromSettings(m_settings.data()).problem();
}

std::shared_ptr<TevProtocol> TevManager::protocol() const
{
    // The copy is made under the lock, so dropLink cannot release the object between reading the
    // pointer and raising its count.
    QMutexLocker lock(&m_protocolLock);
    return m_protocol;
}

bool TevManager::fromProtocol() const
{
    QMutexLocker lock(&m_protocolLock);
    // sender() is set only while a slot runs because of a signal. The test of m_protocol comes
    // first, since without it a null sender would equal a null protocol and a plain call would
    // pass as a reply.
    return m_protocol && sender() == m_protocol.get();
}

void TevManager::setLinkState(LinkState state)
{
    if (m_linkState == state)
        return;
    m_linkState = state;
    emit linkStateChanged();
}

// With announce the signal goes out even when the value stays the same. A failed attempt goes from
// false to false, and listeners still learn that it is over.
void TevManager::setConnected(bool connected, bool announce)
{
    const bool changed = m_isConnected != connected;
    m_isConnected = connected;
    if (changed || announce)
        emit isConnectedChanged();
}

// Detaches the current socket and protocol from this manager before they go, so
// that nothing they emit later reaches the next link.
void TevManager::dropLink()
{
    // Otherwise a timeout started for this link could strike the next one while that is still
    // waiting for its own hello.
    m_helloTimer.stop();
    // The recordings of the link's list go with it; listeners hear of the empty list
    // while the protocol is still the current one.
    if (std::shared_ptr<TevProtocol> current = protocol())
        current->clearIncomingFileList();
    std::shared_ptr<TevProtocol> old;
    {
        QMutexLocker lock(&m_protocolLock);
        // Only the swap happens under the lock. From here on other threads get null from
        // protocol(), while the local reference keeps the object alive for the steps below.
        old.swap(m_protocol);
    }
    QTcpSocket* socket = m_socket.data();
    m_socket = nullptr;
    if (old)
        QObject::disconnect(old.get(), nullptr, this, nullptr);
    if (socket) {
        // Severed before the abort, because abort() on an open socket emits disconnected(), which
        // would lead back into dropLink through the slot.
        QObject::disconnect(socket, nullptr, this, nullptr);
        // Closed now, so that an upload call still holding the protocol fails fast.
        socket->abort();
        // Without a protocol nobody else would delete the socket. With one, an upload call may
        // still be using both, so the socket has to last as long as the protocol does.
        if (!old)
            socket->deleteLater();
    }
    // Gives up the manager's reference. If an upload call still holds another one, retireProtocol
    // runs only when that call lets go.
    old.reset();
    setLinkState(Idle);
}

bool TevManager::connectTev(QString ipAddress, int port, QString shareKey)
{
    m_address = ipAddress;
    m_port = port;
    m_shareKey = shareKey;
    const bool wasConnected = m_isConnected;
    // The former link goes before the settings are looked at, so a false return always leaves the
    // manager without a link.
    dropLink();
    if (wasConnected)
        setConnected(false, true);

    TevLinkConfig config = TevLinkConfig::fromSettings(m_settings.data());
    const QString problem = config.problem();
    if (!problem.isEmpty()) {
        LogManager::writeError(QStringLiteral("Not connecting to the storage server: ") + problem,
                               LogManager::Application);
        // The settings may have become unusable without a change signal from the store, so those
        // who show the problem are told to read it again.
        emit configurationProblemChanged();
        return false;
    }
    config.host = ipAddress;
    config.port = port;
    config.shareKey = shareKey;
    m_config = config;

    auto* socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, &TevManager::connected);
    connect(socket, &QTcpSocket::disconnected, this, &TevManager::disconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &TevManager::error);
    // Both the member and the state are set before connectToHost. The slots accept signals only
    // from m_socket, and error() returns to Idle only from Connecting, so a failure reported at
    // once is handled like a later one.
    m_socket = socket;
    setLinkState(Connecting);
    socket->connectToHost(ipAddress, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return true;
}

void TevManager::disconnect()
{
    dropLink();
    setConnected(false, true);
}

void TevManager::connected()
{
    if (!m_socket || sender() != m_socket.data())
        return;
    QTcpSocket* socket = m_socket.data();
    // The deleter matters: the last reference may be released on the importer's pool thread, and a
    // QObject must not be deleted there while its own thread may be delivering events to it.
    std::shared_ptr<TevProtocol> created(new TevProtocol(socket, m_config), retireProtocol);
    TevProtocol* protocol = created.get();
    connect(protocol, &TevProtocol::helloResponse, this, &TevManager::helloResponse);
    connect(protocol, &TevProtocol::fileList, this, &TevManager::fileList);
    connect(protocol, &TevProtocol::fileListStart, this, &TevManager::fileListStart);
    connect(protocol, &TevProtocol::fileListProgress, this, &TevManager::fileListProgress);
    connect(protocol, &TevProtocol::dvrNames, this, &TevManager::dvrNames);
    connect(protocol, &TevProtocol::driverNames, this, &TevManager::driverNames);
    connect(protocol, &TevProtocol::classifications, this, &TevManager::classifiations);
    connect(protocol, &TevProtocol::fileClassified, this, &TevManager::fileClassified);
    connect(protocol, &TevProtocol::report, this, &TevManager::report);
    connect(protocol, &TevProtocol::statusList, this, &TevManager::statusList);
    connect(protocol, &TevProtocol::recordDays, this, &TevManager::recordDays);
    connect(protocol, &TevProtocol::sdList, this, &TevManager::sdList);
    connect(protocol, &TevProtocol::downloadScheduled, this, &TevManager::downloadScheduled);
    connect(protocol, &TevProtocol::downloadsRemoved, this, &TevManager::downloadsRemoved);
    {
        // Published before the hello is sent, because fromProtocol() turns away signals from any
        // protocol that is not yet m_protocol.
        QMutexLocker lock(&m_protocolLock);
        m_protocol = created;
    }
    setLinkState(Greeting);
    protocol->sayHello(m_shareKey);
    // The limit covers only the answer to the hello; the time the socket took to connect does not
    // count.
    m_helloTimer.start();
}

// Reached only when the socket closes without the manager having asked for it, since dropLink
// disconnects this slot before it closes the socket.
void TevManager::disconnected()
{
    if (!m_socket || sender() != m_socket.data())
        return;
    LogManager::writeInfo(QStringLiteral("The storage-server link was closed"), LogManager::Application);
    dropLink();
    setConnected(false, true);
}

// Reports the error but does not take down a link that is already greeting or connected; that is
// left to disconnected(), once the socket really closes.
void TevManager::error(QAbstractSocket::SocketError error)
{
    if (!m_socket || sender() != m_socket.data())
        return;
    // The text is the name of the enum value, such as "ConnectionRefusedError"; a value without a
    // name is reported as its number.
    const char* key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    const QString text = key ? QString::fromLatin1(key) : QString::number(int(error));
    LogManager::writeError(QStringLiteral("Storage-server connection error: ") + text, LogManager::Application);
    // The failed socket stays until the next attempt; only the state says it ended.
    if (m_linkState == Connecting)
        setLinkState(Idle);
    emit tevError(text);
}

void TevManager::helloResponse(bool valid, bool authenticated)
{
    if (!fromProtocol())
        return;
    if (valid && authenticated) {
        m_helloTimer.stop();
        // Both properties are up to date before tevConnected goes out, so its handlers can send
        // requests and read the state right away.
        setConnected(true, true);
        setLinkState(Connected);
        emit tevConnected();
        return;
    }
    LogManager::writeError(valid ? QStringLiteral("The storage server refused the share key")
                                 : QStringLiteral("The storage server's identity does not match \"tevServerId\""),
                           LogManager::Application);
    // This runs inside a signal of the very protocol being dropped. That works because
    // retireProtocol only schedules the deletion, so the object outlives the emission.
    dropLink();
    setConnected(false, true);
}

// Called when the hello limit runs out. An answered hello or a link that is already gone leaves
// nothing to do.
void TevManager::checkConnected()
{
    if (m_isConnected || !protocol())
        return;
    LogManager::writeError(QStringLiteral("The storage server did not answer the hello within 5 s"),
                           LogManager::Application);
    dropLink();
    setConnected(false, true);
}

// The records belong to the protocol that sent them, so a list that is not passed on must not be
// deleted here, unlike the rows of classifications, reports, status and scheduled downloads.
void TevManager::fileList(QList<QObject*> list)
{
    if (fromProtocol())
        emit fileListReceived(list);
}

void TevManager::fileListStart()
{
    if (fromProtocol())
        emit fileListStartReceived();
}

void TevManager::fileListProgress(int completed, int total)
{
    if (fromProtocol())
        emit fileListProgressReceived(completed, total);
}

void TevManager::dvrNames(QList<QString> names)
{
    if (fromProtocol())
        emit dvrNamesReceived(choices(names));
}

void TevManager::driverNames(QList<QString> names)
{
    if (fromProtocol())
        emit driverNamesReceived(choices(names));
}

// These rows have no parent. When the sender is no longer the current protocol nobody will receive
// them, so they are deleted here.
void TevManager::classifiations(QList<QObject*> list)
{
    if (fromProtocol())
        emit classificationsReceived(list);
    else
        qDeleteAll(list);
}

void TevManager::fileClassified(QString filePath, bool success)
{
    if (fromProtocol())
        emit fileClassifiedReceived(filePath, success);
}

void TevManager::report(QList<QObject*> list)
{
    if (fromProtocol())
        emit reportReceived(list);
    else
        qDeleteAll(list);
}

void TevManager::statusList(QList<QObject*> list)
{
    if (fromProtocol())
        emit statusListReceived(givenToReceiver(list));
    else
        qDeleteAll(list);
}

void TevManager::recordDays(QVariantList dates)
{
    if (fromProtocol())
        emit recordDaysReceived(dates);
}

void TevManager::sdList(QList<QObject*> list, int total)
{
    if (fromProtocol())
        emit sdListReceived(givenToReceiver(list), total);
    else
        qDeleteAll(list);
}

void TevManager::downloadScheduled()
{
    if (fromProtocol())
        emit downloadScheduledReceived();
}

void TevManager::downloadsRemoved()
{
    if (fromProtocol())
        emit downloadsRemovedReceived();
}

// As in the other requests, the local shared pointer keeps the protocol alive during the call.
// Without a link the request is dropped and no reply signal follows.
void TevManager::getDvrNames()
{
    if (auto p = protocol())
        p->getDvrNames();
}

void TevManager::getDriverNames()
{
    if (auto p = protocol())
        p->getDriverNames();
}

void TevManager::getClassifications()
{
    if (auto p = protocol())
        p->getClassifications();
}

void TevManager::getStatusList()
{
    if (auto p = protocol())
        p->getStatusList();
}

void TevManager::setFileReviewed(QString filename)
{
    if (auto p = protocol())
        p->setFileReviewed(filename);
}

void TevManager::setFileClassification(QString filePath, int classId, QString desc)
{
    if (auto p = protocol())
        p->setFileClassification(filePath, classId, desc);
}

void TevManager::generateReport(TevReportFilter* filter)
{
    if (auto p = protocol())
        p->generateReport(filter);
}

void TevManager::getScheduledDownloads(SDSearchFilter* filter)
{
    if (auto p = protocol())
        p->getScheduledDownloads(filter);
}

void TevManager::addScheduledDownload(QString vehicleName, QDateTime startTime, QDateTime endTime)
{
    if (auto p = protocol())
        p->addScheduledDownload(vehicleName, startTime, endTime);
}

void TevManager::removeScheduledDownloads(QList<QObject*> list)
{
    if (auto p = protocol())
        p->removeScheduledDownloads(list);
}

// Stores a copy that belongs to the manager, so the caller may change or delete its own filter
// afterwards; null clears the kept one. The delayed deletion also lets a caller pass in the kept
// filter itself: it still exists when it is copied.
void TevManager::replaceFilter(FileSearchFilter*& kept, FileSearchFilter* with)
{
    // QML may still hold the old copy for a moment.
    if (kept)
        kept->deleteLater();
    kept = with ? new FileSearchFilter(*with, this) : nullptr;
}

// Without a link the kept filter stays as it was. Otherwise the new copy is kept first, so
// refreshFileList can later repeat the same search.
void TevManager::getFileList(FileSearchFilter* filter)
{
    auto p = protocol();
    if (!p)
        return;
    replaceFilter(m_searchFilter, filter);
    emit filterChanged();
    p->getFileList(m_searchFilter);
}

void TevManager::getFileList()
{
    // A null filter also clears the kept one, so later refreshes are unfiltered too.
    getFileList(static_cast<FileSearchFilter*>(nullptr));
}

void TevManager::getFileList(QDateTime date)
{
    auto p = protocol();
    if (!p)
        return;
    FileSearchFilter dayOnly;
    // The other criteria of the recording-day search, such as the recorder's name, carry over to
    // the day's list. The local filter may go out of scope because replaceFilter copies it.
    FileSearchFilter* filter = m_recordDaysFilter ? m_recordDaysFilter : &dayOnly;
    // Converted before the date is taken, so the user's own day counts: 23:30 UTC on 1 May is
    // already 2 May at UTC+2.
    const QDate day = date.toLocalTime().date();
    filter->setStartTime(QDateTime(day, QTime(0, 0, 0, 0), Qt::LocalTime));
    filter->setEndTime(QDateTime(day, QTime(23, 59, 0, 0), Qt::LocalTime));
    replaceFilter(m_searchFilter, filter);
    emit filterChanged();
    p->getFileList(m_searchFilter);
}

void TevManager::refreshFileList()
{
    if (auto p = protocol())
        p->getFileList(m_searchFilter);
}

void TevManager::getRecordDays(FileSearchFilter* filter)
{
    auto p = protocol();
    if (!p)
        return;
    replaceFilter(m_recordDaysFilter, filter);
    emit recordDaysFilterChanged();
    p->getRecordDays(m_recordDaysFilter);
}

void TevManager::getRecordDays()
{
    getRecordDays(static_cast<FileSearchFilter*>(nullptr));
}

void TevManager::refreshRecordDays()
{
    if (auto p = protocol())
        p->getRecordDays(m_recordDaysFilter);
}

// The extra row comes first with the id -1; the other rows keep their ids and move down by one
// position. The list is passed by value, so the caller has to use the returned one.
QList<QObject*> TevManager::addUnclassified(QList<QObject*> list)
{
    list.prepend(new ComboBoxObject(-1, QStringLiteral("Unclassified")));
    return list;
}

namespace {
// One synchronous call: a fresh pending call (and token) per request, so that an
// answer arriving after its call timed out completes nothing.
template<typename Send>
QVariant synchronousCall(const std::shared_ptr<TevProtocol>& protocol, Send send, bool* answered)
{
    *answered = false;
    if (!protocol)
        return QVariant();
    MethodObject* call = NetworkTokenManager::addMethodObject();
    QVariant result;
    // A request that could not be sent is not waited for. The answered flag is needed besides the
    // result, because an empty QVariant can also be a real answer.
    if (send(protocol.get(), call->token()) && NetworkTokenManager::waitForSynchronousCall(call)) {
        // Fetched before removeMethodObject, after which the call must not be touched any more.
        result = call->result();
        *answered = true;
    }
    NetworkTokenManager::removeMethodObject(call);
    return result;
}
} // namespace

ImportStartResponse TevManager::importStart(QString filename, QString dvrName)
{
    if (QThread::currentThread() == thread()) {
        LogManager::writeError(QStringLiteral("Upload calls cannot be made on the connection's thread"));
        return ImportStartResponse();
    }
    bool answered = false;
    // The temporary pointer from protocol() lives until the end of this statement, so the protocol
    // outlasts the whole wait even if the link is dropped meanwhile.
    const QVariant result = synchronousCall(
        protocol(), [&](TevProtocol* p, int token) { return p->importStart(filename, dvrName, token); }, &answered);
    // A default-constructed response stands for a missing link, a failed send, a timeout or a
    // result of another type alike.
    return answered && result.canConvert<ImportStartResponse>() ? result.value<ImportStartResponse>()
                                                               : ImportStartResponse();
}

bool TevManager::importPacket(QString filePath, QByteArray packet)
{
    if (QThread::currentThread() == thread()) {
        LogManager::writeError(QStringLiteral("Upload calls cannot be made on the connection's thread"));
        return false;
    }
    bool answered = false;
    const QVariant result = synchronousCall(
        protocol(), [&](TevProtocol* p, int token) { return p->importPacket(filePath, packet, token); }, &answered);
    // The protocol hands over success as the text "true" or "false", so the comparison is with
    // text. A timeout gives false as well.
    return answered && result.toString() == QLatin1String("true");
}

bool TevManager::importFinished(QString filePath, qlonglong fileSize)
{
    if (QThread::currentThread() == thread()) {
        LogManager::writeError(QStringLiteral("Upload calls cannot be made on the connection's thread"));
        return false;
    }
    bool answered = false;
    const QVariant result = synchronousCall(
        protocol(), [&](TevProtocol* p, int token) { return p->importFinished(filePath, fileSize, token); },
        &answered);
    return answered && result.toString() == QLatin1String("true");
}

// Waits for no answer and therefore, unlike the other upload calls, does not refuse the
// connection's thread.
void TevManager::importCancel(QString filePath)
{
    if (auto p = protocol())
        p->importCancel(filePath);
}
