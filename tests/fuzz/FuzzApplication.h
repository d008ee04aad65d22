#pragma once

#include <QCoreApplication>

namespace FuzzTargets {

/// The application object of a fuzz target, made once in LLVMFuzzerInitialize and
/// kept for the whole run.
inline void makeApplication(int* argc, char*** argv)
{
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    Q_UNUSED(application);
}

} // namespace FuzzTargets
