#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The 52 tools the endpoint advertises, in catalogue order, each as the
// record "tools/list" answers: name, description, input schema and, for the
// three read-only tools, annotations. The same for every document, session
// and file state.
const std::vector<nlohmann::ordered_json>& toolCatalog();
// The catalogue as the compact JSON array "tools/list" answers with, written
// once: agents list the tools often, and the text never changes.
const std::string& writtenToolCatalog();
// The names of the catalogue, in its order.
const std::vector<std::string_view>& toolNames();
bool isCatalogTool(std::string_view name);

} // namespace morvex
