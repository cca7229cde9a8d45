// style (the dynamic UI style of the device) and merge (a style author's
// merge of two documents, without a device).
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <tinyxml.h>

#include "CommandHandlers.h"
#include "DeviceRoot.h"
#include "Options.h"
#include "Output.h"
#include "SensorFile.h"
#include "SensorXml.h"
#include "SysConfig.h"

namespace fs = std::filesystem;

namespace sensorctl {

namespace {

bool readWholeFile(const std::string& path, std::string& text, std::string& why) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {  // opens, but reads as empty
        why = "it is a folder";
        return false;
    }
    return readFileBytes(path, text, why);
}

// The library merges whatever part of a document parses and reports the
// rest only on its console; a style author needs the fault named instead.
// Empty when the text is a well-formed document with a root element.
std::string documentFault(const std::string& text) {
    TiXmlDocument doc;
    // Padded as the library pads it: a file may end inside a multi-byte sequence.
    doc.Parse(SnsXmlDocument::parseableText(text.c_str()).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        // "Error reading end tag." -> "error reading end tag"
        std::string fault = doc.ErrorDesc() != nullptr ? doc.ErrorDesc() : "unreadable";
        if (!fault.empty() && fault.back() == '.') fault.pop_back();
        if (!fault.empty()) fault[0] = static_cast<char>(tolower(static_cast<unsigned char>(fault[0])));
        if (doc.ErrorRow() > 0)
            fault += " at line " + std::to_string(doc.ErrorRow()) + ", column " + std::to_string(doc.ErrorCol());
        return fault;
    }
    if (doc.RootElement() == nullptr) return "no element";
    return "";
}

// A device root of its own for the merge, which keeps a copy of the merged
// document in the device's /tmp; removed when the merge is done.
class ScratchRoot {
public:
    ScratchRoot() : m_strPrevious(DeviceRoot::get()), m_dir("sensorctl-merge") {
        if (!ok()) return;
        std::error_code ec;
        fs::create_directories(m_dir.path() + "/tmp", ec);
        DeviceRoot::set(m_dir.path());
    }
    // The device root goes back before the folder goes.
    ~ScratchRoot() {
        if (ok()) DeviceRoot::set(m_strPrevious);
    }
    bool ok() const { return !m_dir.path().empty(); }

private:
    std::string m_strPrevious;
    TempFolder m_dir;
};

}  // namespace

void printDocument(const std::string& text) {
    outText(text);
    if (text.empty() || text.back() != '\n') outText("\n");
}

int cmdStyle(Context& c, const Args&) {
    std::string text;
    sensorops::Outcome o = c.ops->style(text);
    if (!o.ok()) return refused("style", o);
    printDocument(text);
    return EXIT_OK;
}

int checkMerge(const char* command, const Args& args, const Flags&) {
    if (args[2].size() > MAX_DETAIL_LENGTH)
        return usageError(command, "DETAIL of " + std::to_string(args[2].size()) + " characters, at most " +
                                       std::to_string(MAX_DETAIL_LENGTH) + " fit");
    return EXIT_OK;
}

int cmdMerge(Context&, const Args& args) {
    const std::string& detail = args[2];
    std::string style, diversity;
    std::string why;
    if (!readWholeFile(args[0], style, why)) return failure("merge", "cannot read the style '" + args[0] + "': " + why);
    if (!readWholeFile(args[1], diversity, why))
        return failure("merge", "cannot read the diversity '" + args[1] + "': " + why);
    std::string fault = documentFault(style);
    if (!fault.empty()) return failure("merge", "the style '" + args[0] + "' is not a well-formed XML document: " + fault);
    fault = documentFault(diversity);
    if (!fault.empty())
        return failure("merge", "the diversity '" + args[1] + "' is not a well-formed XML document: " + fault);

    ScratchRoot root;
    if (!root.ok()) return failure("merge", "cannot create a scratch folder");
    ModuleConfig config;
    memset(&config, 0, sizeof(config));
    // The length was checked above: the detail fits with its terminator.
    memcpy(config.szDetail, detail.c_str(), detail.size() + 1);
    // The merge reallocates the style block.
    char* block = static_cast<char*>(malloc(style.size() + 1));
    if (block == nullptr) return failure("merge", "out of memory");
    memcpy(block, style.c_str(), style.size() + 1);
    std::vector<char> diversityText(diversity.begin(), diversity.end());
    diversityText.push_back('\0');
    mergeStyle(&config, &block, diversityText.data());
    printDocument(block);
    free(block);
    return EXIT_OK;
}

}  // namespace sensorctl
