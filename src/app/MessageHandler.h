#pragma once

#include <QString>
#include <QtGlobal>

/// Sends every toolkit and QML message to standard error and to the application log.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
