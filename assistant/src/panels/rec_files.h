// The recordings' file names, list texts, limits and moves: small pure helpers of the
// recordings panel and its dialogs.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>

struct CRecordRow;

// A recording stops by itself at 3000 seconds or at 190 MB.
constexpr int kRecordMaxSeconds = 3000;
constexpr int64_t kRecordMaxMegabytes = 190;
constexpr int64_t kRecordMaxBytes = kRecordMaxMegabytes * 1048576;
bool lumo_recording_over_limits(int seconds, int64_t file_bytes,
                                int64_t max_bytes = kRecordMaxBytes);

// The file name of a recording started at `time` (local): "%d%02d%02d%02d%02d%02d%03d".
std::string lumo_record_name(const QDateTime& time);
// Column 1 of a list item: "[category]\n%.2fM" (size in MB from KB).
QString lumo_record_size_text(const std::string& category, int64_t size_kb);
// Column 2 of a list item: the name cut to 17 characters, right-aligned in 20, then "mm:ss".
QString lumo_record_length_text(const std::string& name, int seconds);
// Column 2 while recording: the name as above and the elapsed "mm:ss" right-aligned in 20.
QString lumo_record_running_text(const std::string& name, int seconds);

// The folder of a file path (cut at its last "/"); empty when there is none.
std::string lumo_folder_of(const std::string& path);
// The file name without folder and without its last four characters (".flv"); empty when the
// path has no folder.
std::string lumo_record_title_of(const std::string& path);
// A name the presenter may give a recording: not empty and without "/".
bool lumo_valid_record_name(const QString& name);
// Moves a file, replacing the target; across file systems it copies and deletes. False, with
// the source left in place, when that fails.
bool lumo_move_file(const std::string& from, const std::string& to);

// The record the upload program receives in its window "upload_msg": 348 bytes, the strings
// UTF-8 and NUL-padded.
struct CUploadRecord {
    char file_name[50];
    char file_path[260];
    char file_type[30];
    int32_t file_size;  // KB
    int32_t file_time;  // seconds
};
static_assert(sizeof(CUploadRecord) == 348);

// Fills the upload record of a recording: name and category cut on a character boundary when
// they are longer than their fields. False when the path does not fit whole (a cut path would
// name another file).
bool lumo_upload_record(const CRecordRow& row, CUploadRecord& record);
