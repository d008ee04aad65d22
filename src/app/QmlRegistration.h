#pragma once

/// Meta types that travel in queued signals and QVariant values.
void registerMetaTypes();
/// The program's own QML types, module "net.varnetsoftware.nvr" 1.0.
void registerQmlTypes();
