/*
 * Replaces a file's contents by writing them to path plus ".new" and renaming that file over path.
 * A reader then sees either the whole old file or the whole new one. On any failure the temporary
 * file is removed and -1 is returned with the errno of the step that failed.
 */
#include "lumo_file_replace.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace {

// Removes the temporary file, keeping the errno of the failure.
int give_up(const std::string& temporary) {
    // std::remove may change errno, so the failure's errno is saved and restored around it.
    const int error = errno;
    std::remove(temporary.c_str());
    errno = error;
    return -1;
}

}  // namespace

int lumo_replace_file(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return give_up(temporary);
        out << content;
        // flush makes write errors show in the stream state before the check; the closing brace
        // closes the file before rename.
        out.flush();
        if (!out)
            return give_up(temporary);
    }
    // rename replaces an existing file at path in one step.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return give_up(temporary);
    return 0;
}
