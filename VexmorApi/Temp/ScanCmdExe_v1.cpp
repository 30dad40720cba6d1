// Generation-1 command texts and their executor. D and S are answered by
// one status byte; K, I and E by a result byte, a 2-byte length and text;
// P by a 2-byte length and the palette; X and R get no answer here.
#include "VexmorApi/Temp/ScanCmdExe_v1.h"

#include <iterator>

#include "VexmorApi/Temp/CmdDevAccess.h"
#include "VexmorApi/Utilities/OperationTrace.h"
#include "VexmorApi/Utilities/OutputLog.h"
#include "VexmorApi/Utilities/TestTimeScale.h"

namespace vscore {

namespace {

// The fixed frames are what Frame builds for a command with no lines: ESC, the letter, a newline
// and the closing 0x80 byte, 4 bytes in all. The literal is split after \x1B so that a letter that
// is also a hex digit cannot be read into the escape.
const std::string kKcmdFrame(
    "\x1B"
    "K\n\x80",
    4);
const std::string kPcmdFrame(
    "\x1B"
    "P\n\x80",
    4);
const std::string kRcmdFrame(
    "\x1B"
    "R\n\x80",
    4);

// The one status byte that ExeScmd accepts, and the status that ToCheckDocumentResult maps to a
// present document.
constexpr uint8_t kStatusOk = 0x80;
constexpr uint8_t kKSuccess = 0x30;  // "0"
// I, P and E count as successful only when their result byte is 0x00.
constexpr uint8_t kSuccess = 0x00;

const CCmdString_v1::Line kIcmdLines[] = {CCmdString_v1::R, CCmdString_v1::M, CCmdString_v1::D, CCmdString_v1::S};
const CCmdString_v1::Line kEcmdLines[] = {CCmdString_v1::R, CCmdString_v1::M};
const CCmdString_v1::Line kXcmdLines[] = {CCmdString_v1::R, CCmdString_v1::M, CCmdString_v1::C, CCmdString_v1::J,
                                          CCmdString_v1::B, CCmdString_v1::N, CCmdString_v1::A, CCmdString_v1::D,
                                          CCmdString_v1::S, CCmdString_v1::P, CCmdString_v1::E, CCmdString_v1::G,
                                          CCmdString_v1::L};

// How long S waits for its status: the shipped status wait, divided in a
// test build by VEXMOR_TEST_TIME_SCALE, so that the tests of an S left
// unanswered do not wait seconds. The other waits here stay as shipped in
// every build: tests that scale the engine's timing table answer D, I and E
// late on purpose within them. Any thread.
long SelectSourceTimeoutMs()
{
#ifdef VEXMOR_TEST_HOOKS
    // Tests that leave an S unanswered then finish after the scaled wait instead of the full
    // status wait.
    return vexmor::ScaledWait(CScanCmdCore_v1::kStatusTimeoutMs, vexmor::TestTimeScale());
#else
    return CScanCmdCore_v1::kStatusTimeoutMs;
#endif
}

// Any source other than ADF or FB is sent as AUTO, which leaves the choice to the device.
const char* SourceWord(SCANCMD_PAPERSOURCE_TYPE source)
{
    switch (source) {
    case SCANCMD_PAPERSOURCE_ADF:
        return "ADF";
    case SCANCMD_PAPERSOURCE_FB:
        return "FB";
    default:
        return "AUTO";
    }
}

// Lines must already end in newlines. For example, Frame("D", "ADF\n") gives ESC, "D\nADF\n",
// 0x80.
std::string Frame(const char* letter, const std::string& lines)
{
    std::string frame("\x1B");
    frame += letter;
    frame += '\n';
    frame += lines;
    frame += '\x80';
    return frame;
}

}  // namespace

// ---------------------------------------------------------------------------
// Command texts.

std::string CCmdString_v1::MakeDcmdString(SCANCMD_PAPERSOURCE_TYPE source)
{
    // D and S differ only in their letter and trace name. The executor reads their status byte
    // differently.
    return MakeSourceCommand("MakeDcmdString", "D", source);
}

std::string CCmdString_v1::MakeScmdString(SCANCMD_PAPERSOURCE_TYPE source)
{
    return MakeSourceCommand("MakeScmdString", "S", source);
}

std::string CCmdString_v1::MakeIcmdString(const _SCANCMD_SCANPARAM* param)
{
    // std::size keeps the count tied to the table, so adding a line to kIcmdLines needs no change
    // here.
    return MakeParamCommand("MakeIcmdString", "I", param, kIcmdLines, std::size(kIcmdLines));
}

std::string CCmdString_v1::MakeEcmdString(const _SCANCMD_SCANPARAM* param)
{
    return MakeParamCommand("MakeEcmdString", "E", param, kEcmdLines, std::size(kEcmdLines));
}

std::string CCmdString_v1::MakeXcmdString(const _SCANCMD_SCANPARAM* param)
{
    return MakeParamCommand("MakeXcmdString", "X", param, kXcmdLines, std::size(kXcmdLines));
}

// The whole frame is logged, framing bytes included.
std::string CCmdString_v1::MakeSourceCommand(const char* name, const char* letter, SCANCMD_PAPERSOURCE_TYPE source)
{
    TraceScope trace(g_ScanDevApiLog, 2, name);
    std::string const frame = Frame(letter, std::string(SourceWord(source)) + "\n");
    g_ScanDevApiLog.WriteLog(1, "%s Command:\r\n%s", letter, frame.c_str());
    return frame;
}

// With a null param the frame stays empty. It is still logged, and the executors turn the empty
// frame into CMDERR_EMPTY_COMMAND without sending anything.
std::string CCmdString_v1::MakeParamCommand(const char* name, const char* letter, const _SCANCMD_SCANPARAM* param,
                                            const Line* lines, size_t count)
{
    TraceScope trace(g_ScanDevApiLog, 2, name);
    std::string frame;
    if (param != nullptr) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            AppendLine(text, lines[i], *param);
        }
        frame = Frame(letter, text);
    }
    g_ScanDevApiLog.WriteLog(1, "%s Command:\r\n%s", letter, frame.c_str());
    return frame;
}

void CCmdString_v1::AppendLine(std::string& text, Line line, const _SCANCMD_SCANPARAM& p)
{
    // Each case appends "key=value" for one line, and the newline is added after the switch.
    switch (line) {
    case R:
        text += "R=";
        // For example, resolution 300 by 600 gives "R=300,600".
        text += Number(p.resolution.x);
        text += ',';
        text += Number(p.resolution.y);
        break;
    case M:
        text += "M=";
        // Any colour type not listed here, colour included, is sent as CGRAY.
        switch (p.colorType) {
        case SCANCMD_COLOR_TEXT:
            text += "TEXT";
            break;
        case SCANCMD_COLOR_ERRDIF:
            text += "ERRDIF";
            break;
        case SCANCMD_COLOR_GRAY256:
            text += "GRAY256";
            break;
        case SCANCMD_COLOR_C256:
            text += "C256";
            break;
        default:
            text += "CGRAY";
            break;
        }
        break;
    case C:
        text += "C=";
        // Any compression other than run-length or JPEG is sent as NONE.
        text += p.compression == SCANCMD_COMPRESSION_RLENGTH ? "RLENGTH"
                : p.compression == SCANCMD_COMPRESSION_JPEG  ? "JPEG"
                                                             : "NONE";
        break;
    case J:
        text += "J=";
        // MIN only for JPEG at rate 0. Every other case, uncompressed included, sends MID.
        text += p.compression == SCANCMD_COMPRESSION_JPEG && p.jpegRate == 0 ? "MIN" : "MID";
        break;
    case B:
        text += "B=";
        // The user's brightness is offset by 50 in 64 bits so the sum cannot overflow. For
        // example, -50 gives "B=0" and 0 gives "B=50".
        text += Number(int64_t{p.brightness} + 50);
        break;
    case N:
        text += "N=";
        text += Number(int64_t{p.contrast} + 50);
        break;
    case A:
        // The corners of the area, whatever its type; the sums are 32-bit.
        text += "A=";
        // For example, x=10, y=20, width=100, height=200 gives "A=10,20,110,220": the two corners,
        // not a size.
        text += Number(p.scanArea.x);
        text += ',';
        text += Number(p.scanArea.y);
        text += ',';
        text += Number(static_cast<uint32_t>(p.scanArea.x + p.scanArea.width));
        text += ',';
        text += Number(static_cast<uint32_t>(p.scanArea.y + p.scanArea.height));
        break;
    case D:
        text += p.duplexScan.duplex ? "D=DUP" : "D=SIN";
        break;
    case S:
        text += "S=";
        // The first match wins. Deskew overrides a corner or auto-size area type, and both
        // override the edge or original special scan.
        if (p.autoDeskew) {
            text += "SKEW_ADJUST";
        } else if (p.scanArea.type == SCANCMD_SCAN_AREA_CORNER) {
            text += "CORNER_SCAN";
        } else if (p.scanArea.type == SCANCMD_SCAN_AREA_ATDSKW) {
            text += "AUTO_SIZE_SCAN";
        } else if (p.specialScanType == SCANCMD_SPECIAL_SCAN_EDGEPRE) {
            text += "EDGE_SCAN";
        } else if (p.specialScanType == SCANCMD_SPECIAL_SCAN_ORIGINAL) {
            text += "ORIGINAL_SCAN";
        } else {
            text += "NORMAL_SCAN";
        }
        break;
    case P:
        // Only scanPage 1 sends P=1; any other value sends P=0.
        text += p.scanPage == 1 ? "P=1" : "P=0";
        break;
    case E:
        text += "E=";
        // The two flags are summed as bits. Double-feed detection alone gives 1, landscape alone
        // gives 2, and both give 3.
        text += Number((p.doubleFeedDetection.on ? 1 : 0) + (p.landscapeMode ? 2 : 0));
        break;
    case G:
        text += p.groundColorRemoval.on ? "G=1" : "G=0";
        break;
    case L:
        text += "L=";
        text += Number(p.groundColorRemoval.level);
        break;
    }
    text += '\n';
}

// Each call reformats the member number_, so AppendLine appends every result before the next call.
const char* CCmdString_v1::Number(int64_t value)
{
    number_.Format("%lld", static_cast<long long>(value));
    return number_.C_str();
}

// ---------------------------------------------------------------------------
// Executor.

CScanCmdCore_v1::CScanCmdCore_v1(CCmdDevAccess* cmdDevAccess) : cmdDevAccess_(cmdDevAccess) {}

// Releases every answer still held from K, I, P and E.
CScanCmdCore_v1::~CScanCmdCore_v1() { FreeResCmdData(); }

VSRSLT CScanCmdCore_v1::ExeDcmd(SCANCMD_PAPERSOURCE_TYPE source, CheckDocumentResult& result)
{
    static char const kFunc[] = "ExeDcmd";
    // The result stays FAILED unless a status byte actually arrives.
    result = CHECKDOCUMENT_FAILED;
    VSRSLT ret = CMDERR_NO_DEVICE_ACCESS;
    ResultTrace<VSRSLT> trace(g_ScanDevApiLog, 2, kFunc, ret);
    if (HasCmdDevAccess()) {
        uint8_t status = 0;
        ret = SendAndReceiveStatus(cmdString_.MakeDcmdString(source), status, kStatusTimeoutMs);
        if (ret == 0) {
            // Only a received status is mapped; a failed send or a time-out leaves FAILED and
            // returns the error.
            result = ToCheckDocumentResult(status);
        }
    }
    return ret;
}

VSRSLT CScanCmdCore_v1::ExeScmd(SCANCMD_PAPERSOURCE_TYPE source)
{
    static char const kFunc[] = "ExeScmd";
    VSRSLT ret = CMDERR_NO_DEVICE_ACCESS;
    ResultTrace<VSRSLT> trace(g_ScanDevApiLog, 2, kFunc, ret);
    if (HasCmdDevAccess()) {
        uint8_t status = 0;
        // A status other than 0x80 becomes an error, so a device that refuses the source fails
        // here. A missing status returns the receive error.
        ret = SendAndReceiveStatus(cmdString_.MakeScmdString(source), status, SelectSourceTimeoutMs());
        if (ret == 0 && status != kStatusOk) {
            ret = vdtcl::CommandResultByteError(status);
        }
    }
    return ret;
}

VSRSLT CScanCmdCore_v1::ExeKcmd(_SCANCMD_RESPONSE_INFO* out)
{
    // K carries one result byte that must be the character "0" rather than 0x00.
    return ExeAnswerCmd("ExeKcmd", out, kAnswer_, kKcmdFrame, 1, kKSuccess, kAnswerTimeoutMs);
}

VSRSLT CScanCmdCore_v1::ExeIcmd(_SCANCMD_RESPONSE_INFO* out, const _SCANCMD_SCANPARAM* param)
{
    // A null param passes a null out, so ExeAnswerCmd returns CMDERR_BAD_ARGUMENT before anything
    // is sent.
    std::string const frame = param != nullptr ? cmdString_.MakeIcmdString(param) : std::string();
    return ExeAnswerCmd("ExeIcmd", param != nullptr ? out : nullptr, iAnswer_, frame, 1, kSuccess, kAnswerTimeoutMs);
}

VSRSLT CScanCmdCore_v1::ExePcmd(_SCANCMD_RESPONSE_INFO* out)
{
    // P has no result byte, so no success check is made, only the length and the palette.
    return ExeAnswerCmd("ExePcmd", out, pAnswer_, kPcmdFrame, 0, kSuccess, kAnswerTimeoutMs);
}

VSRSLT CScanCmdCore_v1::ExeEcmd(_SCANCMD_RESPONSE_INFO* out, const _SCANCMD_SCANPARAM* param)
{
    std::string const frame = param != nullptr ? cmdString_.MakeEcmdString(param) : std::string();
    // E waits for the document-size time-out instead of the answer time-out.
    return ExeAnswerCmd("ExeEcmd", param != nullptr ? out : nullptr, eAnswer_, frame, 1, kSuccess,
                        kDocumentSizeTimeoutMs);
}

VSRSLT CScanCmdCore_v1::ExeXcmd(const _SCANCMD_SCANPARAM* param)
{
    static char const kFunc[] = "ExeXcmd";
    VSRSLT ret = CMDERR_NO_DEVICE_ACCESS;
    ResultTrace<VSRSLT> trace(g_ScanDevApiLog, 2, kFunc, ret);
    if (HasCmdDevAccess()) {
        std::string const frame = cmdString_.MakeXcmdString(param);
        // X and R are only sent; reading any answer is left to their callers.
        ret = frame.empty() ? CMDERR_EMPTY_COMMAND
                            : cmdDevAccess_->SendCommand(frame.data(), static_cast<int>(frame.size()));
    }
    return ret;
}

VSRSLT CScanCmdCore_v1::ExeRcmd()
{
    static char const kFunc[] = "ExeRcmd";
    VSRSLT ret = CMDERR_NO_DEVICE_ACCESS;
    ResultTrace<VSRSLT> trace(g_ScanDevApiLog, 2, kFunc, ret);
    if (HasCmdDevAccess()) {
        ret = cmdDevAccess_->SendCommand(kRcmdFrame.data(), static_cast<int>(kRcmdFrame.size()));
    }
    return ret;
}

void CScanCmdCore_v1::FreeResCmdData()
{
    // Each command keeps its own record, so freeing one does not touch the others.
    CScanCmdCom com;
    com.FreeCmdResponseData(kAnswer_);
    com.FreeCmdResponseData(iAnswer_);
    com.FreeCmdResponseData(pAnswer_);
    com.FreeCmdResponseData(eAnswer_);
}

// Status bytes other than the four listed, and any unknown one, give CHECKDOCUMENT_FAILED.
CheckDocumentResult CScanCmdCore_v1::ToCheckDocumentResult(uint8_t status)
{
    switch (status) {
    case 0x80:
        return CHECKDOCUMENT_PRESENT;
    case 0xD0:
        return CHECKDOCUMENT_NEITHER;
    case 0xC2:
    case 0xEE:
        return CHECKDOCUMENT_NO_DOCUMENT;
    default:
        return CHECKDOCUMENT_FAILED;
    }
}

VSRSLT CScanCmdCore_v1::ExeAnswerCmd(const char* name, _SCANCMD_RESPONSE_INFO* out, _SCANCMD_RESPONSE_INFO& record,
                                     const std::string& frame, int resultBytes, uint8_t successCode, long timeoutMs)
{
    // A null out keeps CMDERR_BAD_ARGUMENT; a missing device access is checked first and takes
    // precedence.
    VSRSLT ret = CMDERR_BAD_ARGUMENT;
    ResultTrace<VSRSLT> trace(g_ScanDevApiLog, 2, name, ret);
    if (!HasCmdDevAccess()) {
        ret = CMDERR_NO_DEVICE_ACCESS;
    } else if (out != nullptr) {
        // The previous answer of this command is released before the new exchange reuses its
        // record.
        CScanCmdCom().FreeCmdResponseData(record);
        ret = frame.empty() ? CMDERR_EMPTY_COMMAND
                            : SendAndReceiveAnswer(frame, resultBytes, successCode, record, timeoutMs);
        *out = record;
    }
    return ret;
}

VSRSLT CScanCmdCore_v1::SendAndReceiveStatus(const std::string& frame, uint8_t& status, long timeoutMs)
{
    VSRSLT ret = cmdDevAccess_->SendCommand(frame.data(), static_cast<int>(frame.size()));
    if (ret == 0) {
        unsigned char byte = 0;
        // A single byte, read with a null buffer argument, is the whole answer. status is written
        // only on success, so callers initialise it.
        ret = cmdDevAccess_->RecvCmdResult(nullptr, &byte, timeoutMs);
        if (ret == 0) {
            status = byte;
            g_ScanDevApiLog.WriteLog(1, "Return result from device: Status Code = 0x%02X", byte);
        }
    }
    return ret;
}

VSRSLT CScanCmdCore_v1::SendAndReceiveAnswer(const std::string& frame, int resultBytes, uint8_t successCode,
                                             _SCANCMD_RESPONSE_INFO& record, long timeoutMs)
{
    VSRSLT ret = cmdDevAccess_->SendCommand(frame.data(), static_cast<int>(frame.size()));
    if (ret != 0) {
        return ret;
    }
    CMDRESINFO info;
    // The answer layout is the result byte or bytes, no signature, then a 2-byte length ahead of
    // the data.
    info.resultBytes = resultBytes;
    info.signatureBytes = 0;
    info.lengthBytes = 2;
    info.successCode = successCode;
    ret = cmdDevAccess_->RecvCmdResponse(info, timeoutMs, false);
    // With no result bytes, as for P, there is no code to compare, so success rests on the receive
    // alone.
    if (ret == 0 && resultBytes > 0 && info.resultCode != successCode) {
        g_ScanDevApiLog.WriteLog(1, "Error: Return error result from device. Result Code = 0x%02X", info.resultCode);
        ret = vdtcl::CommandResultByteError(info.resultCode);
    }
    if (ret == 0) {
        // Data is copied into the record only after a successful exchange that passed the result
        // check.
        ret = CScanCmdCom().CopyCmdResDataFromRxBuff(info.data, info.dataLength, record);
    }
    return ret;
}

bool CScanCmdCore_v1::HasCmdDevAccess() const
{
    // Every executor calls this first and returns CMDERR_NO_DEVICE_ACCESS when it fails, so no
    // command is built or sent without a device.
    if (cmdDevAccess_ == nullptr) {
        g_ScanDevApiLog.WriteLog(1, "Error: CCmdDevAccess instance does not exist.");
        return false;
    }
    return true;
}

}  // namespace vscore
