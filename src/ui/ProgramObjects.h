#pragma once

#include <functional>
#include <memory>

class ILogObject;
class clsProductInterface;
class clsTalvoProduct;

// The program-wide objects a window works with: the log, the product registry and the settings
// store. Windows hold them weakly and look them up at each use, so once the program end has
// released them a window finds them gone and does without. `endProgram` ends the program (start-up
// hands it in; a nested call returns at once).
struct ProgramObjects {
    std::weak_ptr<ILogObject> logger;
    std::weak_ptr<clsTalvoProduct> products;
    std::weak_ptr<clsProductInterface> novxInterface;
    std::function<void()> endProgram;

    void end() const {
        if (endProgram)
            endProgram();
    }
};
