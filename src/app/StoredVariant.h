#pragma once

#include <QByteArrayView>

namespace app {

// Whether `bytes` is a value stream QSettings may safely hand to Qt's reader:
// the "@Variant(…)" form of the settings file, in the Qt 4.0 layout QSettings
// writes, made only of what the program stores there (booleans, integers,
// doubles, strings, string lists, byte arrays, maps and lists of those, at
// most eight deep), every length and count within the bytes that follow. Qt
// reserves room for the length a stream claims before reading what it holds,
// and for some types writes through a reservation that was refused: a file
// damaged there would stop the program at every start.
bool isSafeStoredVariant(QByteArrayView bytes);

} // namespace app
