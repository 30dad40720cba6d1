// The handle's SANE options: descriptors and menus built from the
// device-capability copy, value checks and dependencies, the scan area in
// millimetres and pixels, and the frame parameters.
#include "backend_source/Options.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend_source/BugChk.h"
#include "backend_source/CallPause.h"
#include "backend_source/DebugLog.h"
#include "backend_source/sanei/ConstrainValue.h"

namespace {

constexpr char kSource[] = "option";
constexpr int kIndent = 3;
// About 0.1 mm in SANE fixed point.
constexpr SANE_Word kGeometryQuant = 6553;
// The largest whole number of millimetres a SANE fixed number holds.
constexpr int kMaxMillimetres = 32767;
constexpr SANE_Int kModeSize = 30;
constexpr SANE_Int kSourceSize = 64;
constexpr int kDefaultBrX = 297;
constexpr int kDefaultBrY = 420;
constexpr SANE_Int kSelectDetect = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
constexpr SANE_Int kReload = SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS;

// Brightness and contrast range from -50 to 50 in steps of 1, in SANE fixed point.
const SANE_Range kPercentRange = {SANE_FIX(-50), SANE_FIX(50), SANE_FIX(1)};
const SANE_Range kSensitivityRange = {SANE_FIX(0), SANE_FIX(100), SANE_FIX(1)};

// Device sizes come in hundredths of a millimetre and are cut to whole millimetres. 21590 gives
// 215, a negative size gives 0, and anything from 3276800 up gives 32767.
int Millimetres(int hundredths) { return std::clamp(hundredths / 100, 0, kMaxMillimetres); }

const DevCapEntry* FindEntry(const DevCapEntry* entries, int count, int id)
{
    for (int i = 0; i < count; ++i) {
        if (entries[i].id == id) {
            return &entries[i];
        }
    }
    return nullptr;
}

// A mode counts as offered only when the template has an entry with this id and that entry is
// flagged offered.
bool OfferedMode(const DEVCAP* dc, int id)
{
    const DevCapEntry* entry = FindEntry(dc->mode, kDevCapModes, id);
    return entry != nullptr && entry->offered;
}

// Id of the entry whose label is text, -1 when none is.
int IdOfLabel(const DevCapEntry* entries, int count, const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    // Labels are compared exactly, case included, since the option values are taken from the same
    // labels.
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(entries[i].label, text) == 0) {
            return entries[i].id;
        }
    }
    return -1;
}

// Turns the option's dpi back into the template's resolution id; a dpi that no entry has gives -1.
int ResolutionIdOfDpi(const DEVCAP* dc, SANE_Word dpi)
{
    for (const DevCapResolution& resolution : dc->resolution) {
        if (resolution.dpi == dpi) {
            return resolution.id;
        }
    }
    return -1;
}

// The dpi of a resolution id; 0 for an id the template does not have.
int DpiOfResolutionId(const DEVCAP* dc, int id)
{
    for (const DevCapResolution& resolution : dc->resolution) {
        if (resolution.id == id) {
            return resolution.dpi;
        }
    }
    return 0;
}

// The mode default: "24bit Color[Fast]", "24bit Color" or "Black & White",
// the first one offered; else the first offered mode.
const char* ModeDefault(const DEVCAP* dc)
{
    for (int id : {modeColorFast, modeColor, modeBlackWhite}) {
        if (OfferedMode(dc, id)) {
            return FindEntry(dc->mode, kDevCapModes, id)->label;
        }
    }
    for (const DevCapEntry& mode : dc->mode) {
        if (mode.offered) {
            return mode.label;
        }
    }
    // With no mode offered, the black-and-white label still serves as the default.
    return FindEntry(dc->mode, kDevCapModes, modeBlackWhite)->label;
}

// The source default: ADF left aligned, else "FlatBed", else the first
// offered source.
const char* SourceDefault(const DEVCAP* dc)
{
    if (dc->source[srcAdfLeft].offered) {
        return dc->source[srcAdfLeft].label;
    }
    if (dc->source[srcFlatBed].offered) {
        return dc->source[srcFlatBed].label;
    }
    for (const DevCapEntry& source : dc->source) {
        if (source.offered) {
            return source.label;
        }
    }
    // With no source offered, the flatbed label still serves as the default.
    return dc->source[srcFlatBed].label;
}

// The resolution default: 100 dpi, or the offered resolution nearest to it
// (the smaller of two as near), so that the default is one of the list.
SANE_Word ResolutionDefault(const DEVCAP* dc)
{
    constexpr SANE_Word kPreferred = 100;
    SANE_Word best = kPreferred;
    int bestDistance = INT_MAX;
    for (const DevCapResolution& resolution : dc->resolution) {
        int const distance = std::abs(resolution.dpi - kPreferred);
        // Only offered resolutions take part. With 75, 150 and 300 offered the result is 75 (25
        // away); with 50 and 150 both 50 away it is 50; with none offered, 100 stays even though
        // the list lacks it.
        if (resolution.offered && (distance < bestDistance || (distance == bestDistance && resolution.dpi < best))) {
            best = resolution.dpi;
            bestDistance = distance;
        }
    }
    return best;
}

// The largest value of range up to limit that lies on the range's grid, so
// that a default passes the range's own check unchanged.
SANE_Word OnGrid(const SANE_Range& range, SANE_Word limit)
{
    SANE_Word const value = std::clamp(limit, range.min, range.max);
    // Example: range 0..SANE_FIX(215) with quant 6553 and limit SANE_FIX(297). The limit is
    // clamped to 14090240, which is 2150 whole steps, so the result is 2150 x 6553 = 14088950,
    // about 214.98 mm.
    return range.quant > 0 ? range.min + (value - range.min) / range.quant * range.quant : value;
}

// An owned copy of text in a buffer of the option's size.
char* CopyText(const char* text, SANE_Int size)
{
    char* copy = static_cast<char*>(bugchk_malloc(static_cast<size_t>(size), __LINE__, kSource));
    if (copy != nullptr) {
        // At most size - 1 characters are kept, so the copy and its terminator fit the option's
        // declared size.
        size_t length = strnlen(text, static_cast<size_t>(size) - 1);
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Where an option's constraint comes from.
enum class Constraint { kNone, kModes, kSources, kResolutions, kPercent, kSensitivity, kX, kY };
// How an option's capabilities follow the device: fixed, active only when
// the device offers a feature, or the sensitivity's own rule.
enum class Activity { kFixed, kFeature, kSensitivity };

// One option as the table describes it; size 0 is one SANE word.
struct OptionRow {
    int index;
    const char* name;
    const char* title;
    const char* desc;
    SANE_Value_Type type;
    SANE_Unit unit;
    SANE_Int size;
    SANE_Int cap;
    Constraint constraint;
    Activity activity;
    int feature;  // DevCapFeature of a kFeature option
};

// Groups carry an empty name, not none: front ends leave out options
// without a name, group headings included.
// clang-format off
constexpr OptionRow kOptionRows[NUM_OPTIONS] = {
    {optCount, "", "Number of options",
     "Read-only option that specifies how many options a specific devices supports.",
     SANE_TYPE_INT, SANE_UNIT_NONE, 0, SANE_CAP_SOFT_DETECT, Constraint::kNone, Activity::kFixed, 0},
    {optGroupMode, "", "", "", SANE_TYPE_GROUP, SANE_UNIT_NONE, 0, SANE_CAP_ADVANCED, Constraint::kNone,
     Activity::kFixed, 0},
    {optMode, "mode", "Scan mode", "Select the scan mode", SANE_TYPE_STRING, SANE_UNIT_NONE, kModeSize,
     kSelectDetect, Constraint::kModes, Activity::kFixed, 0},
    {optResolution, "resolution", "Scan resolution", "Sets the resolution of the scanned image.", SANE_TYPE_INT,
     SANE_UNIT_DPI, 0, kSelectDetect, Constraint::kResolutions, Activity::kFixed, 0},
    {optScanSrc, "source", "Scan source", "Selects the scan source (such as a document-feeder).", SANE_TYPE_STRING,
     SANE_UNIT_NONE, kSourceSize, kSelectDetect, Constraint::kSources, Activity::kFixed, 0},
    {optBrightness, "brightness", "Brightness", "Controls the brightness of the acquired image.", SANE_TYPE_FIXED,
     SANE_UNIT_PERCENT, 0, kSelectDetect | SANE_CAP_INACTIVE, Constraint::kPercent, Activity::kFixed, 0},
    {optContrast, "contrast", "Contrast", "Controls the contrast of the acquired image.", SANE_TYPE_FIXED,
     SANE_UNIT_PERCENT, 0, kSelectDetect | SANE_CAP_INACTIVE, Constraint::kPercent, Activity::kFixed, 0},
    {optMultiFeedDetect, "MultifeedDetection", "Multifeed Detection", "", SANE_TYPE_BOOL, SANE_UNIT_NONE, 0,
     kSelectDetect | SANE_CAP_ADVANCED, Constraint::kNone, Activity::kFeature, featureMultiFeed},
    {optSizeDetect, "AutoDocumentSize", "Auto Document Size", "", SANE_TYPE_BOOL, SANE_UNIT_NONE, 0,
     kSelectDetect | SANE_CAP_ADVANCED, Constraint::kNone, Activity::kFeature, featureSizeDetect},
    {optSkewAdjust, "AutoDeskew", "Auto Deskew", "", SANE_TYPE_BOOL, SANE_UNIT_NONE, 0,
     kSelectDetect | SANE_CAP_ADVANCED, Constraint::kNone, Activity::kFeature, featureSkewAdjust},
    {optBlankRemoval, "SkipBlankPage", "Skip Blank Page", "", SANE_TYPE_BOOL, SANE_UNIT_NONE, 0,
     kSelectDetect | SANE_CAP_ADVANCED, Constraint::kNone, Activity::kFeature, featureBlankRemoval},
    {optBlankRemovalLvl, "SkipBlankPageSensitivity", "Skip Blank Page sensitivity", "", SANE_TYPE_FIXED,
     SANE_UNIT_PERCENT, 0, 0, Constraint::kSensitivity, Activity::kSensitivity, featureBlankRemoval},
    {optGroupGeometry, "", "Geometry", "", SANE_TYPE_GROUP, SANE_UNIT_NONE, 0, kSelectDetect, Constraint::kNone,
     Activity::kFixed, 0},
    {optTLX, "tl-x", "Top-left x", "Top-left x position of scan area.", SANE_TYPE_FIXED, SANE_UNIT_MM, 0,
     kSelectDetect, Constraint::kX, Activity::kFixed, 0},
    {optTLY, "tl-y", "Top-left y", "Top-left y position of scan area.", SANE_TYPE_FIXED, SANE_UNIT_MM, 0,
     kSelectDetect, Constraint::kY, Activity::kFixed, 0},
    {optBRX, "br-x", "Bottom-right x", "Bottom-right x position of scan area.", SANE_TYPE_FIXED, SANE_UNIT_MM, 0,
     kSelectDetect, Constraint::kX, Activity::kFixed, 0},
    {optBRY, "br-y", "Bottom-right y", "Bottom-right y position of scan area.", SANE_TYPE_FIXED, SANE_UNIT_MM, 0,
     kSelectDetect, Constraint::kY, Activity::kFixed, 0},
};
// clang-format on

// The capabilities of a row on this device: a feature's option is inactive
// unless the device offers the feature; the sensitivity is selectable only
// while blank pages are skipped (set_option switches it), and inactive
// without the feature or its levels.
SANE_Int CapabilitiesOf(const DEVCAP* dc, const OptionRow& row)
{
    switch (row.activity) {
    case Activity::kFeature:
        // A feature option keeps its selectable flags but turns inactive when the device does not
        // offer the feature.
        return row.cap | (dc->feature[row.feature].offered ? 0 : SANE_CAP_INACTIVE);
    case Activity::kSensitivity: {
        // The sensitivity needs the feature's default level (kept in its id) and both level
        // bounds; any of them at -1 leaves the option inactive.
        bool const levelsMissing =
            dc->feature[featureBlankRemoval].id == -1 || dc->blankLevelMin == -1 || dc->blankLevelMax == -1;
        // Even when the feature is offered, the sensitivity starts without SOFT_SELECT, so
        // set_option refuses it until turning blank removal on adds that flag.
        return dc->feature[featureBlankRemoval].offered ? SANE_CAP_ADVANCED | (levelsMissing ? SANE_CAP_INACTIVE : 0)
                                                        : kSelectDetect | SANE_CAP_INACTIVE | SANE_CAP_ADVANCED;
    }
    case Activity::kFixed:
        break;
    }
    return row.cap;
}

// Fills the handle's descriptor of a row, with its constraint pointing at
// the handle's menus and ranges.
void Describe(My_Scanner* s, const OptionRow& row)
{
    SANE_Option_Descriptor& d = s->opt[row.index];
    d.name = row.name;
    d.title = row.title;
    d.desc = row.desc;
    d.type = row.type;
    d.unit = row.unit;
    d.size = row.size != 0 ? row.size : static_cast<SANE_Int>(sizeof(SANE_Word));
    d.cap = CapabilitiesOf(s->devcap, row);
    // Range is the default constraint type; the cases below either replace it or only point it at
    // the right range.
    d.constraint_type = SANE_CONSTRAINT_RANGE;
    switch (row.constraint) {
    case Constraint::kNone:
        d.constraint_type = SANE_CONSTRAINT_NONE;
        break;
    case Constraint::kModes:
        d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
        // Constraints point at the handle's own menus and ranges, so free_options must not run
        // while front ends still hold these descriptors.
        d.constraint.string_list = s->mode_list;
        break;
    case Constraint::kSources:
        d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
        d.constraint.string_list = s->source_list;
        break;
    case Constraint::kResolutions:
        d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
        d.constraint.word_list = s->resolution_list;
        break;
    case Constraint::kPercent:
        d.constraint.range = &kPercentRange;
        break;
    case Constraint::kSensitivity:
        d.constraint.range = &kSensitivityRange;
        break;
    case Constraint::kX:
        d.constraint.range = &s->x_range;
        break;
    case Constraint::kY:
        d.constraint.range = &s->y_range;
        break;
    }
}

// Builds the three menus from the offered template entries, in template order.
SANE_Status BuildMenus(My_Scanner* s)
{
    DEVCAP* dc = s->devcap;
    // Each menu gets one slot more than the template has. The zeroed last slot ends the string
    // lists, and slot 0 of the resolution list holds its count.
    s->mode_list =
        static_cast<SANE_String_Const*>(bugchk_calloc(kDevCapModes + 1, sizeof(SANE_String_Const), __LINE__, kSource));
    s->source_list = static_cast<SANE_String_Const*>(
        bugchk_calloc(kDevCapSources + 1, sizeof(SANE_String_Const), __LINE__, kSource));
    s->resolution_list =
        static_cast<SANE_Word*>(bugchk_calloc(kDevCapResolutions + 1, sizeof(SANE_Word), __LINE__, kSource));
    if (s->mode_list == nullptr || s->source_list == nullptr || s->resolution_list == nullptr) {
        // After a partial failure the lists already allocated stay in the handle, and init_options
        // releases them through free_options.
        return SANE_STATUS_NO_MEM;
    }
    int count = 0;
    for (const DevCapEntry& mode : dc->mode) {
        if (mode.offered) {
            s->mode_list[count++] = mode.label;
        }
    }
    count = 0;
    for (const DevCapEntry& source : dc->source) {
        if (source.offered) {
            s->source_list[count++] = source.label;
        }
    }
    count = 0;
    for (const DevCapResolution& resolution : dc->resolution) {
        if (resolution.offered) {
            // Filling starts at slot 1, because a SANE word list begins with its length: three
            // offered resolutions give {3, 150, 300, 600}.
            s->resolution_list[++count] = resolution.dpi;
        }
    }
    s->resolution_list[0] = count;
    return SANE_STATUS_GOOD;
}

bool BlankRemovalOffered(const My_Scanner* s) { return s->devcap->feature[featureBlankRemoval].offered != 0; }

void SetSensitivitySelectable(My_Scanner* s, bool selectable)
{
    if (selectable) {
        s->opt[optBlankRemovalLvl].cap |= kSelectDetect;
    } else {
        s->opt[optBlankRemovalLvl].cap &= ~kSelectDetect;
    }
}

SANE_Status StoreText(My_Scanner* s, int n, const char* text)
{
    // The copy is made before the old value is freed, so running out of memory leaves the old text
    // in place.
    char* copy = CopyText(text, s->opt[n].size);
    if (copy == nullptr) {
        return SANE_STATUS_NO_MEM;
    }
    bugchk_free(s->val[n].s, __LINE__, kSource);
    s->val[n].s = copy;
    writelog(kSource, __LINE__, kIndent, "PUT:%s  val=%s", option_index_name(n), copy);
    return SANE_STATUS_GOOD;
}

// Rounds to the nearest whole millimetre, halves up: 214.98 gives 215 and 10.4 gives 10.
int64_t EdgeMillimetres(SANE_Word value) { return static_cast<int64_t>(SANE_UNFIX(value) + 0.5); }

// trunc(dpi x mm x 10 / 254) with the product in single precision.
int64_t Pixels(int dpi, int64_t millimetres)
{
    float product = static_cast<float>(dpi) * static_cast<float>(millimetres);
    // Example: 300 dpi and 210 mm give 63000 x 10 / 254 = 2480.3, cut to 2480.
    return static_cast<int64_t>(product * 10.0f / 254.0f);
}

// Rounds to the nearest multiple of 16, halves up: 2480 stays, 2487 gives 2480 and 2488 gives
// 2496.
int64_t RoundTo16(int64_t pixel) { return (pixel + 8) & ~int64_t{15}; }

// In the frame parameters, negative sizes become 0 and sizes beyond int become INT_MAX.
SANE_Int ClampToInt(int64_t value) { return static_cast<SANE_Int>(std::clamp<int64_t>(value, 0, INT_MAX)); }

}  // namespace

const char* option_index_name(int n)
{
    // The names are built once, on the first call, and kept for the process. Each is left-aligned
    // to 19 characters except optBlankRemovalLvl, which is printed as it is.
    static const struct Names {
        char padded[NUM_OPTIONS + 1][24];
        Names()
        {
            static const char* const kNames[NUM_OPTIONS + 1] = {
                "optCount",         "optGroupMode",  "optMode",         "optResolution",
                "optScanSrc",       "optBrightness", "optContrast",     "optMultiFeedDetect",
                "optSizeDetect",    "optSkewAdjust", "optBlankRemoval", "optBlankRemovalLvl",
                "optGroupGeometry", "optTLX",        "optTLY",          "optBRX",
                "optBRY",           "optUNKNOWN"};
            for (int i = 0; i <= NUM_OPTIONS; ++i) {
                std::snprintf(padded[i], sizeof padded[i], i == optBlankRemovalLvl ? "%s" : "%-19s", kNames[i]);
            }
        }
    } names;
    // Any index outside the options, negative ones included, gives optUNKNOWN.
    return names.padded[n >= 0 && n < NUM_OPTIONS ? n : NUM_OPTIONS];
}

void free_options(My_Scanner* s)
{
    // Frees the menus and the two owned texts and nulls them, so a second call or a later
    // init_options never frees them twice.
    bugchk_free(s->mode_list, __LINE__, kSource);
    bugchk_free(s->source_list, __LINE__, kSource);
    bugchk_free(s->resolution_list, __LINE__, kSource);
    s->mode_list = nullptr;
    s->source_list = nullptr;
    s->resolution_list = nullptr;
    bugchk_free(s->val[optMode].s, __LINE__, kSource);
    bugchk_free(s->val[optScanSrc].s, __LINE__, kSource);
    s->val[optMode].s = nullptr;
    s->val[optScanSrc].s = nullptr;
}

SANE_Status init_options(My_Scanner* s)
{
    writelog(kSource, __LINE__, kIndent, "InitOptions (My_Scanner *this)");
    if (s->devcap == nullptr) {
        error_detect(kSource, __LINE__);
        return SANE_STATUS_INVAL;
    }
    // Earlier menus and texts are released before the arrays are zeroed, since zeroing first would
    // lose the owned pointers.
    free_options(s);
    std::memset(s->opt, 0, sizeof s->opt);
    std::memset(s->val, 0, sizeof s->val);
    const DEVCAP* dc = s->devcap;

    // The area spans the larger of the flatbed and simplex feeder sizes: a 216 x 297 mm flatbed
    // with a 216 x 356 mm feeder gives 0..216 by 0..356 mm.
    int maxWidth = Millimetres(std::max(dc->flatbedMaxWidth, dc->adfSimplexMaxWidth));
    int maxHeight = Millimetres(std::max(dc->flatbedMaxHeight, dc->adfSimplexMaxHeight));
    s->x_range = SANE_Range{0, SANE_FIX(maxWidth), kGeometryQuant};
    s->y_range = SANE_Range{0, SANE_FIX(maxHeight), kGeometryQuant};
    if (BuildMenus(s) != SANE_STATUS_GOOD) {
        error_detect(kSource, __LINE__);
        free_options(s);
        return SANE_STATUS_NO_MEM;
    }
    for (const OptionRow& row : kOptionRows) {
        // Descriptors are filled only after the menus exist, because their constraints point into
        // them.
        Describe(s, row);
    }

    const char* mode = ModeDefault(dc);
    writelog(kSource, __LINE__, kIndent, "MODE : default = %s\n", mode);
    s->val[optCount].w = NUM_OPTIONS;
    // The texts get buffers of their options' sizes, which StoreText and get_option rely on.
    s->val[optMode].s = CopyText(mode, kModeSize);
    s->val[optScanSrc].s = CopyText(SourceDefault(dc), kSourceSize);
    if (s->val[optMode].s == nullptr || s->val[optScanSrc].s == nullptr) {
        error_detect(kSource, __LINE__);
        free_options(s);
        return SANE_STATUS_NO_MEM;
    }
    s->val[optResolution].w = ResolutionDefault(dc);
    // 50 is the midpoint at which blank_removal_request takes the device's default level.
    s->val[optBlankRemovalLvl].w = SANE_FIX(50);
    // The defaults cover the device's whole area, down to the grid step
    // below its edge; an edge in whole millimetres rounds back to it.
    s->val[optBRX].w = OnGrid(s->x_range, SANE_FIX(kDefaultBrX));
    s->val[optBRY].w = OnGrid(s->y_range, SANE_FIX(kDefaultBrY));

    writelog(kSource, __LINE__, kIndent, "InitOptions (My_Scanner *this) end");
    return SANE_STATUS_GOOD;
}

SANE_Status get_option(My_Scanner* s, int n, void* value)
{
    // Group headings hold no value. Every other option is read from val, the count included.
    if (n < 0 || n >= NUM_OPTIONS || n == optGroupMode || n == optGroupGeometry || value == nullptr) {
        return SANE_STATUS_INVAL;
    }
    if (n == optMode || n == optScanSrc) {
        const char* text = s->val[n].s != nullptr ? s->val[n].s : "";
        // At most size - 1 characters and a terminator are written, which is the buffer size SANE
        // gives the front end; a missing text reads as empty.
        size_t length = strnlen(text, static_cast<size_t>(s->opt[n].size) - 1);
        std::memcpy(value, text, length);
        static_cast<char*>(value)[length] = '\0';
        writelog(kSource, __LINE__, kIndent, "GET:%s  val=%s", option_index_name(n), text);
    } else {
        *static_cast<SANE_Word*>(value) = s->val[n].w;
    }
    return SANE_STATUS_GOOD;
}

SANE_Status set_option(My_Scanner* s, int n, void* value, SANE_Int* info)
{
    SANE_Int ignored = 0;
    if (info == nullptr) {
        info = &ignored;
    }
    *info = 0;
    // Options without SOFT_SELECT are refused here, such as the count, or the sensitivity while
    // blank pages are kept.
    if (n < 0 || n >= NUM_OPTIONS || value == nullptr || !(s->opt[n].cap & SANE_CAP_SOFT_SELECT)) {
        return SANE_STATUS_INVAL;
    }
    // sanei_constrain_value checks the value against the descriptor's constraint and may adjust it
    // in place, setting info bits when it does, for example when a value is moved onto the range's
    // step.
    SANE_Status status = sanei_constrain_value(&s->opt[n], value, info);
    if (status != SANE_STATUS_GOOD) {
        return status;
    }
    // Text options' buffers may be shorter than a word.
    SANE_Word word = s->opt[n].type == SANE_TYPE_STRING ? 0 : *static_cast<SANE_Word*>(value);
    bool coupling = s->devcap->sizeDetectCoupling != 0;
    switch (n) {
    case optMode:
        *info |= kReload;
        // The label is checked against every template mode, offered or not. An unknown label is
        // refused and the stored mode is kept.
        if (IdOfLabel(s->devcap->mode, kDevCapModes, static_cast<const char*>(value)) < 0) {
            return SANE_STATUS_INVAL;
        }
        status = StoreText(s, n, static_cast<const char*>(value));
        break;
    case optScanSrc:
        status = StoreText(s, n, static_cast<const char*>(value));
        // sourceNamed is set by the first successful store and never cleared here.
        s->sourceNamed = s->sourceNamed || status == SANE_STATUS_GOOD;
        break;
    case optResolution:
    case optTLX:
    case optTLY:
    case optBRX:
    case optBRY:
        *info |= SANE_INFO_RELOAD_PARAMS;
        s->val[n].w = word;
        writelog(kSource, __LINE__, kIndent, "PUT:%s  val=%d", option_index_name(n), word);
        break;
    case optBrightness:
    case optContrast:
    case optMultiFeedDetect:
    case optBlankRemovalLvl:
        s->val[n].w = word;
        break;
    case optSizeDetect:
        s->val[n].w = word;
        // With sizeDetectCoupling, turning size detection off also turns deskew and blank removal
        // off and takes away the sensitivity's SOFT_SELECT.
        if (coupling && word == SANE_FALSE) {
            s->val[optSkewAdjust].w = SANE_FALSE;
            s->val[optBlankRemoval].w = SANE_FALSE;
            if (BlankRemovalOffered(s)) {
                SetSensitivitySelectable(s, false);
            }
            *info |= kReload;
        }
        break;
    case optSkewAdjust:
    case optBlankRemoval:
        s->val[n].w = word;
        // With coupling, turning deskew or blank removal on also turns size detection on.
        if (coupling && word == SANE_TRUE) {
            s->val[optSizeDetect].w = SANE_TRUE;
            *info |= kReload;
        }
        // Blank removal decides whether the sensitivity can be set, and the reload tells the front
        // end to fetch the changed descriptor.
        if (n == optBlankRemoval && BlankRemovalOffered(s)) {
            SetSensitivitySelectable(s, word == SANE_TRUE);
            *info |= kReload;
        }
        break;
    default:
        return SANE_STATUS_INVAL;
    }
    if (status != SANE_STATUS_GOOD) {
        return status;
    }
    // Every accepted value refreshes the device's selections and the pixel area, so get_parameters
    // and the next start see it.
    update_parameters(s);
    return SANE_STATUS_GOOD;
}

void update_parameters(My_Scanner* s)
{
    DEVCAP* dc = s->devcap;
    if (dc == nullptr) {
        return;
    }
    // Selections are stored as template ids. A mode or resolution that is not found is stored as
    // -1, while an unknown source falls back to 0 after an error is recorded.
    dc->modeSelected = IdOfLabel(dc->mode, kDevCapModes, s->val[optMode].s);
    dc->resolutionSelected = ResolutionIdOfDpi(dc, s->val[optResolution].w);
    int source = IdOfLabel(dc->source, kDevCapSources, s->val[optScanSrc].s);
    if (source < 0) {
        error_detect(kSource, __LINE__);
        source = 0;
    }
    dc->sourceSelected = source;
    // Brightness and contrast are cut to whole percent toward zero: 12.7 gives 12.
    dc->contrast = static_cast<int>(SANE_UNFIX(s->val[optContrast].w));
    dc->brightness = static_cast<int>(SANE_UNFIX(s->val[optBrightness].w));

    Option_Value* val = s->val;
    // An axis with equal edges is reset to 0..10 mm, and the reset is written back into the
    // options, so the front end reads it too.
    if (val[optTLX].w == val[optBRX].w) {
        val[optTLX].w = 0;
        val[optBRX].w = SANE_FIX(10);
    }
    if (val[optTLY].w == val[optBRY].w) {
        val[optTLY].w = 0;
        val[optBRY].w = SANE_FIX(10);
    }
    s->left = EdgeMillimetres(val[optTLX].w);
    s->top = EdgeMillimetres(val[optTLY].w);
    s->right = EdgeMillimetres(val[optBRX].w);
    s->bottom = EdgeMillimetres(val[optBRY].w);
    // A negative start or an end under 1 mm gives the area 0..210 by 0..297 mm, while the options
    // keep their own values.
    if (s->left < 0 || s->right < 1 || s->top < 0 || s->bottom < 1) {
        s->left = 0;
        s->top = 0;
        s->right = 210;
        s->bottom = 297;
    }
    // Reversed edges are swapped, so that left <= right and top <= bottom afterwards.
    if (s->left > s->right) {
        std::swap(s->left, s->right);
    }
    if (s->top > s->bottom) {
        std::swap(s->top, s->bottom);
    }

    int dpi = DpiOfResolutionId(dc, dc->resolutionSelected);
    // With no dpi every pixel edge is 0, and the steps below then give a 16 by 16 area.
    if (dpi == 0) {
        error_detect(kSource, __LINE__);
    }
    s->x0 = Pixels(dpi, s->left);
    s->y0 = Pixels(dpi, s->top);
    s->x1 = Pixels(dpi, s->right);
    s->y1 = Pixels(dpi, s->bottom);
    int mode = dc->modeSelected;
    // Gray and colour round both axes to multiples of 16, the 1-bit modes round only the
    // horizontal edges, and other modes round none.
    if (mode == modeTrueGray || mode == modeColor || mode == modeColorFast) {
        s->x0 = RoundTo16(s->x0);
        s->y0 = RoundTo16(s->y0);
        s->x1 = RoundTo16(s->x1);
        s->y1 = RoundTo16(s->y1);
    } else if (mode == modeBlackWhite || mode == modeErrorDiffusion) {
        s->x0 = RoundTo16(s->x0);
        s->x1 = RoundTo16(s->x1);
    }
    // An edge pair that rounded to the same pixel is widened to 16 pixels past its start, so width
    // and height are never 0.
    if (s->y1 == s->y0) {
        s->y1 = s->y0 + 16;
    }
    if (s->x1 == s->x0) {
        s->x1 = s->x0 + 16;
    }
    // Example at 300 dpi colour, 0..210 by 0..297 mm: x1 = 2480, and y1 = trunc(89100 x 10 / 254)
    // = 3507, rounded to 3504, so the area is 2480 by 3504 pixels.
    s->width = s->x1 - s->x0;
    s->height = s->y1 - s->y0;
}

void blank_removal_request(const My_Scanner* s, bool* remove, int* level)
{
    // With removal off, the level is 0.
    if (s->val[optBlankRemoval].w == SANE_FALSE) {
        *remove = false;
        *level = 0;
        return;
    }
    *remove = true;
    const DEVCAP* dc = s->devcap;
    float sensitivity = static_cast<float>(SANE_UNFIX(s->val[optBlankRemovalLvl].w));
    float def = static_cast<float>(dc->feature[featureBlankRemoval].id);
    float min = static_cast<float>(dc->blankLevelMin);
    float max = static_cast<float>(dc->blankLevelMax);
    // Sensitivity maps linearly on each side of 50: 50 gives the default level (the feature's id),
    // 100 the maximum and 0 the minimum. With min 0, default 40 and max 100, 75 gives 40 + 25 x 60
    // / 50 = 70 and 25 gives 40 x 0.5 = 20, cut toward zero.
    if (sensitivity == 50.0f) {
        *level = dc->feature[featureBlankRemoval].id;
    } else if (sensitivity > 50.0f) {
        *level = static_cast<int>(def + (sensitivity - 50.0f) * (max - def) / 50.0f);
    } else {
        *level = static_cast<int>(min + (def - min) * (sensitivity / 50.0f));
    }
}

SANE_Status my_sane_get_parameters(My_Scanner* s, SANE_Parameters* params)
{
    // The estimate from the options is recomputed on each call.
    update_parameters(s);
    std::memset(params, 0, sizeof *params);
    params->last_frame = SANE_TRUE;
    int64_t pixels = s->x1 - s->x0;
    int64_t lines = s->y1 - s->y0;
    // While a page is delivered the frame is the one sane_read gives: the
    // page's own geometry and depth. Before a first start, after a cancel, a
    // failed start or the last page it is the estimate from the options. A
    // cancel ends the page here through its own flag, so a signal handler
    // has nothing more to store.
    int mode = s->devcap != nullptr ? s->devcap->modeSelected : -1;
    // Only a handle that is scanning, not cancelled and holding a current page reports that page's
    // frame.
    if (s->scanning && s->cancel.load() == 0 && s->current != nullptr) {
        const PageLink* page = s->current;
        scan_call_pause(s, "parameters");
        pixels = page->width;
        lines = page->height;
        // The page's depth picks the frame: 1 bit is black and white, 8 is gray and 24 is colour;
        // any other depth keeps the selected mode.
        if (page->bits == 1) {
            mode = modeBlackWhite;
        } else if (page->bits == 8) {
            mode = modeTrueGray;
        } else if (page->bits == 24) {
            mode = modeColor;
        }
    }
    // Example: 2480 pixels give 310 bytes a line at 1 bit, 2480 in 8-bit gray and 7440 in colour.
    // A mode not listed here leaves format, depth and bytes_per_line zeroed.
    if (mode == modeBlackWhite || mode == modeErrorDiffusion) {
        params->format = SANE_FRAME_GRAY;
        params->depth = 1;
        // Rows of 1-bit pixels are padded to whole bytes: 2483 pixels need 311 bytes.
        params->bytes_per_line = ClampToInt((pixels + 7) / 8);
    } else if (mode == modeTrueGray) {
        params->format = SANE_FRAME_GRAY;
        params->depth = 8;
        params->bytes_per_line = ClampToInt(pixels);
    } else if (mode == modeColor || mode == modeColorFast) {
        params->format = SANE_FRAME_RGB;
        params->depth = 8;
        params->bytes_per_line = ClampToInt(3 * pixels);
    }
    params->pixels_per_line = ClampToInt(pixels);
    params->lines = ClampToInt(lines);
    writelog(kSource, __LINE__, 0, "<<< my_sane_get_parameters end (%x)(bytes_per_line=%d, lines=%d) >>> ",
             SANE_STATUS_GOOD, params->bytes_per_line, params->lines);
    return SANE_STATUS_GOOD;
}
