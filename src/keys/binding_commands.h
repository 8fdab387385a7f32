// The commands on the binding table, and the binding list they show.
#pragma once

int describe_key(int f, int n);
int bind_to_key(int f, int n);
int unbind_key(int f, int n);
int describe_bindings(int f, int n);
int apropos(int f, int n);

// Fills the buffer "Binding list" with every command, or with those whose name holds
// the match text, and the keys bound to each, and shows it in a new window.
int build_binding_list(int list_all, const char* match);
// The sought text occurs in the text; never in an empty text.
int contains_substring(const char* text, const char* sought);
