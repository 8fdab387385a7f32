// Tests of what file permissions forbid mean nothing as root, who may write any file.
// run_unprivileged runs such a test's body as an ordinary user: as it stands when the
// tests do not run as root, and otherwise in a forked child that has become the user
// "nobody", standing in the directory, which is handed to that user first (it may lie
// where nobody else can reach). The body gets the directory's name to work in: the
// directory itself, or "." in the child. Failures in the child are printed as usual
// and fail the test; the test is skipped, saying why, only when no unprivileged child
// can be had.
#pragma once

#include <functional>
#include <string>

void run_unprivileged(const std::string& directory, const std::function<void(const std::string& base)>& body);
