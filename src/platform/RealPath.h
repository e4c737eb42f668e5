#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where a native path really leads, found as the kernel finds it, one component after the other:
// a link is followed where it stands (a relative target from the link's own folder), and a ".."
// after it climbs from the folder the link reached, not from the link's spelling. Every check of
// where a path leads uses this one walk.
namespace RealPath {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

struct Reach {
    // The deepest part of the path that exists, with every link followed: a clean absolute path
    // without links.
    QString existing;
    // What follows it and does not exist (yet), as spelled: a write through the path makes it.
    QStringList missing;
    // A link on the way leads nowhere: its target, or a folder on the way to it, is missing.
    bool throughDanglingLink = false;

    // The whole path reached.
    QString path() const;
};

// The walk of `nativePath` (a relative path starts at the current folder). Nothing reached where the
// kernel gives up: more than kMostLinks links on the way (a loop).
std::optional<Reach> of(const QString& nativePath);

// An entry of a folder, by the text of its path: "/a/b" is "b" in "/a", a relative "b" is "b" in ".".
struct Entry {
    QString folder;
    QString name;
};
// None where the path names a folder by where it lies rather than as an entry of one ("/", a path
// ending in "." or "..").
std::optional<Entry> entryOf(const QString& nativePath);

// `path` is `folder` or lies inside it, by their text (both clean absolute paths).
bool isBelow(const QString& path, const QString& folder);

} // namespace RealPath
