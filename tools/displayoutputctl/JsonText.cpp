/*
 * Serialises JSON values with JsonCpp through one shared writer, set to no indentation and
 * ASCII-only output.
 */
#include "displayoutputctl/JsonText.h"

#include <json/writer.h>

namespace displayoutputctl {

namespace {

const Json::StreamWriterBuilder& compactWriter() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = false;
        return b;
    }();
    return builder;
}

}  // namespace

std::string jsonLine(const Json::Value& value) {
    return Json::writeString(compactWriter(), value);
}

// Passing both ends keeps NUL bytes inside the text, where a C string would stop.
std::string jsonQuoted(std::string_view text) {
    return jsonLine(Json::Value(text.data(), text.data() + text.size()));
}

}  // namespace displayoutputctl
