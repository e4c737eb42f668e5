/*
 * Fontel 1.1 edition, built by FontelEdition from fixed constructor values.
 */
#pragma once

#include "products/FontelEdition.h"

// Fontel 1.1.
class clsFontel11 : public FontelEdition {
public:
    clsFontel11()
        : FontelEdition(clsTalvoProduct::Slot::Fontel11, QStringLiteral("clsFontel11"), 10001, 11) {}
};
