#pragma once

class QQmlEngine;

/// What the shared QML controls expect from the program: its identity, the
/// context objects `oemManager`, `settingsManager` and `filepathConverter`, and
/// the types of its QML module that the controls' users hand to them.
class QmlTestContext
{
public:
    /// Before the first settings access: the identity that fixes the settings
    /// file (below the test's private HOME) and an in-memory credential store.
    static void prepareApplication();
    static void publish(QQmlEngine* engine);
};
