// Companion-file search beside the program and the tools' reading of the
// supported-model names.
#include "netsetup/IniFile.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "backend_source/DebugLog.h"
#include "backend_source/RegularFile.h"
#include "netsetup/Scramble.h"

namespace netsetup {

namespace {

// Tag of every log line this file writes.
constexpr char kSource[] = "inifile";
// A file's first line must begin with this header, or none of its names are read.
constexpr char kSupportModel[] = "[Support Model]";
// Step by which the name list's capacity grows once it is full.
constexpr size_t kNameGrowth = 10;

// Paths found by the last search, cleared at the start of each one; companion_files() hands this
// out.
CompanionFiles g_files;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool EndsWith(const char* text, const char* suffix)
{
    size_t length = std::strlen(text);
    size_t tail = std::strlen(suffix);
    return length >= tail && std::strcmp(text + length - tail, suffix) == 0;
}

bool IsModelList(const char* name)
{
    // Only the "Tolmex" prefix is matched in two cases; "kavrun" and the ".ini" ending must match
    // exactly.
    return EndsWith(name, ".ini") &&
           (StartsWith(name, "Tolmex") || StartsWith(name, "tolmex") || StartsWith(name, "kavrun"));
}

bool IsCompanionProgram(const char* name)
{
    // Any '.', '_' or '-' disqualifies a name, so "tolmexconfig.bak" or "kavrunconfig-old" are
    // passed over.
    return std::strpbrk(name, "._-") == nullptr &&
           (StartsWith(name, "tolmexconfig") || StartsWith(name, "kavrunconfig"));
}

bool IsRegistrationFile(const char* name)
{
    // The first 15 characters match in any case, while ".cfg" must be lower case.
    return EndsWith(name, ".cfg") && strncasecmp(name, "tolmexnetdevice", 15) == 0;
}

bool IsModelDirName(const char* name) { return StartsWith(name, "models") || StartsWith(name, "Models"); }

// Whether the entry is a directory itself (a link to one does not count).
bool IsDirectory(const char* folder, const dirent* entry)
{
    // Some file systems report DT_UNKNOWN; lstat then decides without following a link, and a path
    // too long for the buffer counts as no directory.
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type == DT_DIR;
    }
    char path[kCompanionPathSize];
    struct stat info;
    return std::snprintf(path, sizeof path, "%s%s", folder, entry->d_name) < static_cast<int>(sizeof path) &&
           lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Sets slot to folder + name when slot is still empty and the path fits.
void Take(char (&slot)[kCompanionPathSize], const char* folder, const char* name)
{
    if (slot[0] != '\0') {
        return;
    }
    // snprintf reports the full length even when it cuts, so a result at or above the slot size
    // means the path did not fit.
    int length = std::snprintf(slot, sizeof slot, "%s%s", folder, name);
    if (length < 0 || static_cast<size_t>(length) >= sizeof slot) {
        slot[0] = '\0';  // never a path cut short
    }
}

// Model-file names: more than 3 characters, no leading '.', ending ".ini".
bool IsModelFileName(const char* name) { return std::strlen(name) > 3 && name[0] != '.' && EndsWith(name, ".ini"); }

// Cuts line at its first '\n' and its first '\r'.
void CutLineEnd(char* line) { line[std::strcspn(line, "\r\n")] = '\0'; }

// Reads one file of names. descramble: the driver's model files, whose lines
// may be scrambled and whose '#' lines are comments.
void ReadNames(const char* path, bool descramble, ModelNameList& names)
{
    FILE* file = open_regular_file(path);
    if (file == nullptr) {
        writelog(kSource, __LINE__, 0, "cannot read %s\n", path);
        return;
    }
    char line[kModelFileLineSize];
    // Names run from the header line to the next line starting with '['; '#' lines are skipped
    // only in scrambled files, so in the plain list they count as names.
    if (read_model_file_line(file, line, sizeof line, descramble) && StartsWith(line, kSupportModel)) {
        while (read_model_file_line(file, line, sizeof line, descramble)) {
            if (descramble && line[0] == '#') {
                continue;
            }
            if (line[0] == '[') {
                break;
            }
            // A line longer than the buffer arrives in pieces, and each piece is treated as a line
            // of its own.
            CutLineEnd(line);
            char name[kModelNameChars + 1];
            if (model_name_of_line(line, name, sizeof name)) {
                names.Add(name);
            }
        }
    }
    std::fclose(file);
}

}  // namespace

bool locate_companion_files()
{
    char self[kCompanionPathSize];
    // readlink does not terminate its result, and a length equal to the buffer may be a cut path,
    // so both are refused.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof self) {
        std::memset(&g_files, 0, sizeof g_files);
        writelog(kSource, __LINE__, 0, "cannot read the program's path\n");
        return false;
    }
    self[length] = '\0';
    char* slash = std::strrchr(self, '/');
    if (slash == nullptr) {
        std::memset(&g_files, 0, sizeof g_files);
        return false;
    }
    // The folder keeps its trailing '/', so names can be appended directly.
    slash[1] = '\0';
    return locate_companion_files_in(self);
}

bool locate_companion_files_in(const char* folder)
{
    std::memset(&g_files, 0, sizeof g_files);
    size_t length = std::strlen(folder);
    bool slash = length > 0 && folder[length - 1] == '/';
    // Room is needed for the added '/' and the terminator; a folder too long leaves every slot
    // empty.
    if (length + (slash ? 0 : 1) >= sizeof g_files.folder) {
        return false;
    }
    std::snprintf(g_files.folder, sizeof g_files.folder, "%s%s", folder, slash ? "" : "/");
    DIR* dir = opendir(g_files.folder);
    if (dir != nullptr) {
        // readdir gives no set order, and Take keeps the first match, so with two candidates the
        // pick depends on the directory.
        while (const dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (IsModelList(name)) {
                Take(g_files.modelList, g_files.folder, name);
            }
            if (IsCompanionProgram(name)) {
                Take(g_files.program, g_files.folder, name);
            }
            if (IsRegistrationFile(name)) {
                Take(g_files.registration, g_files.folder, name);
            }
            // The empty-slot test comes first, so lstat runs only until a model folder is taken.
            if (IsModelDirName(name) && g_files.modelDir[0] == '\0' && IsDirectory(g_files.folder, entry)) {
                Take(g_files.modelDir, g_files.folder, name);
            }
        }
        closedir(dir);
    }
    // Without the companion program the other paths are dropped, which also makes the result
    // false.
    if (g_files.program[0] == '\0') {
        g_files.modelList[0] = g_files.registration[0] = g_files.modelDir[0] = '\0';
    }
    writelog(kSource, __LINE__, 0, "%s\n", g_files.modelDir);
    writelog(kSource, __LINE__, 0, "%s\n", g_files.modelList);
    writelog(kSource, __LINE__, 0, "%s\n", g_files.registration);
    writelog(kSource, __LINE__, 0, "%s\n", g_files.program);
    return g_files.modelDir[0] != '\0' && g_files.modelList[0] != '\0' && g_files.registration[0] != '\0';
}

const CompanionFiles& companion_files() { return g_files; }

void ModelNameList::Add(const char* name)
{
    // Reserving ten more at a time avoids a reallocation on every Add.
    if (names_.size() == names_.capacity()) {
        names_.reserve(names_.size() + kNameGrowth);
    }
    // Duplicates are kept; names longer than kModelNameChars are cut.
    names_.emplace_back(name, strnlen(name, kModelNameChars));
}

bool model_name_of_line(const char* line, char* name, size_t size)
{
    if (size == 0) {
        return false;
    }
    name[0] = '\0';
    size_t length = std::strcspn(line, "\r\n");
    if (length == 0) {
        return false;
    }
    const char* start = line;
    const char* end = line + length;
    // In a comma line the name is the fourth field: 'a,b,c,"XY-1",d' gives XY-1. Fewer than three
    // commas, or an empty field, gives false.
    if (std::memchr(line, ',', length) != nullptr) {
        for (int commas = 0; commas < 3; ++commas) {
            const void* comma = std::memchr(start, ',', static_cast<size_t>(end - start));
            if (comma == nullptr) {
                return false;
            }
            start = static_cast<const char*>(comma) + 1;
        }
        // Only an opening quote is skipped; the name then ends at the next quote or comma.
        if (start < end && *start == '"') {
            ++start;
        }
        const char* stop = start;
        while (stop < end && *stop != '"' && *stop != ',') {
            ++stop;
        }
        end = stop;
    }
    size_t keep = static_cast<size_t>(end - start);
    if (keep > kModelNameChars) {
        keep = kModelNameChars;
    }
    // Keeps room for the terminator; size is at least 1 here.
    if (keep > size - 1) {
        keep = size - 1;
    }
    std::memcpy(name, start, keep);
    name[keep] = '\0';
    return keep > 0;
}

void read_support_model_files_from(const char* modelDir, const char* modelList, ModelNameList& names)
{
    if (modelDir != nullptr && modelDir[0] != '\0') {
        DIR* dir = opendir(modelDir);
        if (dir != nullptr) {
            while (const dirent* entry = readdir(dir)) {
                if (!IsModelFileName(entry->d_name)) {
                    continue;
                }
                char path[2 * kCompanionPathSize];
                // Paths too long for the buffer are skipped without a log line.
                int length = std::snprintf(path, sizeof path, "%s/%s", modelDir, entry->d_name);
                if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
                    continue;
                }
                writelog(kSource, __LINE__, 0, "  check %s\n", path);
                ReadNames(path, true, names);
            }
            closedir(dir);
        }
    }
    // The plain model list is read after every model file, so its names come last.
    if (modelList != nullptr && modelList[0] != '\0') {
        ReadNames(modelList, false, names);
    }
}

void read_support_model_files(ModelNameList& names)
{
    // Empty slots from a failed search are skipped, leaving names unchanged.
    read_support_model_files_from(g_files.modelDir, g_files.modelList, names);
}

}  // namespace netsetup
