/*
 * Tells pictures stored with the document from linked ones by the start of their address, and
 * supplies the titles of the object-fit menu.
 */
#include "inspector/values/DesignImageOptions.h"

#include "document/FrameAssets.h"

namespace morvex::DesignImageOptions {

bool isStoredWithDocument(std::string_view source) {
    return source.starts_with("data:") || source.starts_with(FrameAssetHandler::kStoredPrefix);
}

const std::vector<std::pair<std::string, std::string>>& fitOptions() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The CSS value "fill" is titled "Stretch", while "Fill / crop" stands for "cover".
    static const std::vector<std::pair<std::string, std::string>> options = {{"fill", "Stretch"},
                                                                             {"contain", "Fit"},
                                                                             {"cover", "Fill / crop"},
                                                                             {"none", "Original size"},
                                                                             {"scale-down", "Scale down"}};
    return options;
}

} // namespace morvex::DesignImageOptions
