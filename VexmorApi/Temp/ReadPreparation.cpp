// Read preparation of both command generations.
#include "VexmorApi/Temp/ReadPreparation.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "VexmorApi/Temp/AdjustScanSetting.h"
#include "VexmorApi/Temp/ConvertUnit.h"
#include "VexmorApi/Temp/PaperSize.h"
#include "VexmorApi/Temp/PaperTypeAndOrientation.h"
#include "VexmorApi/Temp/ScanArea.h"
#include "VexmorApi/Temp/ScanCmdRes.h"
#include "VexmorApi/Temp/ScanParam.h"
#include "VexmorApi/Utilities/Exception.h"
#include "VexmorApi/Utilities/OperationTrace.h"
#include "VexmorApi/Utilities/OutputLog.h"
#include "VexmorApi/Utilities/SaturatingCast.h"

namespace vscore {

namespace {

// The origin name passed to VEXMOR_THROW from this file.
constexpr char kOrigin[] = "VexmorApi/Temp/ReadPreparation";

// Resolutions below this are refused after halving.
constexpr uint32_t kLowestResolution = 100;

// Maps the device's colour type back to the user's enum. Any value other than the four listed,
// whether a full-colour type or an unknown one, becomes COLOR24BIT.
COLORTYPE ToUserColorType(SCANCMD_COLOR_TYPE type)
{
    switch (type) {
    case SCANCMD_COLOR_TEXT:
        return BLACKWHITE;
    case SCANCMD_COLOR_ERRDIF:
        return ERRDIFFUSION;
    case SCANCMD_COLOR_GRAY256:
        return TRUEGRAY;
    case SCANCMD_COLOR_C256:
        return COLOR256;
    default:
        return COLOR24BIT;
    }
}

// This range check relies on AUTOSIZE through CUSTOMSIZE being contiguous in PAPERTYPE. Any value
// outside that range, such as an integer cast into the enum, counts as unknown.
bool IsKnownPaperType(PAPERTYPE type) { return type >= AUTOSIZE && type <= CUSTOMSIZE; }

// For the log.
const char* SourceName(PAPERSOURCESELECT source)
{
    // Used only in log texts. Every value other than the three named sources falls to the default
    // wording.
    switch (source) {
    case FLATBED:
        return "flatbed";
    case ADF:
        return "feeder";
    case CARDSLOT:
        return "card slot";
    default:
        return "device's choice";
    }
}

// Whether a status command's failure is the device's own answer (a status
// byte other than success) rather than no answer or a broken channel.
bool IsAnsweredRefusal(VSRSLT result) { return (result & ~VSRSLT{0xFF}) == vdtcl::CommandResultByteError(0); }

// Whether the device answers its document check of the feeder with no
// paper. The check closes the device afterwards, so it is made only where
// the job ends after it.
bool FeederAnswersEmpty(CScanCmd& cmd)
{
    // The check starts as CHECKDOCUMENT_FAILED, so a call that never sets it is read as not empty.
    // Only a zero result together with CHECKDOCUMENT_NO_DOCUMENT gives true.
    CheckDocumentResult check = CHECKDOCUMENT_FAILED;
    return cmd.CheckDocument(SCANCMD_PAPERSOURCE_ADF, false, 0, check) == 0 && check == CHECKDOCUMENT_NO_DOCUMENT;
}

// A length value in pixels, scaled from one resolution to another (pixel
// values) or converted at the target resolution (length values).
uint32_t CustomToPixels(uint32_t value, UNITTYPE unit, uint32_t userResolution, uint32_t sentResolution)
{
    // Pixel values are rescaled by the ratio of the two resolutions. For example, 1000 pixels
    // asked at 300 dpi and sent at 150 dpi become 1000 * 150 / 300 = 500. A zero user resolution
    // gives 0 instead of dividing by zero, and the 64-bit product is clamped to UINT32_MAX.
    if (unit == PIXEL) {
        if (userResolution == 0) {
            return 0;
        }
        uint64_t const scaled = uint64_t{value} * sentResolution / userResolution;
        return static_cast<uint32_t>(std::min<uint64_t>(scaled, UINT32_MAX));
    }
    // Other units are converted at the resolution actually sent. A failed conversion yields 0.
    unsigned int pixels = 0;
    return CConvertUnit::ConvertToPixles(sentResolution, value, unit, &pixels) ? pixels : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps.

CReadPreparation_base::CReadPreparation_base(std::shared_ptr<CScanCmd> scanCmd, SCANCMD_GENERATION generation,
                                             const VS_SCANNER_CAPABILITY& capability)
    : scanCmd_(std::move(scanCmd)), caps_(capability)
{
    // Both records go through ClearRecord before any command runs, so the getters below read a
    // cleared actual_ until SetScanParamToDev has parsed an answer.
    ClearRecord(&actual_);
    ClearRecord(&param_);
    // A null command object is accepted here. Most methods then return READPREP_NO_COMMAND_OBJECT
    // instead of sending.
    if (scanCmd_) {
        scanCmd_->SetCommandGeneration(generation);
    }
}

CReadPreparation_base::~CReadPreparation_base() = default;

// The request is normalised against the capability and validated, then turned into param_. After a
// one-time source selection, the loop sends the parameters, reads back what the device will use,
// and halves the sent resolution until the device's answer divides it evenly. actual_ holds the
// last answer, and later steps such as DecideScanArea and the getters rely on it.
VSRSLT CReadPreparation_base::SetScanParamToDev(VS_SCANNER_PARAMETERS& request)
{
    VSRSLT result = 0;
    // Every return below assigns result first, and the trace is handed that variable.
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "SetScanParamToDev", result);
    if (!scanCmd_) {
        return result = READPREP_NO_COMMAND_OBJECT;
    }
    // The request is overwritten with the adjusted setting, so the caller also sees the adjusted
    // values.
    request = CAdjustScanSetting::ConvertUserSetting(request, caps_.Get());
    // This check runs after the adjustment. An unknown paper type is reported with the same
    // resolution error code.
    if (request.resolutionX == 0 || request.resolutionY == 0 || !IsKnownPaperType(request.scanAreaInfo.papertype)) {
        g_ReadLog.WriteLog(1, "Error: Invalid resolution");
        return result = READPREP_INVALID_RESOLUTION;
    }
    param_ = CScanParam().ConvertScanParameterToSend(request, caps_);
    // Once a job: the selection holds while the resolution is halved.
    VSRSLT refusal = 0;
    // A refusal from the device is not returned here. It is kept in refusal and judged against the
    // device's answer inside the loop.
    if ((result = SelectPaperSource(request, refusal)) != 0) {
        return result;
    }
    // The loop exits only through a return: success once the resolutions match, or an error. Each
    // pass halves the resolution, and the 100 floor keeps the loop finite.
    for (;;) {
        result = scanCmd_->SetScanParam(&param_);
        _SCANCMD_RESPONSE_INFO answer;
        if (result == 0) {
            // The device is queried only if setting the parameters succeeded. A failure of either
            // step ends the job with that code.
            result = scanCmd_->QueryDeviceScanParameter(&answer);
        }
        if (result != 0) {
            g_ReadLog.WriteLog(1, "Error: Get Device Parameter failed");
            return result;
        }
        // actual_ is replaced on every pass, so it always reflects the device's answer to the most
        // recent parameters sent.
        actual_ = CScanCmdRes().ParseActualParameterData(&answer, caps_.Get());
        if (refusal != 0 && actual_.paperSource != request.paperSource) {
            // The answer names the source the device will scan; paper taken
            // from another one is not what the user asked for. When the
            // device would take the glass for the feeder named, the engine
            // asks the feeder's state: an answer of no paper ends the job
            // as an empty feeder's scan does; with paper in the feeder (or
            // no clear answer) the refusal stands.
            bool const feederEmpty =
                request.paperSource == ADF && actual_.paperSource == FLATBED && FeederAnswersEmpty(*scanCmd_);
            g_ReadLog.WriteLog(1, "Error: The device refused the paper source %s and would scan the %s instead%s",
                               SourceName(request.paperSource), SourceName(actual_.paperSource),
                               feederEmpty ? "; the feeder is empty" : "");
            // An empty feeder turns the error into READPREP_FEEDER_EMPTY. Otherwise the device's
            // own refusal code is returned.
            return result = feederEmpty ? READPREP_FEEDER_EMPTY : refusal;
        }
        AXIS const actual{actual_.resolutionX, actual_.resolutionY};
        if (actual.x == 0 || actual.y == 0) {
            // An answer that names no resolution (cut short, or an empty
            // field) cannot be matched to the request.
            g_ReadLog.WriteLog(1, "Error: Invalid resolution");
            return result = READPREP_INVALID_RESOLUTION;
        }
        AXIS const sent{param_.resolution.x, param_.resolution.y};
        // Example: sent 600 with an answer of 400 leaves 600 % 400 = 200, so 300 is sent next. An
        // answer of 300 then divides evenly and the loop ends. Sent 600 with an answer of 300 is
        // accepted at once.
        if (!ShouldDecrementResolution(sent, actual)) {
            return result = 0;
        }
        // Both axes are halved even when only one of them failed to divide.
        param_.resolution.x >>= 1;
        param_.resolution.y >>= 1;
        g_ReadLog.WriteLog(2, "Decrement resolution to {%d, %d}", static_cast<int>(param_.resolution.x),
                           static_cast<int>(param_.resolution.y));
        // Example: 200 halves to 100, which is still allowed, but 150 halves to 75, below the
        // floor, and the job ends.
        if (param_.resolution.x < kLowestResolution || param_.resolution.y < kLowestResolution) {
            g_ReadLog.WriteLog(1, "Error: Invalid resolution");
            return result = READPREP_INVALID_RESOLUTION;
        }
    }
}

// The base class makes no selection and clears refusal, so the source check in SetScanParamToDev
// never fires for generations that use this version.
VSRSLT CReadPreparation_base::SelectPaperSource(const VS_SCANNER_PARAMETERS&, VSRSLT& refusal)
{
    refusal = 0;
    return 0;
}

// The device parameters are built from param_ and actual_ even when the scan command fails or no
// command object exists. Only the returned code tells the caller whether the scan started.
VSRSLT CReadPreparation_base::SendToExecuteScanCommand(const VS_SCANNER_PARAMETERS& user, VS_SCANNER_PARAMETERS& device)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "SendToExecuteScanCommand", result);
    result = scanCmd_ ? scanCmd_->ExecuteScanning() : READPREP_NO_COMMAND_OBJECT;
    device = MakeDeviceScanParameter(user, param_, GetMaxScanAreaPixel());
    return result;
}

// This returns the area last stored by SetStoredArea, or the one built by
// ConvertScanParameterToSend when no area was stored.
_SCANCMD_SCANAREA CReadPreparation_base::GetScanArea() { return param_.scanArea; }

// The detected size is parsed in millimetres against the current actual_, so this assumes
// SetScanParamToDev has already filled actual_.
VSRSLT CReadPreparation_base::DetectPaper(DETECTEDPAPERINFO& detected)
{
    _SCANCMD_RESPONSE_INFO answer;
    VSRSLT const result = scanCmd_->GetDocumentSizeOnPaperSource(&answer);
    if (result != 0) {
        g_ReadLog.WriteLog(1, "Error: Detect Paper Size failed");
        return result;
    }
    detected = CScanCmdRes().ParsePaperSizeDetectedData(&answer, actual_, MM, caps_);
    return 0;
}

// Only position and size are copied, so the area type chosen earlier and any other fields of
// param_.scanArea stay as they were.
void CReadPreparation_base::SetStoredArea(const _SCANCMD_SCANAREA& area)
{
    param_.scanArea.x = area.x;
    param_.scanArea.y = area.y;
    param_.scanArea.width = area.width;
    param_.scanArea.height = area.height;
}

// The ejection behaviour comes from the device's cancel capability; see GetEjectionType.
VSRSLT CReadPreparation_base::AbortScanProcess()
{
    return scanCmd_ ? scanCmd_->AbortScanning(GetEjectionType(), false) : READPREP_NO_COMMAND_OBJECT;
}

// The continuous scan ends with no ejection and the flag set to true, unlike a user abort.
VSRSLT CReadPreparation_base::FinishAutoContinuousScan()
{
    return scanCmd_ ? scanCmd_->AbortScanning(SCANCMD_EJECTION_NONE, true) : READPREP_NO_COMMAND_OBJECT;
}

// The edge-scan parameters go out as a copy, so param_ keeps its normal scan type for later sends.
// A failure is only logged.
void CReadPreparation_base::SetEdgeScanMode()
{
    _SCANCMD_SCANPARAM edge = param_;
    edge.specialScanType = SCANCMD_SPECIAL_SCAN_EDGEPRE;
    if (!scanCmd_ || scanCmd_->SetScanParam(&edge) != 0) {
        g_ReadLog.WriteLog(1, "Error: Get Device Edge Scan Parameter failed");
    }
}

// Works like SetEdgeScanMode: a copy of param_ with the original scan type, and a failure is only
// logged.
void CReadPreparation_base::SetOriginalScanMode()
{
    _SCANCMD_SCANPARAM original = param_;
    original.specialScanType = SCANCMD_SPECIAL_SCAN_ORIGINAL;
    if (!scanCmd_ || scanCmd_->SetScanParam(&original) != 0) {
        g_ReadLog.WriteLog(1, "Error: Get Device Original Scan Parameter failed");
    }
}

// Like the other getters here, this reads actual_ and returns zeros until an answer has been
// parsed.
AXIS CReadPreparation_base::GetActualScanArea() const { return AXIS{actual_.scanAreaWidth, actual_.scanAreaHeight}; }

AXIS CReadPreparation_base::GetMaxScanAreaPixel() const
{
    return AXIS{actual_.maxScanAreaWidth, actual_.maxScanAreaHeight};
}

AXIS CReadPreparation_base::GetActualResolusion() const { return AXIS{actual_.resolutionX, actual_.resolutionY}; }

AXIS CReadPreparation_base::GetEdgeScanResolusion() const
{
    return AXIS{actual_.edgeScanResolutionX, actual_.edgeScanResolutionY};
}

AXIS CReadPreparation_base::GetEdgeScanArea() const { return AXIS{actual_.edgeScanWidth, actual_.edgeScanHeight}; }

PAPERSOURCESELECT CReadPreparation_base::GetPaperSource() const { return actual_.paperSource; }

bool CReadPreparation_base::IsSupportedMarginAdjustment(PAPERTYPE type) const
{
    return caps_.IsSupportedMarginAdjustment(type);
}

// The device's own area is returned only when pre-scanning is supported and the answer names a
// width. Otherwise {0, 0} stands for no area.
AXIS CReadPreparation_base::GetScanAreaIfPushScanHighSpeedMode() const
{
    if (caps_.Get().preScaningSup == SUPPORT && actual_.scanAreaWidth != 0) {
        return GetActualScanArea();
    }
    return AXIS{0, 0};
}

// This relies on FULL through CORNER being contiguous in the enum. Any type outside that span
// counts as normal.
bool CReadPreparation_base::IsNormalAreaType() const
{
    SCANCMD_SCAN_AREA_TYPE const type = param_.scanArea.type;
    return type < SCANCMD_SCAN_AREA_FULL || type > SCANCMD_SCAN_AREA_CORNER;
}

// Precedence: without cancel support there is no ejection. Otherwise stopFeed wins over
// stopEjection, which wins over allEjection, and if none is set there is no ejection.
SCANCMD_EJECTION_TYPE CReadPreparation_base::GetEjectionType() const
{
    CANCELSYSTEM const cancel = caps_.Get().cancelSystem;
    if (cancel.cap != SUPPORT) {
        return SCANCMD_EJECTION_NONE;
    }
    if (cancel.cancelAction.stopFeed) {
        return SCANCMD_EJECTION_NO;
    }
    if (cancel.cancelAction.stopEjection) {
        return SCANCMD_EJECTION_ONE;
    }
    return cancel.cancelAction.allEjection ? SCANCMD_EJECTION_ALL : SCANCMD_EJECTION_NONE;
}

// A zero component returns true before the modulo is taken, which avoids a division by zero.
bool CReadPreparation_base::ShouldDecrementResolution(AXIS sent, AXIS actual)
{
    if (actual.x == 0 || actual.y == 0) {
        return true;
    }
    return sent.x % actual.x != 0 || sent.y % actual.y != 0;
}

// Works on copies. The user record receives the sent resolution and colour type, a custom size is
// moved into pixels, and selectArea becomes a pixel rectangle bounded by maxPixels.
VS_SCANNER_PARAMETERS CReadPreparation_base::MakeDeviceScanParameter(VS_SCANNER_PARAMETERS user,
                                                                     _SCANCMD_SCANPARAM sent, AXIS maxPixels) const
{
    VS_SCANNER_PARAMETERS device = user;
    AXIS const resolution{sent.resolution.x, sent.resolution.y};
    device.resolutionX = resolution.x;
    device.resolutionY = resolution.y;
    device.colortype = ToUserColorType(sent.colorType);

    tagSCANAREAINFO& area = device.scanAreaInfo;
    // Example: a custom 2480 by 3508 pixel size asked at 300 dpi and sent at 150 dpi becomes 1240
    // by 1754, and its unit becomes PIXEL.
    if (area.papertype == CUSTOMSIZE) {
        PAPERSIZE& custom = area.customPaperSize;
        custom.size.x = CustomToPixels(custom.size.x, custom.unit, user.resolutionX, resolution.x);
        custom.size.y = CustomToPixels(custom.size.y, custom.unit, user.resolutionY, resolution.y);
        custom.unit = PIXEL;
    }

    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    SCANCMD_SCAN_AREA_TYPE const type = sent.scanArea.type;
    // A full or corner area always takes the device's whole maximum from origin 0, 0, with no
    // margin correction.
    if (type == SCANCMD_SCAN_AREA_FULL || type == SCANCMD_SCAN_AREA_CORNER) {
        width = maxPixels.x;
        height = maxPixels.y;
    } else {
        tagRECT correction{};
        // A correction applies only to a normal area on a paper type that supports margin
        // adjustment. The user's edge cut takes precedence over the device margins.
        if (type == SCANCMD_SCAN_AREA_NORMAL && caps_.IsSupportedMarginAdjustment(user.scanAreaInfo.papertype)) {
            const EDGECUTPARAM& edgeCut = user.enhanced.edgeCut;
            tagRECT converted{};
            if (edgeCut.adjust) {
                if (CConvertUnit::ConvertToPixles(resolution, edgeCut.rect, edgeCut.unit, &converted)) {
                    correction = converted;
                }
            } else if (!user.scanAreaInfo.areaSelected) {
                PAPERSOURCESELECT const source = sent.paperSource == SCANCMD_PAPERSOURCE_ADF ? ADF : FLATBED;
                MARGINSIZE const margin = caps_.GetScanMargin(source, !sent.duplexScan.duplex);
                // Negating in 64 bits and saturating keeps INT32_MIN from overflowing.
                auto const negate = [](int32_t side) { return SaturateTo<int32_t>(-int64_t{side}); };
                tagRECT const negated{negate(margin.left), negate(margin.top), negate(margin.right),
                                      negate(margin.bottom)};
                if (CConvertUnit::ConvertToPixles(resolution, negated, margin.unit, &converted)) {
                    correction = converted;
                }
            }
        }
        x = sent.scanArea.x;
        y = sent.scanArea.y;
        // The sums are done in 64 bits so large corrections cannot overflow before toArea clamps a
        // negative result to 0.
        width = int64_t{sent.scanArea.width} + correction.left + correction.right;
        height = int64_t{sent.scanArea.height} + correction.top + correction.bottom;
    }
    // A negative width or height becomes 0.
    auto const toArea = [](int64_t value) { return SaturateTo<int32_t>(std::max<int64_t>(value, 0)); };
    // ReviseArea receives the pixel rectangle and maxPixels as its bound.
    area.selectArea =
        CPaperSize::ReviseArea(SCANAREA{toArea(x), toArea(y), toArea(width), toArea(height), PIXEL}, maxPixels);
    return device;
}

// Only a custom size with zero height changes. Its width in pixels is compared with the midpoint
// of the narrow and wide long-paper widths: above the midpoint picks wide, and equal or below
// picks narrow. Example: widths of 2400 and 3000 pixels give a midpoint of 2700, so 2800 becomes
// LONGPAPER_WIDE. A failed conversion counts as 0, and the size is reset to 0, 0.
void CReadPreparation_base::ChangeLongPaperIfNeeded(tagSCANAREAINFO& info, const unsigned int& resolution)
{
    if (info.papertype != CUSTOMSIZE || info.customPaperSize.size.y != 0) {
        return;
    }
    auto const widthInPixels = [&resolution](unsigned int width, UNITTYPE unit) {
        unsigned int pixels = 0;
        return CConvertUnit::ConvertToPixles(resolution, width, unit, &pixels) ? uint64_t{pixels} : uint64_t{0};
    };
    PAPERSIZE const narrow = CPaperSize::GetPaperSizeFromType(LONGPAPER_NARROW);
    PAPERSIZE const wide = CPaperSize::GetPaperSizeFromType(LONGPAPER_WIDE);
    uint64_t const custom = widthInPixels(info.customPaperSize.size.x, info.customPaperSize.unit);
    uint64_t const midpoint = (widthInPixels(narrow.size.x, narrow.unit) + widthInPixels(wide.size.x, wide.unit)) / 2;
    info.papertype = custom > midpoint ? LONGPAPER_WIDE : LONGPAPER_NARROW;
    info.customPaperSize.size = AXIS{0, 0};
}

// ---------------------------------------------------------------------------
// Generation 1.

CReadPreparation_v1::CReadPreparation_v1(std::shared_ptr<CScanCmd> scanCmd, SCANCMD_GENERATION generation,
                                         const VS_SCANNER_CAPABILITY& capability)
    : CReadPreparation_base(std::move(scanCmd), generation, capability)
{
}

CReadPreparation_v1::~CReadPreparation_v1() = default;

// Generation 1 sends no colour profile command and always returns 0.
VSRSLT CReadPreparation_v1::SendColorProfileCmd(const VS_SCANNER_PARAMETERS&)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "SendColorProfileCmd", result);
    return result;
}

// Generation 1 first switches param_ to the device's resolution. It then settles the area type,
// stores an area (measured from the detected paper when width detection applies), refuses a duplex
// feeder area wider than the device allows, and sends the result through its own SetScanParam.
VSRSLT CReadPreparation_v1::DecideScanArea(const VS_SCANNER_PARAMETERS& request)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "DecideScanArea", result);
    if (!scanCmd_) {
        return result = READPREP_NO_COMMAND_OBJECT;
    }
    param_.resolution.x = actual_.resolutionX;
    param_.resolution.y = actual_.resolutionY;
    SCANCMD_SCAN_AREA_TYPE& type = param_.scanArea.type;
    // Auto-size and auto-deskew areas fall back to a normal area when the device cannot size the
    // paper for this side mode and source.
    if ((type == SCANCMD_SCAN_AREA_AUTO || type == SCANCMD_SCAN_AREA_ATDSKW) &&
        !caps_.IsSupportedDeviceAutoSize(param_.duplexScan, actual_.paperSource)) {
        type = SCANCMD_SCAN_AREA_NORMAL;
    }
    const tagSCANAREAINFO& info = request.scanAreaInfo;
    AXIS const requested{request.resolutionX, request.resolutionY};
    // Detection is used only for an AUTOSIZE request on a normal area with width detection
    // supported. The same flag later decides whether the extra size query is sent.
    bool const detect = caps_.IsSupportedPaperWidthDetect(actual_.paperSource, param_.duplexScan) &&
                        info.papertype == AUTOSIZE && type == SCANCMD_SCAN_AREA_NORMAL;
    if (detect) {
        DETECTEDPAPERINFO detected;
        if ((result = DetectPaper(detected)) != 0) {
            return result;
        }
        CPaperTypeAndOrientation const paper(info, requested, detected, caps_);
        SetStoredArea(
            CScanArea::CalcScanArea(actual_, request.duplextype, request.enhanced.carriersheet, paper, caps_));
    } else {
        CPaperTypeAndOrientation const paper(info, requested,
                                             caps_.GetRecommendedOrientation(info.papertype, request.paperSource));
        // A non-normal area type keeps the area from ConvertScanParameterToSend.
        if (type == SCANCMD_SCAN_AREA_NORMAL) {
            SetStoredArea(
                CScanArea::CalcScanArea(actual_, request.duplextype, request.enhanced.carriersheet, paper, caps_));
        }
    }

    // This applies to a device that takes its widest paper from the feeder only in simplex. The
    // stored width is compared with the duplex maximum converted at the sent resolution.
    if (param_.duplexScan.duplex && actual_.paperSource == ADF && caps_.IsSupportedA3WithSimplex() &&
        !caps_.IsSupportedA3WithDuplex()) {
        PAPERSIZE const widest = caps_.GetDeviceScanSizeMax(ADF, true);
        unsigned int widestPixels = 0;
        CConvertUnit::ConvertToPixles(param_.resolution.x, widest.size.x, widest.unit, &widestPixels);
        if (param_.scanArea.width > widestPixels) {
            // After a detection, one more size query is sent and its answer discarded before the
            // error is returned.
            if (detect) {
                _SCANCMD_RESPONSE_INFO ignored;
                scanCmd_->GetDocumentSizeOnPaperSource(&ignored);
            }
            return result = READPREP_DUPLEX_AREA_TOO_WIDE;
        }
    }

    // This uses generation 1's SetScanParam, which adjusts the width on a copy; param_ keeps the
    // width stored above.
    result = SetScanParam(&param_);
    if (result != 0) {
        g_ReadLog.WriteLog(1, "Error: Set Scan Area Setting failed");
    }
    return result;
}

// Generation 1 never changes the binding direction.
void CReadPreparation_v1::ReverseDuplxBindingDirectionIfNeeds(DUPLEXTYPE&)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "ReverseDuplxBindingDirectionIfNeeds", result);
}

// Generation 1 has no profiles. Null outputs give READPREP_NULL_OUTPUT; otherwise both outputs are
// cleared and READPREP_PROFILE_UNAVAILABLE is returned.
VSRSLT CReadPreparation_v1::GetIccProfile(void** data, int* size, int)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "GetIccProfile", result);
    if (data == nullptr || size == nullptr) {
        return result = READPREP_NULL_OUTPUT;
    }
    *data = nullptr;
    *size = 0;
    return result = READPREP_PROFILE_UNAVAILABLE;
}

// A source is sent only when the user named one and the device has both a flatbed and a feeder. A
// device refusal is logged and kept in refusal while the job goes on. A failure with no answer
// ends the job before any parameters are sent.
VSRSLT CReadPreparation_v1::SelectPaperSource(const VS_SCANNER_PARAMETERS& request, VSRSLT& refusal)
{
    refusal = 0;
    const SUPPORTPAPERSOURCES& sources = caps_.Get().paperSource.supportPaperSource;
    if (!request.sourceNamed || !sources.flatbed || !(sources.adfSimplex || sources.adfDuplex)) {
        return 0;
    }
    VSRSLT const result = scanCmd_->SelectPaperSource(param_.paperSource);
    if (result == 0) {
        return 0;
    }
    if (IsAnsweredRefusal(result)) {
        g_ReadLog.WriteLog(1, "Error: The device refused the paper source %s (0x%08X); it chooses the source itself",
                           SourceName(request.paperSource), static_cast<unsigned>(result));
        refusal = result;
        return 0;
    }
    g_ReadLog.WriteLog(1, "Error: Select Paper Source got no answer (0x%08X); the job ends before the device moves",
                       static_cast<unsigned>(result));
    return result;
}

// A null parameter record is passed through unchanged. Otherwise, for any command version other
// than CommandVersion_2017, the width in a copy is clamped to INT_MAX and passed to RoundUpValue
// with 16.
VSRSLT CReadPreparation_v1::SetScanParam(_SCANCMD_SCANPARAM* param)
{
    if (!scanCmd_) {
        return READPREP_NO_COMMAND_OBJECT;
    }
    if (param == nullptr) {
        return scanCmd_->SetScanParam(nullptr);
    }
    _SCANCMD_SCANPARAM rounded = *param;
    if (caps_.Get().commandVersion != CommandVersion_2017) {
        int const width = static_cast<int>(std::min<uint32_t>(rounded.scanArea.width, INT_MAX));
        rounded.scanArea.width = static_cast<uint32_t>(CScanParam::RoundUpValue(width, 16));
    }
    return scanCmd_->SetScanParam(&rounded);
}

// ---------------------------------------------------------------------------
// Generation 2.

CReadPreparation_v2::CReadPreparation_v2(std::shared_ptr<CScanCmd> scanCmd, SCANCMD_GENERATION generation,
                                         const VS_SCANNER_CAPABILITY& capability)
    : CReadPreparation_base(std::move(scanCmd), generation, capability)
{
}

CReadPreparation_v2::~CReadPreparation_v2() = default;

// The profile is fetched only when the user asked for it and the device supports it. profiles_ is
// reset before the query, so a failed query leaves no profile for GetIccProfile.
VSRSLT CReadPreparation_v2::SendColorProfileCmd(const VS_SCANNER_PARAMETERS& request)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "SendColorProfileCmd", result);
    if (!request.enhanced.iccProfile || caps_.Get().colorProfileOutput != SUPPORT) {
        return result;
    }
    if (!scanCmd_) {
        return result = READPREP_NO_COMMAND_OBJECT;
    }
    profiles_ = _GCPCMDRESPONSE();
    _SCANCMD_RESPONSE_INFO answer;
    result = scanCmd_->GetColorProfile(&answer);
    if (result != 0) {
        g_ReadLog.WriteLog(1, "Error: Get Color Profile failed");
        return result;
    }
    profiles_ = CScanCmdRes().ParsePDFaColorProfileData(answer.data, answer.length, caps_.Get());
    return result;
}

// Generation 2 settles the area and the paper orientation, records whether the duplex binding must
// be reversed, and only then puts the device's resolution into param_ and resends it.
VSRSLT CReadPreparation_v2::DecideScanArea(const VS_SCANNER_PARAMETERS& request)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "DecideScanArea", result);
    if (!scanCmd_) {
        return result = READPREP_NO_COMMAND_OBJECT;
    }
    const tagSCANAREAINFO& info = request.scanAreaInfo;
    AXIS const requested{request.resolutionX, request.resolutionY};
    SCANCMD_SCAN_AREA_TYPE& type = param_.scanArea.type;
    // Unlike generation 1, the fallback here depends on the requested paper type being AUTOSIZE,
    // not on the area type.
    if (info.papertype == AUTOSIZE && !caps_.IsSupportedDeviceAutoSize(param_.duplexScan, actual_.paperSource)) {
        type = SCANCMD_SCAN_AREA_NORMAL;
    }

    DOCUMENTORIENTATION orientation = NOT_ORIENTATION;
    // Orientation comes from the detected paper, from DEVICEMAX for a full area, from AUTOSIZE for
    // other non-normal types, or from the recommended orientation for the requested paper.
    if (ShouldSendGDSCmd(request)) {
        DETECTEDPAPERINFO detected;
        if ((result = DetectPaper(detected)) != 0) {
            return result;
        }
        CPaperTypeAndOrientation const paper(info, requested, detected, caps_);
        SetStoredArea(
            CScanArea::CalcScanArea(actual_, request.duplextype, request.enhanced.carriersheet, paper, caps_));
        orientation = paper.GetPaperOrientation();
    } else if (type == SCANCMD_SCAN_AREA_FULL) {
        orientation = CPaperTypeAndOrientation(DEVICEMAX, NOT_ORIENTATION).GetPaperOrientation();
    } else if (type != SCANCMD_SCAN_AREA_NORMAL) {
        orientation = CPaperTypeAndOrientation(AUTOSIZE, NOT_ORIENTATION).GetPaperOrientation();
    } else {
        CPaperTypeAndOrientation const paper(info, requested,
                                             caps_.GetRecommendedOrientation(info.papertype, request.paperSource));
        SetStoredArea(
            CScanArea::CalcScanArea(actual_, request.duplextype, request.enhanced.carriersheet, paper, caps_));
        orientation = paper.GetPaperOrientation();
    }
    // reverseDuplex_ is set only here. ReverseDuplxBindingDirectionIfNeeds throws if this method
    // has not run first.
    reverseDuplex_ = CScanArea::ShouldChangeDuplexType(orientation, request.duplextype);

    param_.resolution.x = actual_.resolutionX;
    param_.resolution.y = actual_.resolutionY;
    result = scanCmd_->SetScanParam(&param_);
    if (result != 0) {
        g_ReadLog.WriteLog(1, "Error: ReSet Scan Parameter failed");
    }
    return result;
}

// Only DUPLEX_LONG and DUPLEX_SHORT are swapped, and only when DecideScanArea asked for it. Other
// values stay as they are.
void CReadPreparation_v2::ReverseDuplxBindingDirectionIfNeeds(DUPLEXTYPE& duplex)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "ReverseDuplxBindingDirectionIfNeeds", result);
    if (!reverseDuplex_) {
        VEXMOR_THROW(kOrigin, "ReverseDuplxBindingDirectionIfNeeds", Exception::InvalidSequence,
                     "Please call ReverseDuplxBindingDirectionIfNeeds() after deciding ScanArea");
    }
    if (*reverseDuplex_) {
        if (duplex == DUPLEX_LONG) {
            duplex = DUPLEX_SHORT;
        } else if (duplex == DUPLEX_SHORT) {
            duplex = DUPLEX_LONG;
        }
    }
}

// At 24 bits the first profile is preferred. Any other depth, or a 24-bit request with an empty
// first profile, uses the second. The pointer handed out refers to profiles_ and stays valid only
// until SendColorProfileCmd resets it.
VSRSLT CReadPreparation_v2::GetIccProfile(void** data, int* size, int bitDepth)
{
    VSRSLT result = 0;
    ResultTrace<VSRSLT> log(g_ReadLog, 2, "GetIccProfile", result);
    if (data == nullptr || size == nullptr) {
        return result = READPREP_NULL_OUTPUT;
    }
    const std::vector<unsigned char>* chosen = nullptr;
    if (bitDepth == 24 && !profiles_.firstProfile.empty()) {
        chosen = &profiles_.firstProfile;
    } else if (!profiles_.secondProfile.empty()) {
        chosen = &profiles_.secondProfile;
    }
    if (chosen == nullptr) {
        *data = nullptr;
        *size = 0;
        return result = READPREP_NO_PROFILE;
    }
    // The answer parser refuses profiles longer than INT_MAX bytes.
    *data = const_cast<unsigned char*>(chosen->data());
    *size = static_cast<int>(chosen->size());
    return result;
}

// A size query is sent only for a normal area. AUTOSIZE needs width detection, the five listed
// paper types need landscape scan support on the current source, and every other type gets no
// query.
bool CReadPreparation_v2::ShouldSendGDSCmd(const VS_SCANNER_PARAMETERS& request) const
{
    if (param_.scanArea.type != SCANCMD_SCAN_AREA_NORMAL) {
        return false;
    }
    PAPERTYPE const type = request.scanAreaInfo.papertype;
    switch (type) {
    case AUTOSIZE:
        return caps_.IsSupportedPaperWidthDetect(actual_.paperSource, param_.duplexScan);
    case A4:
    case LETTER:
    case JISB5:
    case A5:
    case EXECUTIVE:
        return caps_.IsSupportedLandscapeScan(type, actual_.paperSource);
    default:
        return false;
    }
}

}  // namespace vscore
