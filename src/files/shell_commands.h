// Commands that hand the terminal to outside programs and take it back: an
// interactive shell, one command line, a command line whose output is shown in a
// window, and the current buffer passed through a command line.
//
// Command lines run through /bin/sh -c exactly as typed. The text they exchange with
// the editor goes through files in a directory of their own, made for each run inside
// $TMPDIR (else $TMP, else /tmp), open to this user only and removed afterwards.
#pragma once

#include "core/buffer.h"

// The file pipe-command's output was last gathered in (its last part is "command").
extern char pipe_file_name[FILE_NAME_SIZE];

int i_shell(int f, int n);
int shell_command(int f, int n);
int pipe_command(int f, int n);
int filter_buffer(int f, int n);

void reset_shell_commands();
