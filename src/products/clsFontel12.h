/*
 * Fontel 1.2 edition, built by FontelEdition from fixed constructor values.
 */
#pragma once

#include "products/FontelEdition.h"

// Fontel 1.2.
class clsFontel12 : public FontelEdition {
public:
    clsFontel12()
        : FontelEdition(clsTalvoProduct::Slot::Fontel12, QStringLiteral("clsFontel12"), 10002, 12) {}
};
