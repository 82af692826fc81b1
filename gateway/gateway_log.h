#pragma once

#include <QString>

#include <functional>

// Where the gateway's lines go (stderr in the program); called from several threads.
using LogSink = std::function<void(const QString&)>;
