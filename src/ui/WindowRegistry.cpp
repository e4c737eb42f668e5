/*
 * Keeps one process-wide list of guarded pointers to windows, in load order. add, remove and
 * loaded work on this list. unloadAll walks a snapshot backwards, handing FormBase windows to
 * their own unload and closing the others directly.
 */
#include "ui/WindowRegistry.h"

#include "ui/FormBase.h"

namespace WindowRegistry {

namespace {

QList<QPointer<QWidget>>& windows() {
    // A QPointer entry becomes null when its window is destroyed, so a deleted window never
    // appears in loaded().
    static QList<QPointer<QWidget>> list;
    return list;
}

} // namespace

void add(QWidget* window) {
    // Removing first moves a window that is added again to the end, and also drops the entries of
    // destroyed windows.
    remove(window);
    windows().append(window);
}

void remove(QWidget* window) {
    windows().removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w.data() == window; });
}

QList<QWidget*> loaded() {
    QList<QWidget*> result;
    for (const QPointer<QWidget>& w : windows()) {
        if (w)
            result.append(w.data());
    }
    return result;
}

void unloadAll() {
    // A snapshot is used because unloading and closing change the list while it is walked.
    const QList<QWidget*> all = loaded();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        // Guarded again, because unloading a later window may have destroyed this one.
        QPointer<QWidget> window = *it;
        if (!window)
            continue;
        if (auto* form = qobject_cast<FormBase*>(window)) {
            form->unload();
            continue;
        }
        remove(window);
        // A window may refuse to close (it asks first); it then stays loaded.
        if (!window->close()) {
            // Checked again, since closing may destroy the window; a refusing window is put back
            // at the end, not in its old place.
            if (window)
                add(window);
            continue;
        }
        if (window)
            window->deleteLater();
    }
}

} // namespace WindowRegistry
