// The setup tools' texts from the network and the model files on arbitrary
// bytes: the safe form of a network text is well-formed UTF-8 without a
// control character, as long as fits and cut only at a character; a service
// name cleaned into a registration name keeps only the allowed characters,
// a listed model and a model-file line's name stay within their bounds and
// the line, each written into a buffer of the size the input picks.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "devaccess/SafeText.h"
#include "netsetup/Apply.h"
#include "netsetup/EnumDev.h"
#include "netsetup/IniFile.h"

namespace {

bool Allowed(char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("[]-_", c) != nullptr; }

// Whether text is well-formed UTF-8 without a control character (below
// U+0020, U+007F to U+009F), decoded here code point by code point rather
// than by the product's table of byte ranges.
bool SafeText(const std::string& text)
{
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // no overlong form
    for (size_t i = 0; i < text.size();) {
        const auto first = static_cast<unsigned char>(text[i]);
        const size_t n = first < 0x80 ? 1 : (first >> 5) == 6 ? 2 : (first >> 4) == 14 ? 3 : (first >> 3) == 30 ? 4 : 0;
        if (n == 0 || n > text.size() - i) {
            return false;
        }
        uint32_t code = n == 1 ? first : first & (0x7Fu >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (next & 0x3F);
        }
        if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0x20 ||
            (code >= 0x7F && code <= 0x9F)) {
            return false;
        }
        i += n;
    }
    return true;
}

// The length of the character text begins with (text is safe and not empty).
size_t FirstCharLength(const std::string& text)
{
    const auto first = static_cast<unsigned char>(text[0]);
    return first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the output's size (1 to 256), the rest is a text.
    const size_t outSize = static_cast<size_t>(data[0]) + 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, strnlen(text.c_str(), text.size()));
    std::vector<char> input(text.begin(), text.end());
    input.push_back('\0');  // exactly the text and its terminator

    // The whole safe form, then the one that fits the buffer: a prefix of
    // it ending at a character, shorter than the next character would make
    // it; safe text passes unchanged.
    std::string whole(text.size() * 3 + 1, '\0');
    whole.resize(vscore::CopySafeText(text.data(), text.size(), &whole[0], whole.size()));
    Check(SafeText(whole) && (whole == text) == SafeText(text));
    std::vector<char> safe(outSize, '\x7f');
    size_t length = vscore::CopySafeText(input.data(), text.size(), safe.data(), safe.size());
    const std::string cut(safe.data(), length);
    Check(length < outSize && safe[length] == '\0' && whole.compare(0, length, cut) == 0 && SafeText(cut));
    Check(length == whole.size() || length + FirstCharLength(whole.substr(length)) >= outSize);
    std::string again(outSize, '\0');
    again.resize(vscore::CopySafeText(cut.data(), cut.size(), &again[0], again.size()));
    Check(again == cut);

    std::vector<char> out(outSize, '\x7f');
    netsetup::clean_device_name(input.data(), out.data(), out.size());
    length = strnlen(out.data(), out.size());
    Check(length < outSize && length <= 127);
    for (size_t i = 0; i < length; ++i) {
        Check(Allowed(out[i]));
    }

    std::vector<char> model(outSize, '\x7f');
    netsetup::mdns_model_of(input.data(), model.data(), model.size());
    length = strnlen(model.data(), model.size());
    Check(length < outSize && length <= 63 && std::memchr(model.data(), ' ', length) == nullptr);
    const std::string listed(model.data(), length);
    Check(SafeText(listed) && whole.find(listed) != std::string::npos);

    std::vector<char> name(outSize, '\x7f');
    bool found = netsetup::model_name_of_line(input.data(), name.data(), name.size());
    length = strnlen(name.data(), name.size());
    Check(length < outSize && length <= netsetup::kModelNameChars && found == (length > 0));
    const std::string got(name.data(), length);
    Check(got.find_first_of("\r\n") == std::string::npos);
    Check(text.find(got) != std::string::npos);
    if (found && text.find(',') < text.find_first_of("\r\n")) {
        Check(got.find_first_of(",\"") == std::string::npos);
    }
    return 0;
}
