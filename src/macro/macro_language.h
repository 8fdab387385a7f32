// The macro language's state as a whole.
#pragma once

// Puts the tokens, values, variables and script state back to their initial values,
// freeing the user variables' values.
void reset_macro_language();
