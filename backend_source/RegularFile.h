// Opening the driver's text files (settings, registration, model files) for
// reading, shared by the backend and the setup tools: a regular file only,
// never blocking, and never read past the end it had when opened.
#pragma once

#include <cstdio>

// Opens path for reading when it names a regular file (a link to one
// counts). Anything else (a FIFO, a directory, a device, a link to one) gives
// null as a missing file does, and open() never waits for a FIFO's writer.
// The stream ends after the bytes the file held when it was opened, so a
// file that grows without end is still read to an end. The caller closes it
// with fclose. Any thread.
FILE* open_regular_file(const char* path);
