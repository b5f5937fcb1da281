// An effect's Effect number picks one of its drawing functions; a number outside the table keeps the one in force.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "base/log.h"

// An Effect value picks a row of the effect's table of drawing functions; a number outside the table
// logs a warning and keeps the effect in force (answers false then).
template <class Effect, typename Function, size_t N>
bool SelectEffectOrKeep(const Effect& effect, int chosen, const Function (&table)[N], int* number, Function* draw) {
    if (chosen < 0 || chosen >= static_cast<int>(N)) {
        LogPrint("Warning : %s has no Effect %d, it keeps Effect %d", effect.Describe().c_str(), chosen, *number);
        return false;
    }
    *number = chosen;
    *draw = table[chosen];
    return true;
}

// The same from the script's text; always accepted (answers true).
template <class Effect, typename Function, size_t N>
bool SelectEffectOrKeep(const Effect& effect, const std::string& value, const Function (&table)[N], int* number,
                        Function* draw) {
    int chosen = 0;
    std::sscanf(value.c_str(), "%i", &chosen);
    SelectEffectOrKeep(effect, chosen, table, number, draw);
    return true;
}
