#pragma once
// The conversion step of the xHandwerk import: a raw registration message is
// turned into the import form "Import.xml" in the import folder. The command
// (registry value JavaBAT) is split into words like a command line; "%1" and
// "%2" are replaced as whole arguments by the chosen file and the output, so
// no file name changes the command. The first word "xslt" is the built-in
// XSLT 1.0 transformer (libxslt in the process, reading only inside the
// import folder, writing nothing, no network); any other first word names a
// program, started with the argument list in the import folder.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>

namespace qv::xhw {

inline const QString kConvertedName = QStringLiteral("Import.xml");
inline const QString kBuiltinConverter = QStringLiteral("xslt");
inline constexpr int kConverterTimeoutMs = 60000;
// The time an external converter may take (tests shorten it); 0 restores the default.
void setConverterTimeout(int ms);

// The words of the command with %1 and %2 replaced (each only as a whole word).
QStringList converterArguments(const QString& command, const QString& input, const QString& output);

// Transforms input with the stylesheet into output bytes; reads only files
// inside folder. False (with libxslt's complaint in error) on any failure,
// also when a document the stylesheet opens is refused or memory ran out.
bool builtinTransform(const QString& stylesheet, const QString& input, const QString& folder, QByteArray* output,
                      QString* error = nullptr);

// The built-in converter runs in a child process of its own, bounded in time
// (the wait for a converter) and in memory (a base amount and a multiple of
// its input and stylesheet); an overrun kills it and is a failure.
inline constexpr int kBuiltinTimeoutMs = 10000;
inline constexpr qint64 kBuiltinMemoryBase = 256LL << 20;
inline constexpr int kBuiltinMemoryPerInputByte = 16;
// Tests shorten the bounds; 0 restores the defaults.
void setBuiltinLimits(int timeoutMs, qint64 memoryBytes);

enum class TransformEnd { Ok, Failed, TimedOut, OutOfMemory };
// builtinTransform in a bounded child process. error receives the reason of a
// failure in German (with the library's complaint where it gave one).
TransformEnd boundedTransform(const QString& stylesheet, const QString& input, const QString& folder,
                              QByteArray* output, QString* error = nullptr);

// XMLKONVERT: converts the chosen file with the command into folder + "Import.xml".
// Shows the "Problem" boxes of a missing program or stylesheet; every other
// false result is reported by the caller, which adds *reason (why the built-in
// converter gave up; empty when there is nothing to add). The chosen file is
// never changed.
bool XMLKONVERT(desktop::Window* owner, const QString& command, const QString& chosenFile, const QString& folder,
                QString* reason = nullptr);

} // namespace qv::xhw
