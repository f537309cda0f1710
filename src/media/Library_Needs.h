#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The libraries a shared object names as needed (its DT_NEEDED entries), in its order. Empty when the file
// cannot be read or is no 64-bit little-endian ELF object.
QStringList Needed_Libraries(const QString &path);

// Every library below root, each after all those it needs and once only, root last: the order in which
// loading them one by one never loads two at once. `needs` gives the libraries one of them needs that are
// to be loaded (those already loaded left out).
QStringList Leaves_First(const QString &root, const std::function<QStringList(const QString &)> &needs);
