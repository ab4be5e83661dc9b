#pragma once

#include "BenchSupport.h"

namespace bench
{
/** Table 7, the editor: opened, idle with its meters running, and resized, in a fresh process on an X display
    (a virtual one through xvfb-run when there is none). Prints the table. */
void editorTable (const Options& options);

/** The fresh process's side: runs on the message thread (after x_server::prepare) and prints one line
    "editor key=value ...". Returns the exit code. */
int runEditorProbe (const Options& options);
} // namespace bench
