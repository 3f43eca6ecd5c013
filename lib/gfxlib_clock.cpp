// The frame clock (which has no time source and always reads 0) and the error log, which appends
// to a stream that the embedding program opens and assigns to fp_error.

#include <cstdarg>
#include <cstdio>

#include "gfxlib.h"

unsigned int start_clock_count = 0;
FILE* fp_error = nullptr;
char error_filename[80];

unsigned int Get_Clock() { return 0; }

unsigned int Start_Clock() {
    start_clock_count = Get_Clock();
    return start_clock_count;
}

unsigned int Wait_Clock(unsigned long count) {
    unsigned int wanted = static_cast<unsigned int>(count);
    unsigned int last = Get_Clock();
    while (static_cast<unsigned int>(last - start_clock_count) < wanted) {
        unsigned int now = Get_Clock();
        // A clock that does not move would hold this loop for ever.
        if (now == last) break;
        last = now;
    }
    return Get_Clock();
}

int Write_Error(char* format, ...) {
    if (!format) return 0;
    if (!fp_error) return 0;
    // vsnprintf keeps at most 79 characters and the terminator.
    char message[80];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fputs(message, fp_error);
    std::fflush(fp_error);
    return 1;
}

int Close_Error_File() {
    if (!fp_error) return 0;
    // The closing line goes through "%s", so that it is never read as a format itself.
    static char asText[] = "%s";
    static char closing[] = "\nClosing Error Output File.";
    Write_Error(asText, closing);
    std::fclose(fp_error);
    fp_error = nullptr;
    return 1;
}
