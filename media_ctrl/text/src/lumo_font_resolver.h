// Finds the font file for a font file path or a face name through fontconfig.
#pragma once

#include <string>

struct lumo_font_file {
    std::string path;
    int face_index = 0;  // face inside a font collection (.ttc)
};

// An existing file is used as it is (face 0); an absolute path that does not exist is missing.
// Anything else is a face name, possibly inside a Windows path ("C:\Windows\Fonts\simkai.ttf"
// names "simkai"): Windows names map to installed families, the Chinese (zh-cn) language is
// asked for, and the first matching font that has every character of chars wins (else the best
// match). False when no font can be found. Safe from any thread.
bool lumo_resolve_font(const std::string& font, const std::u32string& chars, lumo_font_file& out);

// The face name inside a font argument: its last path component without the extension.
std::string lumo_font_face_name(const std::string& font);
