#pragma once

#include "builders/TestRoot.h"
#include "db/Account.h"

// A machine root for the targets that open databases: the process's application object, and a
// workgroup file whose account is hashed with one round instead of the program's many, so that
// the account check of every open still runs but no longer takes most of the time.
struct FuzzMachine {
    FuzzMachine();
    TestRoot root;
    Account account;
};

// The process's one machine, made on first use.
FuzzMachine& fuzzMachine();
