// Model files of the driver package: their lines, the supported-model list
// with its end mark, the support rule and the family blacklist.
#include "backend_source/ModelEnum.h"

#include <dirent.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_source/BugChk.h"
#include "backend_source/DebugLog.h"
#include "backend_source/ModelLineDecode.h"
#include "backend_source/RegularFile.h"

namespace {

constexpr char kSource[] = "modelenum";
constexpr int kIndent = 3;
// These four bytes are written right after the last entry slot, and check_support_devices_list
// compares them to catch writes past the entries.
constexpr char kEndMark[4] = {'L', 'A', 'S', 'T'};
// New lists start with room for 2 entries and grow by 2 at a time: the 3rd add makes room for 4,
// the 5th for 6.
constexpr int kGrowth = 2;
constexpr size_t kModelChars = 31;
constexpr size_t kFieldChars = 127;
constexpr int kFields = 6;
// The first line of a model file is read up to this many characters; later
// lines up to the longest line the descrambling takes.
constexpr size_t kFirstLineChars = 239;
constexpr size_t kLineChars = kModelLineMax;
constexpr char kSectionHeader[] = "[Support Model]";
constexpr char kMakerPrefix[] = "vordane ";

// Family prefixes of model names that are never admitted as possibly
// supported. The maker's own product data names the real families; these
// stand in for them until it is supplied.
const char* const kBuiltInBlacklist[4] = {"QZX-", "QZY-", "QZW-", "QZV-"};
const char* g_blacklist[4] = {kBuiltInBlacklist[0], kBuiltInBlacklist[1], kBuiltInBlacklist[2], kBuiltInBlacklist[3]};

// The header plus max entries, which is the byte offset of the end mark; every allocation adds the
// mark's 4 bytes on top.
size_t Bytes(int max) { return sizeof(SupportDevicesList) + static_cast<size_t>(max) * sizeof(SupportDevice); }

SupportDevice* Entries(SupportDevicesList* list)
{
    // Entries start right after the three-int header, in the same allocation.
    return reinterpret_cast<SupportDevice*>(reinterpret_cast<char*>(list) + sizeof(SupportDevicesList));
}

void WriteEndMark(SupportDevicesList* list)
{
    // size is kept equal to Bytes(max), and a grown list gets its mark rewritten at the new
    // offset.
    list->size = static_cast<int>(Bytes(list->max));
    std::memcpy(reinterpret_cast<char*>(list) + list->size, kEndMark, sizeof kEndMark);
}

const char* SkipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    return text;
}

// Copies text without trailing blanks into out (at most limit characters).
void CopyTrimmed(const char* text, size_t length, char* out, size_t limit)
{
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) {
        --length;
    }
    if (length > limit) {
        length = limit;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Reads a line of at most limit characters into line (limit + 2 bytes),
// without its line end, and skips the rest of a longer line. False at the
// end of the file.
bool ReadLine(FILE* file, char* line, size_t limit)
{
    // fgets with limit + 1 stores at most limit characters and the terminator.
    if (std::fgets(line, static_cast<int>(limit + 1), file) == nullptr) {
        return false;
    }
    size_t length = std::strlen(line);
    // Only a line cut at exactly limit characters with no '\n' has its rest skipped; a shorter
    // line without '\n' is already the end of the file.
    if (length > 0 && line[length - 1] != '\n' && length == limit) {
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    }
    return true;
}

bool EndsWith(const char* name, const char* suffix)
{
    size_t n = std::strlen(name);
    size_t m = std::strlen(suffix);
    return n >= m && std::strcmp(name + n - m, suffix) == 0;
}

SupportDevicesList* ReadModelFile(const std::string& path, SupportDevicesList* list)
{
    FILE* file = open_regular_file(path.c_str());
    if (file == nullptr) {
        writelog(kSource, __LINE__, kIndent, "inifile=%s  : missing or not a regular file\n", path.c_str());
        return list;
    }
    char line[kLineChars + 2];
    // An empty file, or one whose decoded first line does not open with the section header, adds
    // nothing, and the list comes back unchanged.
    if (!ReadLine(file, line, kFirstLineChars)) {
        std::fclose(file);
        return list;
    }
    // decode descrambles the line in place, before the header check here and before each parse
    // below.
    decode(line);
    writelog(kSource, __LINE__, kIndent, "inifile=%s  : %s\n", path.c_str(), line);
    if (std::strncmp(line, kSectionHeader, sizeof kSectionHeader - 1) != 0) {
        std::fclose(file);
        return list;
    }
    while (list != nullptr && ReadLine(file, line, kLineChars)) {
        decode(line);
        writelog(kSource, __LINE__, kIndent, "inifile=%s  : %s\n", path.c_str(), line);
        // Comment lines and lines that start with a line end are skipped. The rest have their line
        // end stripped, so the last field carries none.
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r') {
            continue;
        }
        line[std::strcspn(line, "\n")] = '\0';
        line[std::strcspn(line, "\r")] = '\0';
        int id = -1;
        char name[kModelChars + 1];
        if (parse_model_line(line, &id, name)) {
            // add_support_device may move the list, so the returned pointer replaces list. On
            // failure the old list stays valid, and the entries read so far are kept.
            SupportDevicesList* grown = add_support_device(list, name, static_cast<uint16_t>(id));
            if (grown == nullptr) {
                break;  // the list stays as it was
            }
            list = grown;
        }
    }
    std::fclose(file);
    return list;
}

}  // namespace

SupportDevicesList* new_support_devices_list()
{
    // One zeroed block holds the header, two entries and the 4-byte end mark.
    auto* list =
        static_cast<SupportDevicesList*>(bugchk_calloc(1, Bytes(kGrowth) + sizeof kEndMark, __LINE__, kSource));
    if (list != nullptr) {
        list->num = 0;
        list->max = kGrowth;
        WriteEndMark(list);
    }
    return list;
}

void free_support_devices_list(SupportDevicesList* list)
{
    if (list != nullptr) {
        // A damaged list stops the process here rather than being freed.
        check_support_devices_list(list);
        bugchk_free(list, __LINE__, kSource);
    }
}

const SupportDevice* support_devices(const SupportDevicesList* list)
{
    return Entries(const_cast<SupportDevicesList*>(list));
}

void check_support_devices_list(const SupportDevicesList* list)
{
    char mark[sizeof kEndMark];
    // The list is sound only while size still equals Bytes(max), num lies in 0..max and the mark
    // matches. The mark is read through memcpy, so its offset need not be aligned.
    bool ok = list->size >= 0 && static_cast<size_t>(list->size) == Bytes(list->max) && list->num >= 0 &&
              list->num <= list->max;
    if (ok) {
        std::memcpy(mark, reinterpret_cast<const char*>(list) + list->size, sizeof mark);
        ok = std::memcmp(mark, kEndMark, sizeof mark) == 0;
    }
    if (!ok) {
        std::fprintf(stderr, "%s: %s: Assertion `%s' failed.\n", kSource, "check_support_devices_list",
                     "*(int *)((char *)sd_list + sd_list->size) == (*((int *)\"LAST\"))");
        std::fflush(stderr);
        std::abort();
    }
}

SupportDevicesList* add_support_device(SupportDevicesList* list, const char* model, uint16_t productId)
{
    check_support_devices_list(list);
    // A full list is copied into a new block 2 entries larger. The old block is freed only after
    // the copy, and a failed allocation returns null while the caller's list stays untouched.
    if (list->num >= list->max) {
        int max = list->max + kGrowth;
        auto* grown =
            static_cast<SupportDevicesList*>(bugchk_calloc(1, Bytes(max) + sizeof kEndMark, __LINE__, kSource));
        if (grown == nullptr) {
            return nullptr;
        }
        std::memcpy(grown, list, Bytes(list->max));
        grown->max = max;
        WriteEndMark(grown);
        bugchk_free(list, __LINE__, kSource);
        list = grown;
    }
    SupportDevice& entry = Entries(list)[list->num++];
    // %.31s keeps at most 31 characters and always terminates the 32-byte name.
    std::snprintf(entry.model, sizeof entry.model, "%.31s", model);
    entry.productId = productId;
    check_support_devices_list(list);
    return list;
}

bool parse_model_line(const char* line, int* productId, char* name)
{
    *productId = -1;
    name[0] = '\0';
    // A line has up to six comma-separated fields. Each field is trimmed of leading and trailing
    // blanks and cut to 127 characters, and fields after the last comma stay empty.
    char fields[kFields][kFieldChars + 1] = {};
    const char* p = line;
    for (int i = 0; i < kFields; ++i) {
        size_t length = std::strcspn(p, ",");
        const char* start = SkipBlanks(p);  // blanks never pass a comma or the end
        CopyTrimmed(start, length - static_cast<size_t>(start - p), fields[i], kFieldChars);
        // No comma after this field means the line has ended, and the remaining fields keep their
        // zeroed start.
        if (p[length] != ',') {
            break;
        }
        p += length + 1;
    }
    if (fields[0][0] != '\0') {
        char* end = nullptr;
        errno = 0;
        long id = std::strtol(fields[0], &end, 16);
        // The ID field must be wholly hexadecimal, with no sign and no overflow. "1A2B" gives
        // 6699, while "1A2G", "-1" and "10000" (above 0xFFFF) all leave -1.
        if (end != fields[0] && *end == '\0' && errno == 0 && fields[0][0] != '-' && fields[0][0] != '+') {
            *productId = id >= 0 && id <= 0xFFFF ? static_cast<int>(id) : -1;
        }
    }
    const char* field = fields[3];
    // A quoted name ends at its closing quote or at the end of the field: the field "X 100" extra
    // gives the name X 100.
    if (field[0] == '"') {
        ++field;
        CopyTrimmed(field, std::strcspn(field, "\""), name, kModelChars);
    } else {
        CopyTrimmed(field, std::strlen(field), name, kModelChars);
    }
    writelog(kSource, __LINE__, kIndent, "parsed %x %s %s %s\n", static_cast<unsigned>(*productId), fields[0],
             fields[1], name);
    // A line gives an entry only when it has both an ID in 0..0xFFFF and a non-empty name.
    return *productId >= 0 && name[0] != '\0';
}

SupportDevicesList* read_model_files(const char* dir)
{
    SupportDevicesList* list = new_support_devices_list();
    if (list == nullptr) {
        return nullptr;
    }
    DIR* folder = opendir(dir);
    if (folder == nullptr) {
        writelog(kSource, __LINE__, kIndent, "no model folder %s\n", dir);
        // An unreadable folder is not an error: the new empty list is returned.
        return list;
    }
    while (dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        // Skipped here are names of at most 3 characters, names starting with '.' (including . and
        // ..) and names not ending in ".ini". The rest are read in the order readdir gives them.
        if (std::strlen(name) <= 3 || name[0] == '.' || !EndsWith(name, ".ini")) {
            continue;
        }
        list = ReadModelFile(std::string(dir) + "/" + name, list);
    }
    closedir(folder);
    return list;
}

int is_supported_scanner(const char* model, const SupportDevicesList* list, long id)
{
    if (model == nullptr || list == nullptr) {
        return kNotSupported;
    }
    // The name comparison uses the model without its leading maker prefix, while the blacklist at
    // the end checks the model as given.
    const char* text = support_rule_text(model);
    bool wildcard = false;
    bool otherProduct = false;
    const SupportDevice* entries = support_devices(list);
    for (int i = 0; i < list->num; ++i) {
        const char* entryName = entries[i].model;
        size_t length = strnlen(entryName, sizeof entries[i].model);
        // An entry named just "*" is a wildcard: it matches no model itself, but it lets an
        // unlisted model count as possibly supported.
        if (length == 1 && entryName[0] == '*') {
            wildcard = true;
            continue;
        }
        if (!names_listed_model(text, entryName, length)) {
            continue;
        }
        // With no ID to check, the first listed name that matches decides.
        if (id == -1) {
            return kSupported;
        }
        // An entry with the same name but another product ID does not decide yet: the loop goes on
        // in case a later entry lists that name with this ID.
        if (id >= 0 && id <= 0xFFFF && id == entries[i].productId) {
            return kSupported;
        }
        // A model may be listed once per product ID: look on.
        otherProduct = true;
    }
    // Example with entries X1 for 0x0101 and "*": X1 with ID 0x0202 gives kOtherProduct, X1 with
    // 0x0101 gives kSupported, and X2 gives kPossiblySupported unless it is blacklisted.
    if (otherProduct) {
        return kOtherProduct;
    }
    return wildcard && !is_in_blacklist(model) ? kPossiblySupported : kNotSupported;
}

bool is_in_blacklist(const char* model) { return begins_with_any(model, g_blacklist, 4); }

const char* support_rule_text(const char* model)
{
    return strncasecmp(model, kMakerPrefix, sizeof kMakerPrefix - 1) == 0 ? model + sizeof kMakerPrefix - 1 : model;
}

bool names_listed_model(const char* text, const char* name, size_t length)
{
    if (length == 0 || std::strncmp(text, name, length) != 0) {
        return false;
    }
    // The listed name must end where a word of text ends, so X1 names "X1" and "X1 Pro" but not
    // "X10".
    char next = text[length];
    return next == '\0' || next == ' ' || next == '\t';
}

bool begins_with_any(const char* model, const char* const* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const char* entry = entries[i];
        // Each entry is compared over its own length only, ignoring case: the entry "AB" matches
        // "ab12".
        if (entry != nullptr && entry[0] != '\0' && strncasecmp(model, entry, std::strlen(entry)) == 0) {
            return true;
        }
    }
    return false;
}

void set_blacklist_prefixes(const char* const* prefixes)
{
    for (int i = 0; i < 4; ++i) {
        // A non-null prefixes must point at four entries. Each of them may be null or empty, and
        // begins_with_any never matches those.
        g_blacklist[i] = prefixes != nullptr ? prefixes[i] : kBuiltInBlacklist[i];
    }
}
