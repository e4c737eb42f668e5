#pragma once

#include <QString>

// Whoever knows the machine's temporary folder (the system object) answers it here, so the file
// routines can reach it without depending on the product layer.
class ITempFolderProvider {
public:
    virtual ~ITempFolderProvider() = default;
    virtual QString tempFolder() const = 0;
};
