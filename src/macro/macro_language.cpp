/*
 * Resets the macro language's four parts in turn, tokens first, scripts last.
 */
#include "macro/macro_language.h"

#include "macro/scripts.h"
#include "macro/tokens.h"
#include "macro/values.h"
#include "macro/variables.h"

void reset_macro_language() {
    reset_tokens();
    reset_values();
    reset_variables();
    reset_scripts();
}
