// Reading keys of the driver settings file.
#include "backend_source/IniFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend_source/DebugLog.h"
#include "backend_source/RegularFile.h"

namespace {

// Names this file in its log lines and error records.
constexpr char kSource[] = "ini";
// Only the first 126 characters of a line are read.
constexpr size_t kLineChars = 126;
// Texts of numbers are read into 16 bytes.
constexpr size_t kNumberSize = 16;

// Reads the next line's first 126 characters into line (with its '\n' when
// that fits) and skips the rest of it. False at the end of the file.
bool ReadLine(FILE* file, char (&line)[kLineChars + 1])
{
    // fgets stores at most 126 characters and the terminator. A line of exactly 126 characters
    // arrives without its '\n', which the skip loop below then consumes, so the next call starts
    // on the following line.
    if (std::fgets(line, sizeof line, file) == nullptr) {
        return false;
    }
    size_t length = std::strlen(line);
    // A line with no '\n' at its end was cut, or is the file's last line. The rest, up to and
    // including the next '\n', is dropped, so the tail of a long line is never read as a line of
    // its own.
    if (length > 0 && line[length - 1] != '\n') {
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    }
    return true;
}

// Copies text with its terminator; callers check beforehand that it fits out.
void CopyText(char* out, const char* text) { std::memcpy(out, text, std::strlen(text) + 1); }

}  // namespace

char* get_inifile_string(const char* key, char* out, size_t size, const char* def)
{
    return get_inifile_string_at(VORDANE5_INI_PATH, key, out, size, def);
}

char* get_inifile_string_at(const char* path, const char* key, char* out, size_t size, const char* def)
{
    if (out == nullptr || size == 0) {
        error_detect(kSource, __LINE__);
        return nullptr;
    }
    // out is filled with the fallback first, so every later early return still leaves def in it. A
    // def of size or more characters cannot be stored at all.
    const char* fallback = def != nullptr ? def : "";
    if (std::strlen(fallback) >= size) {
        out[0] = '\0';
        error_detect(kSource, __LINE__);
        return nullptr;
    }
    CopyText(out, fallback);
    // With no path or an empty key the fallback is the result and the file is not opened.
    if (path == nullptr || key == nullptr || key[0] == '\0') {
        return out;
    }
    FILE* file = open_regular_file(path);
    if (file == nullptr) {
        writelog(kSource, __LINE__, 3, "%s: missing or not a regular file\n", path);
        return out;
    }
    size_t keyLength = std::strlen(key);
    char line[kLineChars + 1];
    while (ReadLine(file, line)) {
        // A line counts only when it starts with the key directly followed by '='. With key Other,
        // "Other=1" matches, while " Other=1", "OtherX=1" and "#Other=1" do not.
        if (line[0] == '#' || std::strncmp(line, key, keyLength) != 0 || line[keyLength] != '=') {
            continue;
        }
        char* value = line + keyLength + 1;
        size_t length = std::strlen(value);
        // Only the last character is dropped, and only when it is '\n' or '\r'. Of "Other=1\r\n"
        // the value kept is "1\r", which strtol in get_inifile_int_at still reads as 1.
        if (length > 0 && (value[length - 1] == '\n' || value[length - 1] == '\r')) {
            value[--length] = '\0';
        }
        // A value that does not fit leaves the fallback in out. The search ends at this first
        // matching line either way.
        if (length < size) {
            CopyText(out, value);
        }
        break;
    }
    std::fclose(file);
    return out;
}

int get_inifile_int(const char* key, int def) { return get_inifile_int_at(VORDANE5_INI_PATH, key, def); }

int get_inifile_int_at(const char* path, const char* key, int def)
{
    char fallback[kNumberSize];
    // def is turned into text so that a missing key takes the same parse. 16 bytes hold any int:
    // -2147483648 is 11 characters.
    std::snprintf(fallback, sizeof fallback, "%d", def);
    char text[kNumberSize];
    if (get_inifile_string_at(path, key, text, sizeof text, fallback) == nullptr) {
        return def;
    }
    // strtol stops at the first non-digit and gives 0 for text with no number. It returns long,
    // which can be wider than int, so the result is clamped to int.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}
