// The read preparation through the command facade and the scripted device
// access: the frames each generation sends, the resolution halving, the
// paper-size detection, the colour profiles and the area it settles on.
#include "VexmorApi/Temp/ReadPreparation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VexmorApi/Utilities/Exception.h"
#include "tests/support/answer_encoders/AnswerEncoders.h"
#include "tests/support/fake_device_access/FakeDeviceAccess.h"
#include "tests/support/gen1_encoders/Gen1Encoders.h"
#include "tests/support/gen2_param_reader/Gen2ParamReader.h"

using namespace vscore;
using answer_encoders::AnswerKind;
using answer_encoders::AnswerProfile;
using fakedev::Bytes;

namespace {

// The facade over a scripted device; declared before the preparation that
// shares it, so it outlives it.
struct Rig {
    fakedev::FakeDeviceAccess fake;
    _DEV_IDENTIFIER id{};
    // Declared after fake, so it is built after it and destroyed before it, since members are
    // destroyed in reverse order; the facade goes before the fake whose address it was built with.
    std::shared_ptr<CScanCmd> cmd;
    // The identifier is value-initialised, then given only its kind, interface and name before the
    // facade is built over the fake.
    Rig()
    {
        id.kind = DEVID_KIND_ADDRESS;
        id.devif = DEVIF_NET;
        id.name = "127.0.0.9";
        cmd = std::make_shared<CScanCmd>(&fake, id);
    }

    // Copies each frame's bytes into a string, in sending order; std::string keeps embedded zero
    // bytes, so generation-2 frames with binary lengths stay whole and can be searched with find.
    std::vector<std::string> Frames() const
    {
        std::vector<std::string> frames;
        for (const fakedev::SentFrame& frame : fake.Sent()) {
            frames.emplace_back(frame.bytes.begin(), frame.bytes.end());
        }
        return frames;
    }
    // The command letters of every frame.
    std::vector<std::string> Letters() const
    {
        std::vector<std::string> letters;
        for (const std::string& frame : Frames()) {
            // Drops the first byte and keeps the rest of the first line: one byte followed by
            // "SSP\n..." yields "SSP". Without a newline, find gives npos, and the length npos - 1
            // still clips to the frame's end.
            letters.push_back(frame.substr(1, frame.find('\n') - 1));
        }
        return letters;
    }
    // Each generation-1 frame in short: its letter, then its first line (the
    // source of D and S) or its resolution (I, E, X).
    std::vector<std::string> Summary() const
    {
        std::vector<std::string> summary;
        std::vector<std::string> const letters = Letters();
        std::vector<std::string> const resolutions = Resolutions();
        std::vector<std::string> const frames = Frames();
        for (size_t i = 0; i < frames.size(); ++i) {
            // The second line starts after the first newline; with no newline, npos + 1 wraps to 0
            // and the whole frame is taken.
            size_t const start = frames[i].find('\n') + 1;
            std::string const line = frames[i].substr(start, frames[i].find('\n', start) - start);
            summary.push_back(letters[i] + " " + (resolutions[i].empty() ? line : resolutions[i]));
        }
        return summary;
    }
    // The resolution line of every frame (RESO= or R=), "" without one.
    std::vector<std::string> Resolutions() const
    {
        std::vector<std::string> values;
        for (const std::string& frame : Frames()) {
            // Both keys are searched with the newline in front, so they match only at the start of
            // a line and never on the first line; the value starts 6 characters past a "\nRESO="
            // match and 3 past a "\nR=" match.
            size_t at = frame.find("\nRESO=");
            size_t start = at == std::string::npos ? std::string::npos : at + 6;
            // The short key is tried only when RESO= is absent, so a frame holding both reports
            // the RESO= value.
            if (at == std::string::npos && (at = frame.find("\nR=")) != std::string::npos) {
                start = at + 3;
            }
            // The value runs to the next newline, or to the frame's end when none follows.
            values.push_back(start == std::string::npos ? "" : frame.substr(start, frame.find('\n', start) - start));
        }
        return values;
    }
};

// A generation-2 answer: result byte, echo, 4-byte length, the records.
Bytes Gen2Answer(const std::string& letters, const Bytes& records)
{
    std::string answer(1, '\0');
    answer += letters;
    // The record length goes out in four bytes, lowest first; each char cast keeps the low 8 bits,
    // so 300 bytes of records give 0x2C, 0x01, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) {
        answer += static_cast<char>(records.size() >> shift);
    }
    answer.append(records.begin(), records.end());
    return Bytes(answer.begin(), answer.end());
}

// The feeder (code 1) at resolution, at most 8.5 x 14 inches at 300 dpi.
Bytes Ssp(int resolution)
{
    // X and Y get the same resolution, so a single number per answer drives the halving cases
    // below.
    return Gen2Answer("SSP", AnswerProfile(AnswerKind::Ssp)
                                 .Set("paperSource", 1)
                                 .Set("resolutionX", resolution)
                                 .Set("resolutionY", resolution)
                                 .Set("scanWidthSizeMax", 2550)
                                 .Set("scanHeightSizeMax", 4200)
                                 .Encode());
}

// Only the generation, its command version and the category are set on the cleared record, so
// every other capability stays off unless a test turns it on; 2014 against MOSSA follows the
// generation alone, and a test needing another version overwrites it.
VS_SCANNER_CAPABILITY Capability(SCANCMD_GENERATION generation)
{
    VS_SCANNER_CAPABILITY c;
    ClearRecord(&c);
    c.cmdGeneration = generation;
    c.commandVersion = generation == SCANCMD_1ST_GENERATION ? CommandVersion_2014 : CommandVersion_MOSSA;
    c.category = DOCUMENTSCANNER;
    return c;
}

// The baseline request that each test edits: 300 x 300 dpi, 24-bit colour, the feeder and the
// given paper type.
VS_SCANNER_PARAMETERS Request(PAPERTYPE paper)
{
    VS_SCANNER_PARAMETERS r;
    ClearRecord(&r);
    r.resolutionX = r.resolutionY = 300;
    r.colortype = COLOR24BIT;
    r.scanAreaInfo.papertype = paper;
    r.paperSource = ADF;
    return r;
}

// Both kinds share rig.cmd, so the Rig must outlive the returned preparation; any generation other
// than the first gets the v2 preparation.
std::unique_ptr<CReadPreparation_base> Make(Rig& rig, const VS_SCANNER_CAPABILITY& capability)
{
    if (capability.cmdGeneration == SCANCMD_1ST_GENERATION) {
        return std::make_unique<CReadPreparation_v1>(rig.cmd, SCANCMD_1ST_GENERATION, capability);
    }
    return std::make_unique<CReadPreparation_v2>(rig.cmd, SCANCMD_2ND_GENERATION, capability);
}

}  // namespace

TEST(CReadPreparation, ScanParametersAndResolutionHalving)
{
    // One SetScanParamToDev call per case: the answers the device gives in order, an edit applied
    // to the baseline request, the expected result and the resolution line of each frame sent.
    struct Case {
        const char* name;
        SCANCMD_GENERATION generation;
        std::vector<Bytes> answers;
        void (*edit)(VS_SCANNER_PARAMETERS&);
        VSRSLT result;
        std::vector<std::string> resolutions;  // sent, frame by frame
    };
    // Captureless lambdas convert to the plain function pointer that edit takes; keep leaves the
    // baseline request as built.
    auto const keep = [](VS_SCANNER_PARAMETERS&) {};
    Bytes const cutShort = Gen2Answer(  // without the end record
        "SSP", answer_encoders::Serialize(
                   AnswerProfile(AnswerKind::Ssp).Set("resolutionX", 200).Set("resolutionY", 200).Records()));
    // Only the end record, so the answer is well formed yet names no resolution.
    Bytes const endOnly = Gen2Answer("SSP", answer_encoders::EndRecord());
    // Each SSP frame consumes one queued answer, so the listed answers bound the frames; cases
    // that must send nothing queue none, and an empty expected list shows no frame went out. In
    // the halving cases 300 is sent first, an answer of 200 leads to 150 being sent, and the
    // answer to that decides the result.
    const Case cases[] = {
        {"the device takes 300 dpi as 150: 300 divides", SCANCMD_2ND_GENERATION, {Ssp(150)}, keep, 0, {"300,300"}},
        {"300 answered as 200: halved to 150, accepted at 75",
         SCANCMD_2ND_GENERATION,
         {Ssp(200), Ssp(75)},
         keep,
         0,
         {"300,300", "150,150"}},
        {"300 answered as 200 twice: 75 is refused unsent",
         SCANCMD_2ND_GENERATION,
         {Ssp(200), Ssp(200)},
         keep,
         READPREP_INVALID_RESOLUTION,
         {"300,300", "150,150"}},
        {"an answer cut short names no resolution",
         SCANCMD_2ND_GENERATION,
         {cutShort},
         keep,
         READPREP_INVALID_RESOLUTION,
         {"300,300"}},
        {"an answer of nothing but its end",
         SCANCMD_2ND_GENERATION,
         {endOnly},
         keep,
         READPREP_INVALID_RESOLUTION,
         {"300,300"}},
        {"a request at 0 dpi sends nothing",
         SCANCMD_2ND_GENERATION,
         {},
         [](auto& r) { r.resolutionY = 0; },
         READPREP_INVALID_RESOLUTION,
         {}},
        {"an unknown paper type sends nothing",
         SCANCMD_2ND_GENERATION,
         {},
         [](auto& r) { r.scanAreaInfo.papertype = static_cast<PAPERTYPE>(99); },
         READPREP_INVALID_RESOLUTION,
         {}},
        {"generation 1: I answered with the device's resolution",
         SCANCMD_1ST_GENERATION,
         {gen1::ResultAnswer(0, "300,300,1,0,2550,0,4200")},
         keep,
         0,
         {"300,300"}},
        {"generation 1: an I answer with empty fields",
         SCANCMD_1ST_GENERATION,
         {gen1::ResultAnswer(0, ",,1")},
         keep,
         READPREP_INVALID_RESOLUTION,
         {"300,300"}},
    };
    // A fresh Rig per case keeps the frames and queued answers of one case out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (const Bytes& answer : c.answers) {
            rig.fake.QueueData(answer);
        }
        auto prep = Make(rig, Capability(c.generation));
        VS_SCANNER_PARAMETERS request = Request(A4);
        // The edit runs after Request, so each case changes only the field it touches.
        c.edit(request);
        EXPECT_EQ(prep->SetScanParamToDev(request), c.result);
        EXPECT_EQ(rig.Resolutions(), c.resolutions);
    }
}

// A device with a flatbed and a feeder gets S only for a source the user
// named, once a job however often the resolution is halved. After a refused
// S the job goes on only where the I answer names that source; where the
// feeder was named and the device would take the glass, a D answered with
// no paper ends the job as an empty feeder. An S without an answer ends the
// job at once, since its late answer would be read as I's.
TEST(CReadPreparation, Generation1SelectsOnlyANamedSourceAndScansNoOther)
{
    // A flatbed together with a simplex feeder is what makes S possible at all; the next test
    // shows that a one-source device gets none.
    VS_SCANNER_CAPABILITY capability = Capability(SCANCMD_1ST_GENERATION);
    capability.paperSource.supportPaperSource.flatbed = true;
    capability.paperSource.supportPaperSource.adfSimplex = true;
    Bytes const feeder = gen1::ResultAnswer(0, "300,300,1,0,2550,0,4200");
    Bytes const glass = gen1::ResultAnswer(0, "300,300,2,0,2550,0,3500");
    // The result expected where a refused S cannot be worked around, derived from the refusing
    // byte by CommandResultByteError.
    VSRSLT const refused = vdtcl::CommandResultByteError(0xD0);
    struct Case {
        const char* name;
        PAPERSOURCESELECT source;
        bool named;
        std::vector<Bytes> answers;  // a missing one times out
        VSRSLT result;
        std::vector<std::string> frames;  // sent: the letter, and the resolution of I
    };
    const Case cases[] = {
        {"no source named: no S", FLATBED, false, {feeder}, 0, {"I 300,300"}},
        {"taken; I answers 200 for 300: halved, S not again",
         FLATBED,
         true,
         {{0x80}, gen1::ResultAnswer(0, "200,200,2,0,1700,0,2333"), gen1::ResultAnswer(0, "150,150,2,0,1275,0,1750")},
         0,
         {"S FB", "I 300,300", "I 150,150"}},
        {"refused, the device takes the glass all the same", FLATBED, true, {{0xD0}, glass}, 0, {"S FB", "I 300,300"}},
        {"refused, the device would take the feeder", FLATBED, true, {{0xD0}, feeder}, refused, {"S FB", "I 300,300"}},
        {"the feeder refused, the device would take the glass, D: no paper",
         ADF,
         true,
         {{0xD0}, glass, {0xC2}},
         READPREP_FEEDER_EMPTY,
         {"S ADF", "I 300,300", "D ADF"}},
        {"the feeder refused, the device would take the glass, D: paper",
         ADF,
         true,
         {{0xD0}, glass, {0x80}},
         refused,
         {"S ADF", "I 300,300", "D ADF"}},
        {"the feeder refused, the device would take the card slot: no D",
         ADF,
         true,
         {{0xD0}, gen1::ResultAnswer(0, "300,300,3,0,1000,0,1000")},
         refused,
         {"S ADF", "I 300,300"}},
        {"the card slot refused, the device would take the glass: no D",
         CARDSLOT,
         true,
         {{0xD0}, glass},
         refused,
         {"S AUTO", "I 300,300"}},
        {"no answer", FLATBED, true, {}, DEVACS_ERR_TIMEOUT, {"S FB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (const Bytes& answer : c.answers) {
            rig.fake.QueueData(answer);
        }
        // A timeout waits behind the scripted answers, so a frame beyond them goes unanswered
        // instead of finding the queue empty; this is how the no-answer case yields
        // DEVACS_ERR_TIMEOUT, and how an extra frame would show up in the result.
        rig.fake.QueueTimeout();
        CReadPreparation_v1 prep(rig.cmd, SCANCMD_1ST_GENERATION, capability);
        VS_SCANNER_PARAMETERS request = Request(A4);
        request.paperSource = c.source;
        // sourceNamed, not paperSource, decides whether S is sent: the first case sets FLATBED but
        // leaves it unnamed, and no S appears.
        request.sourceNamed = c.named;
        EXPECT_EQ(prep.SetScanParamToDev(request), c.result);
        // Summary shows the source line of S and D and the resolution of I, so the order of the
        // frames is checked along with their content.
        EXPECT_EQ(rig.Summary(), c.frames);
    }
}

// S goes only to a device with both a flatbed and a feeder: a device with
// one source has nothing to choose, and an S it left unanswered would end
// the job.
TEST(CReadPreparation, Generation1NamesNoSourceToADeviceWithOnlyOne)
{
    struct Case {
        const char* name;
        bool flatbed;
        PAPERSOURCESELECT source;
        Bytes answer;
    };
    const Case cases[] = {
        {"a flatbed", true, FLATBED, gen1::ResultAnswer(0, "300,300,2,0,2550,0,3500")},
        {"a feeder", false, ADF, gen1::ResultAnswer(0, "300,300,1,0,2550,0,4200")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VS_SCANNER_CAPABILITY capability = Capability(SCANCMD_1ST_GENERATION);
        capability.paperSource.supportPaperSource.flatbed = c.flatbed;
        // Exactly one source is on: either the flatbed alone or the feeder alone.
        capability.paperSource.supportPaperSource.adfSimplex = !c.flatbed;
        Rig rig;
        rig.fake.QueueData(c.answer);
        rig.fake.QueueTimeout();
        CReadPreparation_v1 prep(rig.cmd, SCANCMD_1ST_GENERATION, capability);
        VS_SCANNER_PARAMETERS request = Request(A4);
        request.paperSource = c.source;
        request.sourceNamed = true;
        EXPECT_EQ(prep.SetScanParamToDev(request), 0u);
        EXPECT_EQ(rig.Summary(), std::vector<std::string>{"I 300,300"});
    }
}

TEST(CReadPreparation, AutomaticSizeSendsOneGdsAndSettlesTheArea)
{
    Rig rig;
    VS_SCANNER_CAPABILITY capability = Capability(SCANCMD_2ND_GENERATION);
    capability.deviceDetectSize.cap = SUPPORT;  // but not on the feeder
    capability.paperWidthDetect.cap = SUPPORT;
    // The request is duplex on the feeder at AUTOSIZE, so width detection with two-corner data on
    // the duplex feeder applies; the one GDS answer queued below supplies the width.
    capability.paperWidthDetect.supportPaperSource.adfDuplex = true;
    capability.paperWidthDetect.adf2CornerData = SUPPORT;
    // SSP is answered at the 300 dpi asked for, so there is no halving and only one SSP is sent.
    rig.fake.QueueData(Ssp(300));
    // 2362 pixels across at 300 dpi: 200 mm, an A4.
    rig.fake.QueueData(Gen2Answer("GDS", AnswerProfile(AnswerKind::Gds)
                                             .Set("resolutionX", 300)
                                             .Set("resolutionY", 300)
                                             .Set("vertexX2", 2362)
                                             .Set("paperSource", 2)
                                             .Encode()));
    CReadPreparation_v2 prep(rig.cmd, SCANCMD_2ND_GENERATION, capability);
    VS_SCANNER_PARAMETERS request = Request(AUTOSIZE);
    request.duplextype = DUPLEX_LONG;
    ASSERT_EQ(prep.SetScanParamToDev(request), 0u);
    // The request asks for no ICC profile, so no GCP goes out and the frames stay SSP, GDS.
    ASSERT_EQ(prep.SendColorProfileCmd(request), 0u);
    ASSERT_EQ(prep.DecideScanArea(request), 0u);
    DUPLEXTYPE duplex = DUPLEX_LONG;
    // Called after DecideScanArea, as required; the GDS answer gives no paper direction, so the
    // long binding stays.
    prep.ReverseDuplxBindingDirectionIfNeeds(duplex);
    EXPECT_EQ(duplex, DUPLEX_LONG);
    EXPECT_EQ(rig.Letters(), (std::vector<std::string>{"SSP", "GDS"}));
    _SCANCMD_SCANAREA const area = prep.GetScanArea();
    EXPECT_EQ(area.type, SCANCMD_SCAN_AREA_NORMAL);
    // A4 at 300 dpi: 210 mm is 2480.3 pixels and 297 mm is 3507.9, which settle as 2480 x 3507.
    EXPECT_EQ(area.width, 2480u);
    EXPECT_EQ(area.height, 3507u);

    // Filled by SendToExecuteScanCommand; only the fields it is expected to set are read below.
    VS_SCANNER_PARAMETERS device;
    EXPECT_EQ(prep.SendToExecuteScanCommand(request, device), 0u);
    // The last frame must be XSC; its parameter records are split out and read back to check that
    // the width sent matches the settled area.
    ASSERT_EQ(rig.Letters().back(), "XSC");
    gen2_param_reader::Gen2Frame frame;
    ASSERT_TRUE(gen2_param_reader::SplitFrame(rig.Frames().back(), frame));
    _SCANCMD_SCANPARAM sent{};
    ASSERT_TRUE(gen2_param_reader::ReadScanParam(frame, sent));
    EXPECT_EQ(sent.scanArea.width, 2480u);
    EXPECT_EQ(device.scanAreaInfo.selectArea.width, 2480);
    EXPECT_EQ(device.scanAreaInfo.selectArea.height, 3507);
    // The delivered area is in pixels, and the colour type comes through from the request.
    EXPECT_EQ(device.scanAreaInfo.selectArea.unit, PIXEL);
    EXPECT_EQ(device.colortype, COLOR24BIT);
}

TEST(CReadPreparation, DuplexBindingIsDecidedWithTheArea)
{
    Rig rig;
    CReadPreparation_v2 prep(rig.cmd, SCANCMD_2ND_GENERATION, Capability(SCANCMD_2ND_GENERATION));
    DUPLEXTYPE duplex = DUPLEX_SHORT;
    // Before DecideScanArea the binding cannot be decided, and the call throws InvalidSequence.
    try {
        prep.ReverseDuplxBindingDirectionIfNeeds(duplex);
        FAIL() << "no exception";
    } catch (const TraceException& e) {
        EXPECT_EQ(e.GetType(), Exception::InvalidSequence);
        EXPECT_EQ(e.GetMessage(), "Please call ReverseDuplxBindingDirectionIfNeeds() after deciding ScanArea");
    }
    // An A5 the device finds lying across, scanned duplex, swaps its binding.
    VS_SCANNER_CAPABILITY capability = Capability(SCANCMD_2ND_GENERATION);
    // The capability recommends a horizontal A5 on the feeder and can report the paper's
    // orientation; with both set, paperSetDirection 1 in the GDS answer leads the preparation to
    // treat the A5 as lying across.
    capability.recommendedOrientation.orientA5Adf = D_HORIZONTAL;
    capability.paperWidthDetect.adfPaperOrientation = SUPPORT;
    // This preparation shares the Rig's facade; prep sent no frame, so Letters lists this
    // preparation's frames only.
    CReadPreparation_v2 landscape(rig.cmd, SCANCMD_2ND_GENERATION, capability);
    rig.fake.QueueData(Ssp(300));
    rig.fake.QueueData(
        Gen2Answer("GDS", AnswerProfile(AnswerKind::Gds).Set("paperSource", 2).Set("paperSetDirection", 1).Encode()));
    VS_SCANNER_PARAMETERS request = Request(A5);
    request.duplextype = DUPLEX_SHORT;
    ASSERT_EQ(landscape.SetScanParamToDev(request), 0u);
    ASSERT_EQ(landscape.DecideScanArea(request), 0u);
    landscape.ReverseDuplxBindingDirectionIfNeeds(duplex);
    EXPECT_EQ(duplex, DUPLEX_LONG);
    EXPECT_EQ(rig.Letters(), (std::vector<std::string>{"SSP", "GDS"}));
    // A5 across: 210 x 148 mm.
    EXPECT_EQ(landscape.GetScanArea().width, 2480u);
    // 148 mm at 300 dpi is 1748.03 pixels, kept as 1748.
    EXPECT_EQ(landscape.GetScanArea().height, 1748u);
}

TEST(CReadPreparation, ColourProfiles)
{
    Rig rig;
    VS_SCANNER_CAPABILITY capability = Capability(SCANCMD_2ND_GENERATION);
    // Profile output is supported, so the request alone decides whether GCP is sent.
    capability.colorProfileOutput = SUPPORT;
    CReadPreparation_v2 prep(rig.cmd, SCANCMD_2ND_GENERATION, capability);
    VS_SCANNER_PARAMETERS request = Request(A4);
    // Not asked for: no command.
    EXPECT_EQ(prep.SendColorProfileCmd(request), 0u);
    EXPECT_TRUE(rig.Letters().empty());

    // Asking for the ICC profile makes SendColorProfileCmd send GCP and keep both profiles from
    // its answer.
    request.enhanced.iccProfile = true;
    rig.fake.QueueData(Gen2Answer("GCP", AnswerProfile(AnswerKind::Gcp)
                                             .SetBytes("firstProfile", {0xAB, 0xCD})
                                             .SetBytes("secondProfile", {0xEF})
                                             .Encode()));
    ASSERT_EQ(prep.SendColorProfileCmd(request), 0u);
    EXPECT_EQ(rig.Letters(), std::vector<std::string>{"GCP"});
    struct Case {
        int bitDepth;
        Bytes profile;
    };
    // 24-bit colour gets the first profile, while 8-bit and 1-bit both get the second.
    for (const Case& c : {Case{24, {0xAB, 0xCD}}, Case{8, {0xEF}}, Case{1, {0xEF}}}) {
        void* data = nullptr;
        // Starting size at -1 shows whether GetIccProfile wrote it.
        int size = -1;
        ASSERT_EQ(prep.GetIccProfile(&data, &size, c.bitDepth), 0u);
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), c.profile) << c.bitDepth;
    }
    void* data = nullptr;
    int size = 0;
    // Either output pointer being null gives READPREP_NULL_OUTPUT.
    EXPECT_EQ(prep.GetIccProfile(nullptr, &size, 24), READPREP_NULL_OUTPUT);
    EXPECT_EQ(prep.GetIccProfile(&data, nullptr, 24), READPREP_NULL_OUTPUT);

    // A failed GCP leaves no profile.
    EXPECT_NE(prep.SendColorProfileCmd(request), 0u);
    // Setting size to 5 before the call makes the reset to 0 visible.
    size = 5;
    EXPECT_EQ(prep.GetIccProfile(&data, &size, 24), READPREP_NO_PROFILE);
    EXPECT_EQ(size, 0);

    // A generation-1 preparation has no profiles to give: it returns READPREP_PROFILE_UNAVAILABLE
    // and clears both outputs.
    CReadPreparation_v1 first(rig.cmd, SCANCMD_1ST_GENERATION, Capability(SCANCMD_1ST_GENERATION));
    size = 5;
    EXPECT_EQ(first.GetIccProfile(&data, &size, 24), READPREP_PROFILE_UNAVAILABLE);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

TEST(CReadPreparation, Generation1DuplexWiderThanTheDeviceTakes)
{
    Rig rig;
    VS_SCANNER_CAPABILITY capability = Capability(SCANCMD_1ST_GENERATION);
    capability.paperWidthDetect.cap = SUPPORT;
    capability.paperWidthDetect.supportPaperSource.adfDuplex = true;
    capability.paperWidthDetect.adf2CornerData = SUPPORT;
    // Sizes are in hundredths of a millimetre: 29700 x 42000 is A3 and 21000 x 29700 is A4, the
    // limit for duplex.
    capability.supportDocSizeMax = {{}, {29700, 42000}, {21000, 29700}, {}, MM};  // A3 simplex, A4 duplex
    // The device itself scans up to 216 x 356 mm in duplex, wider than the duplex document limit.
    capability.deviceScanSizeMax = {{}, {29700, 42000}, {21600, 35600}, {}, MM};
    rig.fake.QueueData(gen1::ResultAnswer(0, "300,300,1,0,3600,0,5000"));
    // 3508 pixels across at 300 dpi: 297 mm, an A3.
    rig.fake.QueueData(gen1::ResultAnswer(0, "R=300,300\nV1=0,0\nV2=3508,0\n"));
    rig.fake.QueueData(gen1::ResultAnswer(0, "R=300,300\nV1=0,0\nV2=3508,0\n"));
    CReadPreparation_v1 prep(rig.cmd, SCANCMD_1ST_GENERATION, capability);
    VS_SCANNER_PARAMETERS request = Request(AUTOSIZE);
    request.duplextype = DUPLEX_LONG;
    ASSERT_EQ(prep.SetScanParamToDev(request), 0u);
    // 297 mm at 300 dpi is 3507.9 pixels, beyond the 210 mm duplex limit, so the area is refused
    // as too wide while still recording the 3507 width.
    EXPECT_EQ(prep.DecideScanArea(request), READPREP_DUPLEX_AREA_TOO_WIDE);
    EXPECT_EQ(rig.Letters(), (std::vector<std::string>{"I", "E", "E"}));
    EXPECT_EQ(prep.GetScanArea().width, 3507u);
}

TEST(CReadPreparation, Generation1AreaWidthRoundedTo16)
{
    struct Case {
        CommandVersion version;
        const char* area;  // x, y, right, bottom
    };
    // A4 less 3 mm a side, 2409 x 3437 pixels, centred at x 70 in 2550.
    for (const Case& c :
         {Case{CommandVersion_2014, "A=70,0,2486,3437\n"}, Case{CommandVersion_2017, "A=70,0,2479,3437\n"}}) {
        // The 2014 frame pads the width to a multiple of 16: 2409 becomes 2416 (16 x 151), so
        // right is 70 + 2416 = 2486; the 2017 frame keeps 2409 and sends 2479. The offset 70 is
        // (2550 - 2409) / 2 = 70.5, truncated.
        Rig rig;
        VS_SCANNER_CAPABILITY capability = Capability(SCANCMD_1ST_GENERATION);
        capability.commandVersion = c.version;
        // Margins are in hundredths of a millimetre, 3 mm on each side of the feeder: 204 mm
        // across gives 2409.4 pixels and 291 mm down gives 3437.0.
        capability.marginSize.adfSimplex = {300, 300, 300, 300, MM};
        capability.paperPosition.adfX = CENTER;
        rig.fake.QueueData(gen1::ResultAnswer(0, "300,300,1,0,2550,0,4200"));
        CReadPreparation_v1 prep(rig.cmd, SCANCMD_1ST_GENERATION, capability);
        VS_SCANNER_PARAMETERS request = Request(A4);
        ASSERT_EQ(prep.SetScanParamToDev(request), 0u);
        ASSERT_EQ(prep.DecideScanArea(request), 0u);
        VS_SCANNER_PARAMETERS device;
        EXPECT_EQ(prep.SendToExecuteScanCommand(request, device), 0u);
        ASSERT_EQ(rig.Letters(), (std::vector<std::string>{"I", "X"}));
        // The area line is searched for in the X frame, and the frame is printed on failure.
        EXPECT_NE(rig.Frames().back().find(c.area), std::string::npos) << rig.Frames().back();
        // The delivered page keeps the area as computed.
        EXPECT_EQ(device.scanAreaInfo.selectArea.width, 2409);
        EXPECT_EQ(device.scanAreaInfo.selectArea.offsetX, 70);
    }
}

TEST(CReadPreparation, UnnamedPaperSourceOfTheDeviceThrows)
{
    Rig rig;
    VS_SCANNER_CAPABILITY capability = Capability(SCANCMD_1ST_GENERATION);
    capability.deviceDetectSize.cap = SUPPORT;
    rig.fake.QueueData(gen1::ResultAnswer(0, "300,300,,0,2550,0,4200"));
    CReadPreparation_v1 prep(rig.cmd, SCANCMD_1ST_GENERATION, capability);
    VS_SCANNER_PARAMETERS request = Request(AUTOSIZE);
    // Setting the parameters accepts the answer; only deciding the area, with device size
    // detection on, needs the source and throws.
    ASSERT_EQ(prep.SetScanParamToDev(request), 0u);
    try {
        prep.DecideScanArea(request);
        FAIL() << "no exception";
    } catch (const TraceException& e) {
        EXPECT_EQ(e.GetMessage(), "Invalid source type: 0");
    }
}

TEST(CReadPreparation, CustomPaperWithoutLengthBecomesLongPaper)
{
    // At 300 dpi the long papers are 1275 and 2550 pixels wide: midpoint 1912.
    struct Case {
        uint32_t width;
        PAPERTYPE type;
    };
    // Custom widths are in thousandths of an inch: 6.370 in at 300 dpi is 1911 pixels, under 1912,
    // so narrow; 6.380 in is 1914 pixels, so wide.
    for (const Case& c : {Case{6370, LONGPAPER_NARROW}, Case{6380, LONGPAPER_WIDE}}) {
        tagSCANAREAINFO info{};
        info.papertype = CUSTOMSIZE;
        // A length of zero is what marks the paper as long; the check on x afterwards shows the
        // custom width is cleared once the type changes.
        info.customPaperSize = {{c.width, 0}, INCH};
        CReadPreparation_base::ChangeLongPaperIfNeeded(info, 300);
        EXPECT_EQ(info.papertype, c.type) << c.width;
        EXPECT_EQ(info.customPaperSize.size.x, 0u);
    }
}

TEST(CReadPreparation, DeviceParametersOfACustomPaper)
{
    // A length is converted at the resolution the device scans at; only
    // pixel sizes scale with the resolution, and a zero user resolution
    // gives no size rather than a division by it.
    struct Case {
        PAPERSIZE custom;
        uint32_t userResolution;
        AXIS expected;
    };
    // 5.000 x 7.000 inches at the 600 dpi the device scans at give 3000 x 4200 pixels; 1200 x 2400
    // pixels asked for at 1200 dpi scale by 600 / 1200 to 600 x 1200.
    const Case cases[] = {
        {{{5000, 7000}, INCH}, 1200, {3000, 4200}},
        {{{1200, 2400}, PIXEL}, 1200, {600, 1200}},
        {{{1200, 2400}, PIXEL}, 0, {0, 0}},
    };
    // No facade: MakeDeviceScanParameter works without a device, while sending the scan command
    // reports READPREP_NO_COMMAND_OBJECT.
    CReadPreparation_v2 prep(nullptr, SCANCMD_2ND_GENERATION, Capability(SCANCMD_2ND_GENERATION));
    for (const Case& c : cases) {
        VS_SCANNER_PARAMETERS user = Request(CUSTOMSIZE);
        user.resolutionX = user.resolutionY = c.userResolution;
        user.scanAreaInfo.customPaperSize = c.custom;
        _SCANCMD_SCANPARAM sent{};
        // The resolution the device scans at; the third member stays 0.
        sent.resolution = {600, 600, 0};
        sent.colorType = SCANCMD_COLOR_TEXT;
        sent.scanArea = {SCANCMD_SCAN_AREA_FULL, 0, 0, 0, 0};
        // The AXIS passed sets the select area's width to 5100 in every case, whatever the custom
        // size.
        VS_SCANNER_PARAMETERS const device = prep.MakeDeviceScanParameter(user, sent, AXIS{5100, 8400});
        EXPECT_EQ(device.scanAreaInfo.customPaperSize.size.x, c.expected.x);
        EXPECT_EQ(device.scanAreaInfo.customPaperSize.size.y, c.expected.y);
        EXPECT_EQ(device.scanAreaInfo.customPaperSize.unit, PIXEL);
        // The text colour type that was sent comes back as black-and-white.
        EXPECT_EQ(device.colortype, BLACKWHITE);
        EXPECT_EQ(device.scanAreaInfo.selectArea.width, 5100);
    }
    VS_SCANNER_PARAMETERS device;
    EXPECT_EQ(prep.SendToExecuteScanCommand(Request(A4), device), READPREP_NO_COMMAND_OBJECT);
}
