/*
 * Maps HTML character references to code points for the plain-text conversion. namedEntities
 * builds one hash on first use, from a hand-written list plus the Latin-1 names. namedReference
 * looks a name up in that hash exactly as given, semicolonOptional lists the few names allowed
 * without ';', and numericReference turns a parsed number into the character it stands for.
 */
#include "mail/text/htmlentities.h"

#include <QHash>

namespace plicato::text {

namespace {

const QHash<QString, char32_t>& namedEntities()
{
    static const QHash<QString, char32_t> entities = [] {
        QHash<QString, char32_t> e = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
            {"nbsp", 0xA0}, {"ensp", 0x2002}, {"emsp", 0x2003}, {"thinsp", 0x2009},
            {"zwnj", 0x200C}, {"zwj", 0x200D}, {"lrm", 0x200E}, {"rlm", 0x200F},
            {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
            {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E},
            {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022}, {"hellip", 0x2026},
            {"permil", 0x2030}, {"prime", 0x2032}, {"Prime", 0x2033}, {"lsaquo", 0x2039},
            {"rsaquo", 0x203A}, {"euro", 0x20AC}, {"trade", 0x2122}, {"larr", 0x2190},
            {"uarr", 0x2191}, {"rarr", 0x2192}, {"darr", 0x2193}, {"harr", 0x2194},
            {"minus", 0x2212}, {"le", 0x2264}, {"ge", 0x2265}, {"ne", 0x2260},
            {"infin", 0x221E}, {"asymp", 0x2248}, {"OElig", 0x152}, {"oelig", 0x153},
            {"Scaron", 0x160}, {"scaron", 0x161}, {"Yuml", 0x178}, {"fnof", 0x192},
            {"circ", 0x2C6}, {"tilde", 0x2DC}, {"alpha", 0x3B1}, {"beta", 0x3B2},
            {"gamma", 0x3B3}, {"delta", 0x3B4}, {"pi", 0x3C0}, {"mu", 0x3BC},
        };
        // Latin-1: U+00A1 to U+00FF in order.
        static const char* const latin1[] = {
            "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
            "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute",
            "micro", "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12",
            "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig",
            "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml",
            "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash",
            "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute",
            "acirc", "atilde", "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc",
            "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde", "ograve", "oacute",
            "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml",
            "yacute", "thorn", "yuml",
        };
        // Each name takes the next code point after 0xA1, so the order of the list is the mapping:
        // "iexcl" is 0xA1, "copy" (the ninth) is 0xA9, and "yuml" (the 95th and last) is 0xFF.
        // Adding or removing a name shifts every name after it.
        char32_t code = 0xA1;
        for (const char* name : latin1)
            e.insert(QString::fromLatin1(name), code++);
        return e;
    }();
    return entities;
}

}  // namespace

std::optional<char32_t> namedReference(const QString& name)
{
    const auto& entities = namedEntities();
    const auto it = entities.constFind(name);
    return it == entities.constEnd() ? std::nullopt : std::optional<char32_t>(*it);
}

bool semicolonOptional(const QString& name)
{
    // Only these seven names match without a semicolon. characterReference still needs the whole
    // run of letters and digits to be the name, so "&copy2" is not a reference.
    return name == u"amp" || name == u"lt" || name == u"gt" || name == u"quot" || name == u"nbsp"
        || name == u"copy" || name == u"reg";
}

char32_t numericReference(std::uint32_t value)
{
    static const char16_t c1[32] = {
        0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160,
        0x2039, 0x152, 0x8D, 0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178,
    };
    // Zero, surrogates and anything above 0x10FFFF give U+FFFD, including the 0x110000 that
    // characterReference clamps long numbers to. The result is never 0, so characterReference can
    // use 0 to mean "no reference".
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    // Values 0x80 to 0x9F index the table by value − 0x80, so 0x85 reads c1[5]; every other value
    // is returned unchanged.
    if (value >= 0x80 && value <= 0x9F)
        return c1[value - 0x80];
    return value;
}

}  // namespace plicato::text
