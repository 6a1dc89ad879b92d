/*
 * Builds the JavaScript text for calls into a page's design editor; nothing here runs it. The
 * calls that take named arguments go through bind, which puts declarations ahead of a fixed body
 * and returns an error in place of a script when a value cannot be encoded. setPreviewing writes
 * its boolean straight into the text, so it has no failure to report.
 */
#include "design/DesignEditorCalls.h"

#include "platform/JsonWriter.h"

namespace morvex {

Result<std::string> DesignEditorCalls::bind(std::string_view body, const Arguments& arguments) {
    std::string script;
    for (const auto& [name, value] : arguments) {
        std::string valueText = TRY(writeJson(value));
        // The JSON text, itself written as a JSON string, is a JavaScript string literal.
        std::string literal = TRY(writeJson(nlohmann::json(std::move(valueText))));
        // The name goes in unescaped, so it must be a valid identifier and unique in the list. A
        // tool value of pen becomes const tool = JSON.parse("\"pen\"");
        script += "const " + name + " = JSON.parse(" + literal + ");\n";
    }
    script += body;
    return script;
}

Result<std::string> DesignEditorCalls::install(const DesignEditorInstallArguments& arguments) {
    return bind(designEditorInstallScript(), {{"installArguments", designEditorInstallArguments(arguments)}});
}

Result<std::string> DesignEditorCalls::command(std::string_view action, const StringMap& values) {
    // Starting from an explicit object makes an empty map arrive as {} and not null.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values)
        object[key] = value;
    return bind("window.__morvexDesignEditor?.command(action, values);",
                {{"action", std::string(action)}, {"values", std::move(object)}});
}

Result<std::string> DesignEditorCalls::setTool(std::string_view tool) {
    return bind("window.__morvexDesignEditor?.setTool(tool)", {{"tool", std::string(tool)}});
}

std::string DesignEditorCalls::setPreviewing(bool previewing) {
    return std::string("window.__morvexDesignEditor?.setPreviewing(") + (previewing ? "true" : "false") + ")";
}

Result<std::string> DesignEditorCalls::exportLayer(std::string_view id) {
    // The bare return needs a function body around the script. Without ?. the call throws in a
    // page that has no editor.
    return bind("return JSON.stringify(window.__morvexDesignEditor.exportLayer(id));",
                {{"id", std::string(id)}});
}

Result<std::string> DesignEditorCalls::exportCanvasItem(bool frame) {
    return bind("return JSON.stringify(window.__morvexDesignEditor.exportCanvasItem(frame));",
                {{"frame", frame}});
}

Result<std::string> DesignEditorCalls::prepareImport(std::string_view payloadJSON, double x, double y,
                                                     double clientX, double clientY, bool rootOnly) {
    // The payload travels as text, so the page parses it twice: bind's parse restores the text,
    // this one yields the value.
    return bind("return JSON.stringify(window.__morvexDesignEditor.prepareImport("
                "JSON.parse(payload),x,y,clientX,clientY,false,rootOnly));",
                {{"payload", std::string(payloadJSON)},
                 {"x", x},
                 {"y", y},
                 {"clientX", clientX},
                 {"clientY", clientY},
                 {"rootOnly", rootOnly}});
}

} // namespace morvex
