#pragma once

#include "ui/ProgramObjects.h"
#include "ui/WindowRegistry.h"

// Loading a window by its class, as the program's windows load each other: a window that is already
// loaded stays as it is and is answered; otherwise a new one is loaded.
namespace Forms {

template <class Window> Window* find() {
    for (QWidget* w : WindowRegistry::loaded()) {
        if (auto* window = qobject_cast<Window*>(w))
            return window;
    }
    return nullptr;
}

template <class Window> Window* load(const ProgramObjects& objects) {
    if (Window* window = find<Window>())
        return window;
    return new Window(objects);
}

} // namespace Forms
