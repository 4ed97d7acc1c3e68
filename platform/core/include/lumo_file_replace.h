// Replacing a file as a whole, for files another process reads while they change (catalogues,
// settings): the new content goes to "<path>.new", which is then renamed over the file, so a
// reader opens the old file or the new one, never a part of one.
#pragma once

#include <string>

// 0, or -1 with errno set (the file is then unchanged and no ".new" file is left).
int lumo_replace_file(const std::string& path, const std::string& content);
