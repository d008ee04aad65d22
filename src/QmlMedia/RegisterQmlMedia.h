#pragma once

/// Registers the types of the QML module "QmlMedia" 0.1; only VlcPlayer and
/// VlcVideoSurface can be created from QML.
void RegisterQmlMediaPlayer();
/// Registers the whole module; called once at start-up.
void RegisterQmlMedia();
