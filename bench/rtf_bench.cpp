// Body-text speed: each operation on a body of N bytes and of 4N bytes, timed in the same
// run. Cost linear in the bytes gives a ratio near 4 and quadratic cost 16; the target,
// <= 8, leaves room for cache effects and a busy machine. Prints the throughput at 4N and
// the ratio, one line per operation, and exits 1 when a ratio misses its target.
//   rtf_bench [MEGABYTES]   (N, default 4: large enough that caches do not flatter N)

#include "mail/rtf/rtf.h"
#include "mail/text/htmltotext.h"
#include "mail/text/texttohtml.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace plicato::rtf;
using plicato::text::htmlToText;
using plicato::text::textToHtml;

constexpr double kTarget = 8.0;
constexpr int kRuns = 5;

// RTF wrapping HTML the way mail programs write it: tags in {\*\htmltag} groups, text
// between them, formatting marked \htmlrtf, 8-bit and Unicode escapes.
std::string htmlRtf(std::size_t bytes)
{
    std::mt19937 random(7);
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                      "{\\f1\\fcharset204 Arial Cyr;}}\r\n{\\*\\htmltag19 <html><body>}\r\n";
    while (rtf.size() < bytes) {
        rtf += "{\\*\\htmltag64 <p class=MsoNormal>}\\htmlrtf {\\htmlrtf0 Line ";
        rtf += std::to_string(random() % 100000);
        rtf += " caf\\'e9 \\u8364? text {\\*\\htmltag84 &nbsp;}\\htmlrtf \\'a0\\htmlrtf0 "
               "{\\*\\htmltag84 <b>}\\htmlrtf {\\b \\htmlrtf0 bold{\\*\\htmltag92 </b>}\\htmlrtf }\\htmlrtf0 "
               "{\\f1 \\'cf\\'f0\\'e8}\\htmlrtf\\par}\\htmlrtf0\r\n{\\*\\htmltag72 </p>}\r\n";
    }
    return rtf + "{\\*\\htmltag58 </body></html>}}";
}

std::string nativeRtf(std::size_t bytes)
{
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0\\green0\\blue0;}"
                      "{\\info{\\title x}}\\pard\\plain ";
    int i = 0;
    while (rtf.size() < bytes)
        rtf += "\\b Chapter " + std::to_string(++i) + "\\b0  \\ldblquote Well, Prince\\rdblquote  caf\\'e9"
               " {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}} \\u8212? end\\par\r\n";
    return rtf + "}";
}

double seconds(const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int r = 0; r < kRuns; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The fastest run: the one least disturbed by other work on the machine.
    return *std::min_element(runs.begin(), runs.end());
}

struct Operation {
    const char* name;
    std::function<std::function<void()>(std::size_t)> prepare;  // input of ~N bytes -> work
};

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t n = static_cast<std::size_t>((argc > 1 ? std::atof(argv[1]) : 4.0) * 1024 * 1024);
    const std::vector<Operation> operations = {
        {"decompressRtf", [](std::size_t b) {
             auto value = compressRtf(htmlRtf(b));
             return std::function<void()>([value] { decompressRtf(value); });
         }},
        {"compressRtf", [](std::size_t b) {
             auto rtf = htmlRtf(b);
             return std::function<void()>([rtf] { compressRtf(rtf); });
         }},
        {"decodeRtf (HTML inside)", [](std::size_t b) {
             auto rtf = htmlRtf(b);
             return std::function<void()>([rtf] { decodeRtf(rtf); });
         }},
        {"rtfToPlainText (native)", [](std::size_t b) {
             auto rtf = nativeRtf(b);
             return std::function<void()>([rtf] { rtfToPlainText(rtf); });
         }},
        {"htmlToText", [](std::size_t b) {
             const QString html = decodeRtf(htmlRtf(b * 2)).text;
             return std::function<void()>([html] { htmlToText(html); });
         }},
        {"textToHtml", [](std::size_t b) {
             const QString text = rtfToPlainText(nativeRtf(b * 2));
             return std::function<void()>([text] { textToHtml(text); });
         }},
    };
    int status = 0;
    for (const Operation& op : operations) {
        const double small = seconds(op.prepare(n));
        const double large = seconds(op.prepare(4 * n));
        const double ratio = large / small;
        const bool ok = ratio <= kTarget;
        std::printf("%-26s %7.1f MB/s at %zu KB, time(4N)/time(N) = %.2f (target <= %.1f)%s\n", op.name,
                    4.0 * static_cast<double>(n) / (1024 * 1024) / large, 4 * n / 1024, ratio, kTarget,
                    ok ? "" : "  MISSED");
        if (!ok)
            status = 1;
    }
    return status;
}
