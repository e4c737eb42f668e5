#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// The loaded windows in the order they were loaded, so that the program end can unload them
// last loaded first. Windows enter when they are created and leave when they are destroyed.
namespace WindowRegistry {

void add(QWidget* window);
void remove(QWidget* window);

// The loaded windows, first loaded first.
QList<QWidget*> loaded();

// Unloads every loaded window, the one loaded last first, as the window's own unloading does
// (FormBase::unload): each is closed and deleted once control returns to the event loop. A window
// that refuses to close stays loaded.
void unloadAll();

} // namespace WindowRegistry
