#pragma once

// The properties of one object (message, recipient or attachment) as they are kept in
// its storage: the property stream "__properties_version1.0" (a header, then one 16-byte
// entry per property: tag, flags, and the value or the size of the value), and a
// "__substg1.0_TTTTPPPP" stream for each value that does not fit in the entry
// (multi-valued variable-size values use a length stream and one stream per element).

#include "propertybag.h"
#include "streamindex.h"

#include "mail/cfb/cfb.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plicato::msg {

// Faults found while reading that do not stop the reading.
using Warnings = std::vector<std::string>;

// Reads the properties of one object. headerSize is 32 (top-level message), 24
// (embedded message) or 8 (recipient, attachment); the header bytes are returned in
// *header. 8-bit strings are decoded with the object's code page (PR_MESSAGE_CODEPAGE,
// else the ANSI code page for PR_INTERNET_CPID, else codePageHint, else CP1252) and kept
// as PT_UNICODE. `where` names the object in warnings. Returns false when the object has
// no property stream.
bool readPropertyBag(StreamIndex& streams, std::size_t headerSize, int codePageHint,
                     const std::string& where, PropertyBag& bag, std::vector<std::uint8_t>* header,
                     Warnings& warnings);

// The values that a writing moved out of property bags into the streams being written,
// each with the property buffer it came from, so that they can be moved back when the
// writing is over (restore).
class MovedValues {
public:
    void add(std::vector<std::uint8_t>& from, cfb::Stream& to) { moves_.emplace_back(&from, &to); }
    // Moves every value back into the buffer it came from.
    void restore();

private:
    std::vector<std::pair<std::vector<std::uint8_t>*, cfb::Stream*>> moves_;
};

// Writes the property stream (header + entries) and the value streams into out, copying
// the values. replacing, when given, is a fixed-size property (its value in the entry)
// written instead of the bag's property with its tag (or in addition, when the bag has none), so the bag need
// not be copied to change one number.
void writePropertyBag(const PropertyBag& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out,
                      const Property* replacing = nullptr);
// The same, but the values are moved into the streams instead of copied and each move is
// recorded in moved: bag has no values until moved.restore(). extraStreams is the number
// of streams the caller adds to out afterwards (the streams recorded must not move).
void writePropertyBag(PropertyBag&& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out,
                      MovedValues& moved, std::size_t extraStreams = 0, const Property* replacing = nullptr);

}  // namespace plicato::msg
