/*
 * Builds recording file names and list texts, checks the recording limits, splits paths, moves
 * files and fills the fixed-size upload record from a store row. The functions share no state. The
 * two column-2 texts share the 17-character name cut, and copy_field cuts strings on a character
 * boundary through lumo_utf8_prefix_length.
 */
#include "panels/rec_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "panels/osd_record.h"
#include "panels/res_sqlite.h"

namespace {
constexpr int kNameColumn = 17;

// The longest whole-character prefix of text that leaves room for the NUL; the rest is zero.
template <size_t N>
void copy_field(char (&field)[N], const std::string& text) {
    // Zeroing first pads the field, and copying at most N - 1 bytes keeps a final NUL even when
    // text is longer.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), lumo_utf8_prefix_length(text, N - 1));
}
}  // namespace

bool lumo_recording_over_limits(int seconds, int64_t file_bytes, int64_t max_bytes) {
    // Reaching either limit counts: 3000 seconds with a small file gives true, as does a file of
    // exactly max_bytes.
    return seconds >= kRecordMaxSeconds || file_bytes >= max_bytes;
}

std::string lumo_record_name(const QDateTime& time) {
    const QDate date = time.date();
    const QTime clock = time.time();
    char name[40];
    // Month to second are zero-padded to two digits and milliseconds to three, so names from one
    // year sort in start order.
    std::snprintf(name, sizeof name, "%d%02d%02d%02d%02d%02d%03d", date.year(), date.month(),
                  date.day(), clock.hour(), clock.minute(), clock.second(), clock.msec());
    return name;
}

QString lumo_record_size_text(const std::string& category, int64_t size_kb) {
    return QString::asprintf("[%s]\n%.2fM", category.c_str(), static_cast<double>(size_kb) / 1024);
}

// The name's first 17 characters (not bytes: names may be Chinese), right-aligned in 20.
static QString name_field(const std::string& name) {
    return QString::fromStdString(name).left(kNameColumn).rightJustified(20, QLatin1Char(' '));
}

QString lumo_record_length_text(const std::string& name, int seconds) {
    // %17.02d pads minutes to two digits in a 17-wide field: 125 seconds give fifteen spaces, then
    // 02:05.
    return name_field(name) + QString::asprintf("\n%17.02d:%02d", seconds / 60, seconds % 60);
}

QString lumo_record_running_text(const std::string& name, int seconds) {
    const QString elapsed = QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
    return name_field(name) + QLatin1Char('\n') + elapsed.rightJustified(20, QLatin1Char(' '));
}

std::string lumo_folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string lumo_record_title_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    const std::string file = path.substr(slash + 1);
    // /r/abc.flv gives abc; a file name of four characters or fewer gives empty.
    return file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
}

bool lumo_valid_record_name(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/'));
}

bool lumo_move_file(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (!error)
        return true;
    // Only a cross-device error goes on to copying; any other rename error returns false with
    // nothing copied.
    if (error.value() != EXDEV)
        return false;
    // Another file system: a copy that replaces the target, then the source goes.
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                    error)) {
        std::filesystem::remove(to, error);
        return false;
    }
    // Once the copy has succeeded, a failed removal of the source is not reported.
    std::filesystem::remove(from, error);
    return true;
}

bool lumo_upload_record(const CRecordRow& row, CUploadRecord& record) {
    std::memset(&record, 0, sizeof record);
    // A 259-byte path fits with its NUL; 260 bytes returns false with the record left all zero.
    if (row.file_path.size() >= sizeof record.file_path)
        return false;
    copy_field(record.file_name, row.file_name);
    copy_field(record.file_path, row.file_path);
    copy_field(record.file_type, row.file_type);
    record.file_size = static_cast<int32_t>(row.file_size);
    record.file_time = row.file_time;
    return true;
}
